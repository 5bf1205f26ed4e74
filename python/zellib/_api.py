"""convert(), convert_file() and encode(): the arguments checked, then the
library's conversion (zellib._zellib)."""
from . import _zellib
from ._arguments import DEFAULT_COLOURS, colour_count, flag, integer, optional_integer, pixels as _pixels


def convert(bmp, *, colors=DEFAULT_COLOURS, colours=None, dither=True, interlace=False, transparent=None,
            lossy=0):
    """The GIF of a BMP file held in memory.

    bmp is any bytes-like object (bytes, bytearray, memoryview, mmap, a
    contiguous NumPy array of uint8); bytes, bytearray, mmap and array.array
    are read in place, others copied. Every kind of BMP the library reads is
    taken: 1 to 64 bits per pixel, bit fields, run-length and Huffman
    streams, OS/2 headers.

    colors      at most this many colours (2 to 256) for a picture without a
                colour table or with more colours; colours= is the same
    dither      error diffusion when colours are reduced
    interlace   rows in the four-pass interlaced order
    transparent a palette index of the file's own colour table to make
                transparent (None: none)
    lossy       0 (lossless) to 200: lossy LZW, smaller GIFs whose pixels may
                be written in a nearby colour (about lossy / 4 levels, the
                error carried on along the row); 20 is light, 80 strong

    Raises zellib.Error for a file the library refuses, with its status.
    """
    return _zellib.convert(bmp, colour_count(colors, colours), flag("dither", dither),
                           flag("interlace", interlace), optional_integer("transparent", transparent), integer("lossy", lossy))


def convert_file(src, dst, *, colors=DEFAULT_COLOURS, colours=None, dither=True, interlace=False,
                 transparent=None, lossy=0):
    """Converts the BMP file at src to the GIF file at dst (str, bytes or
    os.PathLike). dst is replaced only once the GIF is complete: after a
    failure it is as it was. The options are those of convert().

    Raises zellib.FileError (a zellib.Error and an OSError, with errno,
    strerror and filename) when src cannot be read or dst cannot be written,
    zellib.Error for a file the library refuses, and zellib.Error
    ZelOutputIsInput when dst is src itself (however named).
    """
    _zellib.convert_file(src, dst, colour_count(colors, colours), flag("dither", dither),
                         flag("interlace", interlace), optional_integer("transparent", transparent), integer("lossy", lossy))


def encode(pixels, *, colors=DEFAULT_COLOURS, colours=None, dither=True, interlace=False, transparent=None,
           lossy=0):
    """The GIF of a picture given as an array of uint8: H x W grey levels,
    H x W x 3 red, green, blue, or H x W x 4 with alpha (pixels under half
    opacity become transparent). Any strides are taken, views and flipped or
    non-contiguous arrays included, and anything NumPy turns into an array.
    A Pillow image is read as Pillow shows it: modes L, RGB and RGBA as they
    are, P (with its palette and transparency), 1, LA, I;16, CMYK and YCbCr
    converted; another mode raises ValueError.

    A grey picture keeps its 256 levels as the GIF's palette, so that
    transparent names a grey level; colour pictures get a palette chosen for
    them. The options are those of convert().

    Raises TypeError for a dtype other than uint8 (or for bytes: convert()
    takes a BMP file), ValueError for another shape or an empty picture,
    zellib.Error for what the library refuses.
    """
    return _zellib.encode(_pixels(pixels, "encode()"), colour_count(colors, colours), flag("dither", dither),
                          flag("interlace", interlace), optional_integer("transparent", transparent), integer("lossy", lossy))
