import os
from typing import Any, Optional, Union

from ._errors import Error as Error, FileError as FileError

_Path = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]
# bytes, bytearray, memoryview, mmap, contiguous arrays: the buffer protocol.
_BytesLike = Union[bytes, bytearray, memoryview, Any]

__version__: str

def convert(bmp: _BytesLike, *, colors: int = 256, dither: bool = True, interlace: bool = False,
            transparent: Optional[int] = None) -> bytes: ...
def convert_file(src: _Path, dst: _Path, *, colors: int = 256, dither: bool = True,
                 interlace: bool = False, transparent: Optional[int] = None) -> None: ...
def encode(pixels: Any, *, colors: int = 256, dither: bool = True, interlace: bool = False,
           transparent: Optional[int] = None) -> bytes: ...
def library_version() -> str: ...
