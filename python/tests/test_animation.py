"""zellib.Animation: frames of every kind to a file object and to a path,
decoded frame by frame by Pillow; what it refuses and what it abandons."""
import io

import numpy as np
import pytest
from PIL import Image

import zellib
from conftest import few_colour_picture

HEIGHT, WIDTH = 20, 30
OPAQUE = np.full((HEIGHT, WIDTH, 1), 255, np.uint8)


def opaque(rgb):
    return np.dstack([rgb, OPAQUE])


def bmp_bytes(rgb):
    out = io.BytesIO()
    Image.fromarray(rgb, "RGB").save(out, "BMP")
    return out.getvalue()


# Each frame as added, what it should show, and its delay in milliseconds.
# Under 256 colours in all, so every frame comes back exact.
_rgba = opaque(few_colour_picture(HEIGHT, WIDTH, 3, seed=11)[:, :, :3])
_rgb = few_colour_picture(HEIGHT, WIDTH, 3, seed=12)
_grey = few_colour_picture(HEIGHT, WIDTH, 1, seed=13)
_bmp = few_colour_picture(HEIGHT, WIDTH, 3, seed=14)
FRAMES = [
    (_rgba, _rgba, 40),
    (_rgb, opaque(_rgb), 100),
    (_grey, opaque(np.dstack([_grey] * 3)), 250),
    (bmp_bytes(_bmp), opaque(_bmp), 70),
]


def frames_of(gif):
    """Each frame as Pillow shows it (RGBA) with its duration."""
    with Image.open(io.BytesIO(gif)) as image:
        shown = []
        for index in range(image.n_frames):
            image.seek(index)
            shown.append((np.asarray(image.convert("RGBA")), image.info["duration"]))
        return shown, image.info.get("loop")


def written(target, **options):
    with zellib.Animation(target, **options) as animation:
        for frame, _, delay in FRAMES:
            animation.add(frame, delay_ms=delay)


@pytest.mark.parametrize("to_path", [False, True], ids=["file object", "path"])
def test_frames_come_back_exact_with_their_delays(tmp_path, to_path):
    path = tmp_path / "clip.gif"
    if to_path:
        written(path, loop=3)
        gif = path.read_bytes()
    else:
        out = io.BytesIO()
        written(out, loop=3)
        gif = out.getvalue()
    shown, loop = frames_of(gif)
    assert len(shown) == len(FRAMES)
    for (pixels, duration), (_, expected, delay) in zip(shown, FRAMES):
        np.testing.assert_array_equal(pixels, expected)
        assert duration == delay
    # Three plays are the first and two repeats.
    assert loop == 2


def test_frame_of_another_size_is_refused_and_the_rest_kept():
    out = io.BytesIO()
    with zellib.Animation(out) as animation:
        animation.add(_rgba)
        with pytest.raises(zellib.Error) as refused:
            animation.add(_rgba[:-1])
        assert refused.value.name == "ZelFrameSizeMismatch"
        animation.add(_rgb)
    shown, loop = frames_of(out.getvalue())
    assert [len(shown), loop] == [2, 0]
    np.testing.assert_array_equal(shown[1][0], opaque(_rgb))


def test_exception_inside_with_abandons_the_animation(tmp_path):
    path = tmp_path / "clip.gif"
    out = io.BytesIO()
    for target in (path, out):
        with pytest.raises(KeyError):
            with zellib.Animation(target) as animation:
                animation.add(_rgba)
                raise KeyError("stop")
    assert list(tmp_path.iterdir()) == []
    assert out.getvalue() == b""


@pytest.mark.parametrize("add, raised", [
    (lambda animation: animation.add(_rgba, delay_ms=-1), ValueError),
    (lambda animation: animation.add(_rgba.astype(np.uint16)), TypeError),
    (lambda animation: animation.add(b"GIF89a"), zellib.Error),
])
def test_refused_frames(add, raised):
    with zellib.Animation(io.BytesIO()) as animation:
        with pytest.raises(raised):
            add(animation)
        animation.add(_rgba)


def test_no_frames_raises_no_frames():
    with pytest.raises(zellib.Error) as error:
        with zellib.Animation(io.BytesIO()):
            pass
    assert error.value.name == "ZelNoFrames"
