"""What the module's tests share: the repository's corpus, the C library's
own programs to compare with, and pictures made for a test.

The programs come from the CMake build (build/test, as tests/run_all.sh
makes it) or from ZELLIB_NATIVE_CONVERT and ZELLIB_BMP2GIF. Without them
their tests are skipped, unless ZELLIB_REQUIRE_CHECKERS is set (the test
command sets it), when they fail.
"""
import io
import os
import pathlib

import numpy as np
import pytest
from PIL import Image

ROOT = pathlib.Path(__file__).resolve().parents[2]
CORPUS = ROOT / "tests" / "data" / "bmpsuite"


def built_program(variable, name):
    path = pathlib.Path(os.environ.get(variable, ROOT / "build" / "test" / name))
    if not path.is_file():
        message = f"{path} is missing: build it (cmake --build build/test --target {name}) or set {variable}"
        if os.environ.get("ZELLIB_REQUIRE_CHECKERS"):
            pytest.fail(message)
        pytest.skip(message)
    return path


@pytest.fixture(scope="session")
def native_convert():
    return built_program("ZELLIB_NATIVE_CONVERT", "native_convert")


@pytest.fixture(scope="session")
def bmp2gif():
    return built_program("ZELLIB_BMP2GIF", "bmp2gif")


def decoded(gif):
    """The GIF as Pillow reads it: an H x W x 4 array, transparent pixels with alpha 0."""
    with Image.open(io.BytesIO(gif)) as image:
        assert image.format == "GIF"
        return np.asarray(image.convert("RGBA"))


def few_colour_picture(height, width, channels, seed=0):
    """Random pixels of at most 200 colours, so that a GIF holds them exactly;
    with four channels, alpha is 0, 127 (both under half), 128 or 255."""
    generator = np.random.default_rng(seed)
    colours = generator.integers(0, 256, (200, channels), dtype=np.uint8)
    if channels == 4:
        colours[:, 3] = generator.choice([0, 127, 128, 255], 200)
    picture = colours[generator.integers(0, 200, (height, width))]
    return picture[:, :, 0] if channels == 1 else picture
