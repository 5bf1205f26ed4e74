"""Builds the zellib module: the bindings and the library's own sources,
compiled into one extension, so that nothing else needs installing. The
package's description is pyproject.toml's [project] table.

The library's sources are library/: in the repository a link to the
library beside python/ (or, where links are not checked out, that folder
itself), in the sdist a copy (MANIFEST.in). Their list is read from
library/sources.cmake, the one list every build uses. JPEG and PNG inside a BMP are read when
pkg-config finds libjpeg and libpng, as the CMake build does when it finds
them.
"""
import pathlib
import re
import shutil
import subprocess
import sys

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension
from setuptools import setup

HERE = pathlib.Path(__file__).resolve().parent
LIBRARY = HERE / "library" if (HERE / "library").is_dir() else HERE.parent / "library"
# The failure path of the original exports, a separate object in the CMake build.
FAILURE_SOURCE = "api/conversion_failure.cpp"
CODECS = {"libjpeg": ("reading/bmp_jpeg.cpp", "ZELLIB_HAVE_JPEG"),
          "libpng": ("reading/bmp_png.cpp", "ZELLIB_HAVE_PNG")}


def in_package(path):
    """path relative to python/, as the sdist lists its files, when it lies inside."""
    try:
        return str(path.relative_to(HERE))
    except ValueError:
        return str(path)


def cmake_list(name):
    """The paths of set(NAME ...) in library/sources.cmake."""
    text = (LIBRARY / "sources.cmake").read_text()
    match = re.search(r"set\(" + name + r"\s+([^)]*)\)", text)
    if match is None:
        sys.exit(f"library/sources.cmake has no list {name}")
    return match.group(1).split()


def version():
    """ZELLIB_VERSION_STRING of the public header."""
    header = (LIBRARY / "bitmap_to_gif.h").read_text()
    return re.search(r'#define ZELLIB_VERSION_STRING "([^"]+)"', header).group(1)


def pkg_config(package, option):
    return subprocess.run(["pkg-config", option, package], capture_output=True,
                          text=True, check=True).stdout.split()


def codecs():
    """Sources, definitions, compile and link flags of the decoders found."""
    sources, macros, cflags, libs = [], [], [], []
    if shutil.which("pkg-config") is None:
        return sources, macros, cflags, libs
    for package, (source, macro) in CODECS.items():
        if subprocess.run(["pkg-config", "--exists", package]).returncode == 0:
            sources.append(source)
            macros.append((macro, None))
            cflags += pkg_config(package, "--cflags")
            libs += pkg_config(package, "--libs")
    return sources, macros, cflags, libs


codec_sources, codec_macros, codec_cflags, codec_libs = codecs()
library_sources = (cmake_list("ZELLIB_SOURCES") + cmake_list("ZELLIB_HOST_SOURCES") +
                   [FAILURE_SOURCE] + codec_sources)
# Windows needs ZELLIB_BUILD for the library's functions to be defined, not
# imported; elsewhere leaving it out keeps them hidden inside the module.
build_macros = [("ZELLIB_BUILD", None)] if sys.platform == "win32" else []

extension = Pybind11Extension(
    "zellib._zellib",
    sources=[in_package(path) for path in sorted((HERE / "src").glob("*.cpp"))] +
            [in_package(LIBRARY / source) for source in library_sources],
    include_dirs=[str(LIBRARY), str(HERE / "src")],
    # A changed header rebuilds the module, as the sources alone would not.
    depends=[in_package(path) for path in sorted(LIBRARY.rglob("*.h")) + sorted((HERE / "src").glob("*.h"))],
    define_macros=[("_FILE_OFFSET_BITS", "64")] + codec_macros + build_macros,
    extra_compile_args=codec_cflags,
    extra_link_args=codec_libs,
    cxx_std=17,
)

ParallelCompile("ZELLIB_BUILD_JOBS").install()
setup(version=version(), packages=["zellib"], package_data={"zellib": ["py.typed", "__init__.pyi"]},
      ext_modules=[extension], zip_safe=False)
