"""The exceptions the module raises for the library's statuses."""


class Error(ValueError):
    """A conversion the library refused.

    status is the ZelStatus number, name its name in bitmap_to_gif.h (such
    as "ZelTruncatedBitmap"), and str(error) the library's text for it
    (ZelStatusText). Errors pickle whole, so they cross process boundaries
    (multiprocessing, Dask workers) with their status.
    """

    __module__ = "zellib"

    def __init__(self, status: int, name: str, text: str) -> None:
        super().__init__(text)
        self.status = status
        self.name = name

    def __reduce__(self):
        return type(self), (self.status, self.name, str(self))


class FileError(Error, OSError):
    """A file that could not be read or written: ZelCannotOpenBitmap,
    ZelCannotOpenOutput or ZelWriteFailed. It is also an OSError, so that
    `except OSError` catches it as it catches open()'s failures; the library
    gives no errno, so errno is None."""

    __module__ = "zellib"
