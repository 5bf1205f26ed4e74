"""encode(): pixel arrays of every shape and layout, checked by decoding the
GIF with Pillow; what it refuses."""
import io

import numpy as np
import pytest
from PIL import Image

import zellib
from conftest import decoded, few_colour_picture


def expected_rgba(pixels):
    """What the GIF should show: grey and RGB opaque, alpha under 128 transparent."""
    pixels = np.asarray(pixels)
    if pixels.ndim == 2:
        pixels = np.repeat(pixels[:, :, None], 3, axis=2)
    if pixels.shape[2] == 3:
        return np.dstack([pixels, np.full(pixels.shape[:2], 255, np.uint8)])
    return np.where(pixels[:, :, 3:] < 128, 0, np.dstack([pixels[:, :, :3], np.full(pixels.shape[:2], 255, np.uint8)]))


def shown(rgba):
    """Transparent pixels compared by their alpha alone."""
    return np.where(rgba[:, :, 3:] == 0, 0, rgba)


RGB = few_colour_picture(37, 53, 3, seed=1)
RGBA = few_colour_picture(37, 53, 4, seed=2)
GREY = few_colour_picture(37, 53, 1, seed=3)
WIDE = few_colour_picture(8, 400, 4, seed=4)  # room for views into it

LAYOUTS = {
    "grey": GREY,
    "grey, one pixel": GREY[:1, :1],
    "grey, columns of a wider array": GREY[:, 5:9],
    "grey, every third column": GREY[:, ::3],
    "RGB": RGB,
    "RGB, one row": RGB[:1],
    "RGB, Fortran order": np.asfortranarray(RGB),
    "RGB, transposed": RGB.transpose(1, 0, 2),
    "RGB, flipped both ways": RGB[::-1, ::-1],
    "RGB, channels reversed": RGB[:, :, ::-1],
    "RGB, every second row and third column": RGB[::2, ::3],
    "RGB, odd width (row padding)": RGB[:, :7],
    "RGB, of an RGBA array": RGBA[:, :, :3],
    "RGB, a row repeated (zero stride)": np.broadcast_to(RGB[0], (20,) + RGB.shape[1:]),
    "RGB, channels in separate planes": np.moveaxis(np.ascontiguousarray(np.moveaxis(RGB, 2, 0)), 0, 2),
    "RGBA": RGBA,
    "RGBA, flipped vertically": RGBA[::-1],
    "RGBA, every fifth column of a wide one": WIDE[:, ::5],
    "RGBA, read-only": np.frombuffer(RGBA.tobytes(), np.uint8).reshape(RGBA.shape),
}


@pytest.mark.parametrize("pixels", LAYOUTS.values(), ids=LAYOUTS.keys())
def test_every_layout_shows_its_pixels(pixels):
    gif = zellib.encode(pixels)
    assert shown(decoded(gif)).tolist() == shown(expected_rgba(pixels)).tolist()
    assert gif == zellib.encode(np.ascontiguousarray(pixels))


@pytest.mark.parametrize("mode, channels", [("L", 1), ("RGB", 3), ("RGBA", 4)])
def test_pillow_images_are_taken_as_arrays(mode, channels):
    pixels = few_colour_picture(21, 34, channels, seed=5)
    image = Image.fromarray(pixels, mode)
    assert zellib.encode(image) == zellib.encode(pixels)


@pytest.mark.parametrize("mode, channels", [("L", 1), ("RGB", 3)])
def test_same_gif_as_pillows_bmp_of_the_pixels(mode, channels):
    """Many colours, reduced with dithering: the GIF is the one the library
    makes of the BMP file Pillow writes for the same pixels."""
    pixels = np.random.default_rng(6).integers(0, 256, (45, 61, channels), dtype=np.uint8).squeeze()
    bmp = io.BytesIO()
    Image.fromarray(pixels, mode).save(bmp, "BMP")
    for options in ({}, {"colors": 16}, {"colors": 64, "dither": False, "interlace": True}):
        assert zellib.encode(pixels, **options) == zellib.convert(bmp.getvalue(), **options)


def test_options():
    grey_transparent = decoded(zellib.encode(GREY, transparent=int(GREY[0, 0])))
    assert grey_transparent[0, 0, 3] == 0
    assert (grey_transparent[:, :, 3] == 0).sum() == (GREY == GREY[0, 0]).sum()
    two = decoded(zellib.encode(RGB, colors=2))
    assert len(np.unique(two.reshape(-1, 4), axis=0)) <= 2
    interlaced = zellib.encode(RGB, interlace=True)
    assert decoded(interlaced).tolist() == decoded(zellib.encode(RGB)).tolist()
    assert interlaced != zellib.encode(RGB)


REFUSED = {
    "float": (RGB.astype(np.float64), TypeError),
    "int64 list": ([[1, 2], [3, 4]], TypeError),
    "bool": (RGB > 100, TypeError),
    "int8": (RGB.astype(np.int8), TypeError),
    "uint16": (RGB.astype(np.uint16), TypeError),
    "object": (object(), TypeError),
    "None": (None, TypeError),
    "one dimension": (RGB.reshape(-1), ValueError),
    "four dimensions": (RGB[None], ValueError),
    "two channels": (RGB[:, :, :2], ValueError),
    "five channels": (np.dstack([RGBA, GREY]), ValueError),
    "one channel in a third dimension": (GREY[:, :, None], ValueError),
    "no rows": (RGB[:0], ValueError),
    "no columns": (GREY[:, :0], ValueError),
}


@pytest.mark.parametrize("pixels, error", REFUSED.values(), ids=REFUSED.keys())
def test_refused_arrays(pixels, error):
    with pytest.raises(error):
        zellib.encode(pixels)


@pytest.mark.parametrize("shape", [(1, 65536), (65536, 1), (65536, 2, 3)])
def test_beyond_gif_dimensions(shape):
    with pytest.raises(zellib.Error) as raised:
        zellib.encode(np.zeros(shape, np.uint8))
    assert raised.value.name == "ZelTooLargeForGif"


def test_largest_gif_dimension_is_taken():
    assert decoded(zellib.encode(np.zeros((1, 65535), np.uint8))).shape == (1, 65535, 4)


@pytest.mark.parametrize("pixels, options, name", [
    (RGB, {"transparent": 0}, "ZelIndexWithoutPalette"),
    (GREY, {"transparent": 256}, "ZelBadTransparentIndex"),
    (RGB, {"colors": 1}, "ZelBadOptions"),
    (RGB, {"colors": 257}, "ZelBadOptions"),
])
def test_refused_options(pixels, options, name):
    with pytest.raises(zellib.Error) as raised:
        zellib.encode(pixels, **options)
    assert raised.value.name == name


def _palette_image(transparency):
    indices = few_colour_picture(21, 34, 1, seed=7) % 40
    image = Image.fromarray(indices, "P")
    image.putpalette(few_colour_picture(1, 40, 3, seed=8).reshape(-1).tolist())
    if transparency is not None:
        image.info["transparency"] = transparency
    return image


PILLOW_IMAGES = {
    "P": lambda: _palette_image(None),
    "P with a transparent index": lambda: _palette_image(int(np.asarray(_palette_image(None))[0, 0])),
    "1": lambda: Image.fromarray(few_colour_picture(21, 34, 1, seed=9) > 100),
    "L": lambda: Image.fromarray(few_colour_picture(21, 34, 1, seed=10), "L"),
    "LA": lambda: Image.fromarray(few_colour_picture(21, 34, 4, seed=11)[:, :, 2:], "LA"),
    "I;16": lambda: Image.fromarray(few_colour_picture(21, 34, 1, seed=12).astype(np.uint16) * 3, "I;16"),
    "RGB": lambda: Image.fromarray(few_colour_picture(21, 34, 3, seed=13), "RGB"),
    "RGBA": lambda: Image.fromarray(few_colour_picture(21, 34, 4, seed=14), "RGBA"),
    "CMYK": lambda: Image.fromarray(few_colour_picture(21, 34, 4, seed=15), "CMYK"),
    "CMYK white": lambda: Image.new("CMYK", (5, 3)),
    "YCbCr": lambda: Image.fromarray(few_colour_picture(21, 34, 3, seed=16), "YCbCr"),
}


@pytest.mark.parametrize("make", PILLOW_IMAGES.values(), ids=PILLOW_IMAGES.keys())
def test_pillow_images_come_out_as_pillow_shows_them(make):
    image = make()
    shows = np.asarray(image.convert("RGBA"))
    assert shown(decoded(zellib.encode(image))).tolist() == shown(expected_rgba(shows)).tolist()
    out = io.BytesIO()
    with zellib.Animation(out) as animation:
        animation.add(image)
    assert shown(decoded(out.getvalue())).tolist() == shown(expected_rgba(shows)).tolist()


@pytest.mark.parametrize("mode", ["HSV", "I", "F", "LAB", "RGBX"])
def test_other_pillow_modes_are_refused_by_name(mode):
    image = Image.new(mode, (4, 3))
    with pytest.raises(ValueError, match=f"^mode {mode}: convert it to RGB first$"):
        zellib.encode(image)
    with zellib.Animation(io.BytesIO()) as animation:
        with pytest.raises(ValueError, match=f"^mode {mode}: convert it to RGB first$"):
            animation.add(image)
        animation.add(np.zeros((3, 4), np.uint8))


def _photo(width=160, height=120, shift=0):
    """Smooth gradients with fine noise, shifted right by shift pixels."""
    y, x = np.mgrid[0:height, shift:shift + width]
    noise = (x * 7919 + y * 104729) * 2654435761 % 2 ** 32 >> 28
    return np.stack([(x * 255 // (width + 64) + noise // 2), (y * 200 // height + x % 37 + noise // 4),
                     255 - (x + y) * 255 // (width + height + 64) + noise // 3], axis=-1).astype(np.uint8)


def test_lossy_is_smaller_with_the_same_palette():
    picture = _photo()
    exact = zellib.encode(picture)
    assert zellib.encode(picture, lossy=0) == exact
    near = zellib.encode(picture, lossy=80)
    assert len(near) < len(exact) * 0.9
    with Image.open(io.BytesIO(exact)) as one, Image.open(io.BytesIO(near)) as other:
        assert one.getpalette() == other.getpalette()
        shown = np.asarray(other.convert("RGB"), dtype=np.int32)
        expected = np.asarray(one.convert("RGB"), dtype=np.int32)
    assert np.abs(shown - expected).max() <= 80


@pytest.mark.parametrize("lossy, raised", [(-1, zellib.Error), (201, zellib.Error), ("20", TypeError),
                                           (2.5, TypeError), (True, TypeError)])
def test_lossy_outside_its_scale_is_refused(lossy, raised):
    with pytest.raises(raised):
        zellib.encode(_photo(8, 8), lossy=lossy)
