"""ZELLIB for Python: BMP files and pixel arrays to GIF files.

    import zellib
    gif = zellib.convert(open("photo.bmp", "rb").read(), colors=64)
    zellib.convert_file("scan.bmp", "scan.gif", interlace=True)
    gif = zellib.encode(numpy_array_or_pillow_image)
    with zellib.Animation("clip.gif", loop=0) as animation:
        animation.add(frame, delay_ms=40)

The library runs without the GIL: threads convert at once. A refusal
raises zellib.Error (a ValueError) with the library's status; see
docs/python.md.
"""
from ._animation import Animation
from ._api import convert, convert_file, encode
from ._errors import Error, FileError
from ._zellib import __version__, library_version

__all__ = ["Animation", "Error", "FileError", "convert", "convert_file", "encode", "library_version", "__version__"]
