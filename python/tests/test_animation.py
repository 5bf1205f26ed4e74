"""zellib.Animation: frames of every kind to a file object and to a path,
decoded frame by frame by Pillow; what it refuses and what it abandons."""
import gc
import io
import warnings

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


def test_frames_of_another_size_are_placed_at_the_top_left():
    smaller = _rgb[:-3, :-5]
    larger = few_colour_picture(HEIGHT + 4, WIDTH + 6, 3, seed=15)
    out = io.BytesIO()
    with zellib.Animation(out) as animation:
        for frame in (_rgba, smaller, larger):
            animation.add(frame)
    shown, _ = frames_of(out.getvalue())
    # The smaller frame leaves the first frame's pixels beyond it; the
    # larger one is cut to the screen.
    expected = _rgba.copy()
    expected[:HEIGHT - 3, :WIDTH - 5, :3] = smaller
    assert len(shown) == 3
    np.testing.assert_array_equal(shown[1][0], expected)
    np.testing.assert_array_equal(shown[2][0], opaque(larger[:HEIGHT, :WIDTH]))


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


def _distinct_frames(count):
    return [opaque(few_colour_picture(HEIGHT, WIDTH, 3, seed=30 + n)) for n in range(count)]


@pytest.mark.parametrize("delays_ms, hundredths", [
    ([45] * 4, [5, 4, 5, 4]),          # the rounding carried: 180 ms in all
    ([40] * 3, [4, 4, 4]),
    ([33] * 3, [3, 4, 3]),             # 30 frames a second
    ([15] * 4, [2, 1, 2, 1]),
    ([1000, 15, 15], [100, 2, 1]),
    ([655350, 10], [65535, 1]),
])
def test_delays_in_milliseconds_are_carried_from_frame_to_frame(delays_ms, hundredths):
    out = io.BytesIO()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        with zellib.Animation(out) as animation:
            for frame, delay in zip(_distinct_frames(len(delays_ms)), delays_ms):
                animation.add(frame, delay_ms=delay)
    with Image.open(io.BytesIO(out.getvalue())) as image:
        shown = []
        for index in range(image.n_frames):
            image.seek(index)
            shown.append(image.info["duration"] // 10)
    assert shown == hundredths


@pytest.mark.parametrize("delay_ms, warned", [(0, True), (14, True), (15, False), (40, False)])
def test_a_frame_under_two_hundredths_gets_a_warning(delay_ms, warned):
    with zellib.Animation(io.BytesIO()) as animation:
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            animation.add(_rgba, delay_ms=delay_ms)
    assert [str(w.message) for w in caught] == (
        ["most browsers show a frame of under 20 ms (2 hundredths) for 100 ms"] if warned else [])


@pytest.mark.parametrize("frame", [_rgba, bmp_bytes(_rgb)], ids=["pixels", "BMP"])
def test_adding_to_a_closed_animation_says_so(frame):
    animation = zellib.Animation(io.BytesIO())
    animation.add(_rgba)
    animation.close()
    assert animation.closed
    with pytest.raises(ValueError, match="^the animation is closed$"):
        animation.add(frame)


def test_only_an_animation_never_closed_gives_a_resource_warning(tmp_path):
    path = tmp_path / "clip.gif"
    animation = zellib.Animation(path)
    animation.add(_rgba)
    with pytest.warns(ResourceWarning, match="unclosed animation"):
        del animation
        gc.collect()
    assert list(tmp_path.iterdir()) == []
    # Closed, or abandoned by an exception: no warning.
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with zellib.Animation(io.BytesIO()) as animation:
            animation.add(_rgba)
        del animation
        with pytest.raises(KeyError):
            with zellib.Animation(io.BytesIO()) as animation:
                raise KeyError("stop")
        del animation
        gc.collect()


def test_lossy_animation_is_smaller():
    y, x = np.mgrid[0:120, 0:160]
    noise = (x * 7919 + y * 104729) * 2654435761 % 2 ** 32 >> 28
    frames = [np.stack([(x + 3 * n) * 255 // 224 + noise // 2, y * 200 // 120 + (x + 3 * n) % 37,
                        255 - (x + y) * 255 // 350 + noise // 3], axis=-1).astype(np.uint8) for n in range(4)]
    sizes = []
    for lossy in (0, 80):
        out = io.BytesIO()
        with zellib.Animation(out, lossy=lossy) as animation:
            for frame in frames:
                animation.add(frame)
        sizes.append(len(out.getvalue()))
        with Image.open(io.BytesIO(out.getvalue())) as shown:
            assert shown.n_frames == len(frames)
    assert sizes[1] < sizes[0]
    with pytest.raises(zellib.Error):
        zellib.Animation(io.BytesIO(), lossy=201)
