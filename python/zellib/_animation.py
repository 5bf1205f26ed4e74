"""zellib.Animation: the arguments checked, then the library's animation
writer (zellib._zellib.Animation)."""
import warnings

from . import _zellib
from ._arguments import DEFAULT_COLOURS, colour_count, flag, integer, pixels

_MAX_DELAY_MS = 655350          # 65535 hundredths, a GIF delay's 16-bit field
_SHORTEST_HONOURED = 2          # hundredths: browsers show a shorter frame for 100 ms


class Animation:
    """An animated GIF made frame by frame:

        with zellib.Animation("out.gif", loop=0) as animation:
            animation.add(frame, delay_ms=40)

    target      a path (str, bytes or os.PathLike), replaced only once the GIF
                is complete, or a file object with write(), which gets the
                whole GIF at close
    loop        the times the frames are played: 0 forever, or 1 to 65536
                (1 plays them once)
    colors      at most this many colours (2 to 256) in a frame's palette;
                colours= is the same
    dither      error diffusion when a frame's colours are reduced
    interlace   every frame's rows in the four-pass interlaced order
    lossy       0 (lossless) to 200: lossy LZW in every frame, as
                zellib.convert() takes it

    Leaving the with block by an exception abandons the animation: a path is
    left as it was and a file object is not written. An animation dropped
    unclosed is abandoned with a ResourceWarning, as an unclosed file is.
    Raises zellib.Error with the library's status, zellib.FileError when the
    path cannot be written.
    """

    __module__ = "zellib"
    _animation = None

    def __init__(self, target, *, loop=0, colors=DEFAULT_COLOURS, colours=None, dither=True, interlace=False,
                 lossy=0):
        self._target = target
        self._animation = _zellib.Animation(target, integer("loop", loop), colour_count(colors, colours),
                                            flag("dither", dither), flag("interlace", interlace),
                                            integer("lossy", lossy))

    def add(self, frame, delay_ms=40):
        """Adds a frame shown for delay_ms milliseconds (0 to 655350). A
        GIF counts hundredths of a second: each frame starts at the hundredth
        nearest its time, so that the delays add up (45 ms a frame gives 5,
        4, 5, 4, ... hundredths). A frame of under 2 hundredths gets a
        warning: most browsers show it for 100 ms. frame is a BMP file's
        bytes (bytes, bytearray or memoryview) or pixels as encode() takes
        them. A frame of another size than the first is placed at the top
        left of the first one's screen: cut where it is larger, the picture
        before it showing where it is smaller. ValueError once the animation
        is closed."""
        delay_ms = integer("delay_ms", delay_ms)
        if not 0 <= delay_ms <= _MAX_DELAY_MS:
            raise ValueError(f"delay_ms must be 0 to {_MAX_DELAY_MS}, not {delay_ms}")
        if not isinstance(frame, (bytes, bytearray, memoryview)):
            frame = pixels(frame, "add()")
        if self._animation.hundredths(delay_ms) < _SHORTEST_HONOURED:
            warnings.warn("most browsers show a frame of under 20 ms (2 hundredths) for 100 ms", stacklevel=2)
        self._animation.add(frame, delay_ms)

    def close(self):
        """Finishes the GIF (as leaving the with block does). Raises
        zellib.Error ZelNoFrames when no frame was added. Closing again does
        nothing."""
        self._animation.close()

    @property
    def closed(self):
        """True once the animation is finished or abandoned."""
        return self._animation.closed

    def __enter__(self):
        return self

    def __exit__(self, exc_type, exc_value, traceback):
        if exc_type is None:
            self.close()
        else:
            self._animation.abandon()

    def __del__(self):
        if self._animation is not None and not self._animation.closed:
            warnings.warn(f"unclosed animation {self._target!r}", ResourceWarning, source=self)
            self._animation.abandon()
