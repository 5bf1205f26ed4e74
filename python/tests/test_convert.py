"""convert() and convert_file(): the bytes and statuses of the C library for
the whole BMP corpus, bytes-like inputs read in place, files and paths."""
import errno
import mmap
import os
import pathlib
import pickle
import subprocess
import tracemalloc

import numpy as np
import pytest

import zellib
from conftest import CORPUS

CORPUS_FILES = sorted(CORPUS.glob("[gqb]/*.bmp"))
# Keyword options, and the same as native_convert's fields:
# transparency, index, interlaced, exact palette, colours, dither.
OPTION_SETS = [
    ({}, (0, 0, 0, 1, 256, 1)),
    ({"interlace": True, "colors": 16, "dither": False}, (0, 0, 1, 1, 16, 0)),
    ({"transparent": 1, "colors": 255}, (1, 1, 0, 1, 255, 1)),
]


@pytest.fixture(scope="module")
def library_answers(native_convert, tmp_path_factory):
    """{(file, option set): (status, text, GIF bytes or None)} from the C library."""
    folder = tmp_path_factory.mktemp("native")
    cases = [(bmp, n) for bmp in CORPUS_FILES for n in range(len(OPTION_SETS))]
    lines = []
    for index, (bmp, n) in enumerate(cases):
        fields = ["bmp", str(bmp), str(folder / f"{index}.gif")] + [str(v) for v in OPTION_SETS[n][1]]
        lines.append("\t".join(fields))
    output = subprocess.run([native_convert], input="\n".join(lines) + "\n", capture_output=True,
                            text=True, check=True).stdout.splitlines()
    assert len(output) == len(cases)
    answers = {}
    for index, (case, line) in enumerate(zip(cases, output)):
        status, text = line.split("\t")[:2]
        gif = folder / f"{index}.gif"
        answers[case] = int(status), text, gif.read_bytes() if gif.exists() else None
    return answers


def test_corpus_gives_the_c_librarys_bytes_and_statuses(library_answers):
    seen = set()
    for (bmp, n), (status, text, gif) in library_answers.items():
        options = OPTION_SETS[n][0]
        case = f"{bmp.relative_to(CORPUS)} with {options}"
        try:
            ours = zellib.convert(bmp.read_bytes(), **options)
        except zellib.Error as error:
            assert (error.status, str(error)) == (status, text), case
            assert error.name.startswith("Zel") and not isinstance(error, OSError), case
            seen.add(error.name)
            continue
        assert status == 0, case
        assert ours == gif, case
    # The corpus reaches the refusals of a file's contents and of the options.
    assert {"ZelDamagedBitmap", "ZelUnsupportedDepth", "ZelTooLargeForGif",
            "ZelIndexWithoutPalette"} <= seen


def bmp_in(bigger, bmp):
    """bmp's bytes at an odd offset of a larger buffer, as a memoryview of it."""
    bigger[3:3 + len(bmp)] = bmp
    return memoryview(bigger)[3:3 + len(bmp)]


SAMPLE = (CORPUS / "g" / "rgb24.bmp").read_bytes()
BYTES_LIKE = {
    "bytes": lambda: SAMPLE,
    "bytearray": lambda: bytearray(SAMPLE),
    "memoryview of bytearray": lambda: memoryview(bytearray(SAMPLE)),
    "memoryview slice at an odd offset": lambda: bmp_in(bytearray(len(SAMPLE) + 7), SAMPLE),
    "numpy uint8": lambda: np.frombuffer(SAMPLE, np.uint8),
    "memoryview of numpy": lambda: memoryview(np.frombuffer(SAMPLE, np.uint8).copy()),
    "numpy of another dtype, contiguous": lambda: np.frombuffer(SAMPLE[:len(SAMPLE) // 4 * 4], np.uint32),
}


@pytest.mark.parametrize("make", BYTES_LIKE.values(), ids=BYTES_LIKE.keys())
def test_bytes_like_inputs(make):
    whole = zellib.convert(SAMPLE)
    data = make()
    if len(memoryview(data).cast("B")) < len(SAMPLE):
        # The BMP cut short by 0 to 3 bytes: its last pixels read as 0, but it converts.
        assert zellib.convert(data)[:6] == b"GIF87a"
    else:
        assert zellib.convert(data) == whole


def test_mapped_file_is_read_in_place(tmp_path):
    path = tmp_path / "picture.bmp"
    path.write_bytes(SAMPLE)
    with open(path, "rb") as file, mmap.mmap(file.fileno(), 0, access=mmap.ACCESS_READ) as mapped:
        assert zellib.convert(mapped) == zellib.convert(SAMPLE)


def test_input_is_not_copied():
    """A 12 MB BMP converted with Python allocating far less than its size:
    its memory is lent to the library, not copied into a bytes object."""
    side = 2000
    header = (b"BM" + (54 + 3 * side * side).to_bytes(4, "little") + bytes(4) + (54).to_bytes(4, "little") +
              (40).to_bytes(4, "little") + side.to_bytes(4, "little") + side.to_bytes(4, "little") +
              (1).to_bytes(2, "little") + (24).to_bytes(2, "little") + bytes(24))
    bmp = bytearray(header) + bytearray(3 * side * side)
    tracemalloc.start()
    try:
        gif = zellib.convert(memoryview(bmp))
        _, peak = tracemalloc.get_traced_memory()
    finally:
        tracemalloc.stop()
    assert gif[:6] == b"GIF87a"
    assert peak < len(bmp) // 4


@pytest.mark.parametrize("bmp, error", [
    ("rgb24.bmp", TypeError),
    (memoryview(bytearray(SAMPLE))[::2], BufferError),
    (12, TypeError),
    (None, TypeError),
])
def test_refused_inputs(bmp, error):
    with pytest.raises(error):
        zellib.convert(bmp)


@pytest.mark.parametrize("bmp, name", [
    (b"", "ZelNotABitmap"),
    (b"GIF89a", "ZelNotABitmap"),
    (SAMPLE[:30], "ZelDamagedBitmap"),
])
def test_error_carries_status_name_and_text(bmp, name):
    with pytest.raises(zellib.Error) as raised:
        zellib.convert(bmp)
    error = raised.value
    assert isinstance(error, ValueError)
    assert error.name == name and isinstance(error.status, int) and error.status > 0
    assert str(error) and repr(error).startswith("Error(")
    copy = pickle.loads(pickle.dumps(error))
    assert (type(copy), copy.status, copy.name, str(copy)) == (zellib.Error, error.status, name, str(error))


@pytest.mark.parametrize("path_type", [str, pathlib.Path, os.fsencode])
def test_convert_file_takes_every_kind_of_path(tmp_path, path_type):
    gif = tmp_path / "out.gif"
    zellib.convert_file(path_type(str(CORPUS / "g" / "pal8.bmp")), path_type(str(gif)), interlace=True)
    assert gif.read_bytes() == zellib.convert((CORPUS / "g" / "pal8.bmp").read_bytes(), interlace=True)


def test_convert_file_failures(tmp_path):
    existing = tmp_path / "kept.gif"
    existing.write_bytes(b"old")
    bmp = (CORPUS / "g" / "pal8.bmp").read_bytes()
    same = tmp_path / "same.bmp"
    same.write_bytes(bmp)
    (tmp_path / "link.gif").symlink_to(same)
    cases = [
        (same, same, "ZelOutputIsInput", zellib.Error),
        (same, tmp_path / "link.gif", "ZelOutputIsInput", zellib.Error),
        (tmp_path / "missing.bmp", tmp_path / "a.gif", "ZelCannotOpenBitmap", zellib.FileError),
        (CORPUS / "g" / "pal8.bmp", tmp_path / "no" / "folder.gif", "ZelCannotOpenOutput", zellib.FileError),
        (CORPUS / "b" / "badbitcount.bmp", existing, "ZelUnsupportedDepth", zellib.Error),
    ]
    for src, dst, name, kind in cases:
        with pytest.raises(kind) as raised:
            zellib.convert_file(src, dst)
        assert raised.value.name == name
        assert isinstance(raised.value, OSError) == (kind is zellib.FileError)
    assert existing.read_bytes() == b"old"
    assert same.read_bytes() == bmp
    with pytest.raises(ValueError):
        zellib.convert_file("a\0b.bmp", tmp_path / "x.gif")
    with pytest.raises(TypeError):
        zellib.convert_file(3.5, tmp_path / "x.gif")


def test_versions():
    header = (CORPUS.parents[2] / "library" / "bitmap_to_gif.h").read_text()
    assert f'#define ZELLIB_VERSION_STRING "{zellib.__version__}"' in header
    assert zellib.library_version() == zellib.__version__


def _unwritable_animation(path):
    zellib.Animation(path)


FILE_ERRORS = {
    "missing input": (lambda tmp: zellib.convert_file(tmp / "missing.bmp", tmp / "a.gif"),
                      "missing.bmp", errno.ENOENT, FileNotFoundError),
    "output in a missing folder": (lambda tmp: zellib.convert_file(CORPUS / "g" / "pal8.bmp", tmp / "no" / "a.gif"),
                                   "a.gif", errno.ENOENT, FileNotFoundError),
    "input a folder": (lambda tmp: zellib.convert_file(tmp, tmp / "a.gif"), None, errno.EISDIR, IsADirectoryError),
    "animation in a missing folder": (lambda tmp: _unwritable_animation(tmp / "no" / "clip.gif"),
                                      "clip.gif", errno.ENOENT, FileNotFoundError),
}


@pytest.mark.parametrize("fail, name, number, kind", FILE_ERRORS.values(), ids=FILE_ERRORS.keys())
def test_file_errors_carry_errno_strerror_and_filename(tmp_path, fail, name, number, kind):
    with pytest.raises(kind) as raised:
        fail(tmp_path)
    error = raised.value
    assert isinstance(error, zellib.FileError) and isinstance(error, OSError)
    assert error.errno == number and error.strerror == os.strerror(number)
    assert os.fspath(error.filename).endswith(name or os.fspath(tmp_path))
    assert os.strerror(number) in str(error)
    copy = pickle.loads(pickle.dumps(error))
    assert (type(copy), copy.errno, copy.filename, str(copy)) == (type(error), number, error.filename, str(error))
