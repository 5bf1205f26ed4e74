from typing import Any, Optional

from _typeshed import ReadableBuffer, StrOrBytesPath

from ._errors import Error as Error, FileError as FileError

__version__: str

def convert(bmp: ReadableBuffer, *, colors: int = 256, dither: bool = True, interlace: bool = False,
            transparent: Optional[int] = None) -> bytes: ...
def convert_file(src: StrOrBytesPath, dst: StrOrBytesPath, *, colors: int = 256, dither: bool = True,
                 interlace: bool = False, transparent: Optional[int] = None) -> None: ...
# pixels: a numpy.typing.ArrayLike of uint8, such as an ndarray or a Pillow image.
def encode(pixels: Any, *, colors: int = 256, dither: bool = True, interlace: bool = False,
           transparent: Optional[int] = None) -> bytes: ...
def library_version() -> str: ...
