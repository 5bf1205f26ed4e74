"""What every function does with arguments of the wrong type: a short
TypeError naming the parameter and the type it takes, never the value (a
whole picture's repr); colours= as well as colors=."""
import io

import numpy as np
import pytest

import zellib
from conftest import CORPUS, few_colour_picture

BMP = (CORPUS / "g" / "rgb24.bmp").read_bytes()
PIXELS = few_colour_picture(64, 64, 3, seed=21)
LONGEST_MESSAGE = 200


def added(frame, **options):
    with zellib.Animation(io.BytesIO()) as animation:
        animation.add(frame, **options)


WRONG_TYPES = {
    "colors a float": (lambda: zellib.convert(BMP, colors=16.0), "colors takes an int, not float"),
    "colours a float": (lambda: zellib.convert(BMP, colours=16.0), "colours takes an int, not float"),
    "colors positional": (lambda: zellib.convert(BMP, 16), "positional"),
    "interlace a str": (lambda: zellib.convert(BMP, interlace="no"), "interlace takes a bool, not str"),
    "dither None": (lambda: zellib.convert(BMP, dither=None), "dither takes a bool, not NoneType"),
    "transparent a float": (lambda: zellib.convert(BMP, transparent=1.5), "transparent takes an int, not float"),
    "colors a bool": (lambda: zellib.convert(BMP, colors=True), "colors takes an int, not bool"),
    "an unknown option": (lambda: zellib.convert(BMP, colour=16), "colour"),
    "convert_file colors": (lambda: zellib.convert_file("a.bmp", "a.gif", colors="16"),
                            "colors takes an int, not str"),
    "encode colors": (lambda: zellib.encode(PIXELS, colors=16.0), "colors takes an int, not float"),
    "encode positional": (lambda: zellib.encode(PIXELS, 16), "positional"),
    "animation loop": (lambda: zellib.Animation(io.BytesIO(), loop=1.0), "loop takes an int, not float"),
    "add delay_ms": (lambda: added(PIXELS, delay_ms=33.3), "delay_ms takes an int, not float"),
    "both spellings, differing": (lambda: zellib.convert(BMP, colors=16, colours=32), "one option"),
    "encode of a BMP file": (lambda: zellib.encode(BMP), "convert()"),
    "encode of a bytearray": (lambda: zellib.encode(bytearray(BMP)), "convert()"),
}


@pytest.mark.parametrize("call, says", WRONG_TYPES.values(), ids=WRONG_TYPES.keys())
def test_a_wrong_type_gets_a_short_message(call, says):
    with pytest.raises(TypeError) as raised:
        call()
    message = str(raised.value)
    assert says in message
    assert len(message) < LONGEST_MESSAGE


OUT_OF_RANGE = {
    "colors": lambda: zellib.convert(BMP, colors=2 ** 40),
    "transparent": lambda: zellib.encode(PIXELS, transparent=-(2 ** 63)),
    "loop": lambda: zellib.Animation(io.BytesIO(), loop=2 ** 31),
}


@pytest.mark.parametrize("call", OUT_OF_RANGE.values(), ids=OUT_OF_RANGE.keys())
def test_an_int_out_of_range_gets_a_short_message(call):
    with pytest.raises(OverflowError) as raised:
        call()
    assert str(raised.value).endswith("is out of range")


@pytest.mark.parametrize("spelling", ["colors", "colours"])
@pytest.mark.parametrize("function, picture", [(zellib.convert, BMP), (zellib.encode, PIXELS)],
                         ids=["convert", "encode"])
def test_both_spellings_of_colours(spelling, function, picture):
    assert function(picture, **{spelling: 16}) == function(picture, colors=16) != function(picture)


def test_both_spellings_of_colours_for_files_and_animations(tmp_path):
    (tmp_path / "a.bmp").write_bytes(BMP)
    # NumPy's integers and bools are taken as ints and bools.
    zellib.convert_file(tmp_path / "a.bmp", tmp_path / "a.gif", colours=np.int64(4), interlace=np.True_)
    assert (tmp_path / "a.gif").read_bytes() == zellib.convert(BMP, colors=4, interlace=True)
    gifs = []
    for spelling in ("colors", "colours"):
        out = io.BytesIO()
        with zellib.Animation(out, **{spelling: 4}) as animation:
            animation.add(PIXELS)
        gifs.append(out.getvalue())
    assert gifs[0] == gifs[1]
