"""The exceptions the module raises for the library's statuses."""
import os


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
        return type(self), (self.status, self.name, self.args[0])


class FileError(Error, OSError):
    """A file that could not be read or written: ZelCannotOpenBitmap,
    ZelCannotOpenOutput or ZelWriteFailed. It is also an OSError with the
    system's errno, strerror and the filename, raised as the OSError subclass
    of its errno too (FileNotFoundError, PermissionError, ...), so that
    `except FileNotFoundError` catches it as it catches open()'s failures.
    errno is None when the system gave no reason."""

    __module__ = "zellib"

    def __init__(self, status: int, name: str, text: str, errno=None, filename=None) -> None:
        super().__init__(status, name, text)
        self.errno = errno
        self.strerror = os.strerror(errno) if errno else None
        self.filename = filename

    def __str__(self) -> str:
        text = self.args[0]
        if self.filename is not None:
            text += f" {self.filename!r}"
        return f"{text}: {self.strerror}" if self.strerror else text

    def __reduce__(self):
        return file_error, (self.status, self.name, self.args[0], self.errno or 0, self.filename)


_by_errno_class = {}


def file_error(status: int, name: str, text: str, errno: int, filename) -> FileError:
    """The FileError for a status, of the OSError subclass of errno (0: not known)."""
    kind = type(OSError(errno, "")) if errno else OSError
    if kind is OSError:
        return FileError(status, name, text, errno or None, filename)
    if kind not in _by_errno_class:
        _by_errno_class[kind] = type("FileError", (FileError, kind), {"__module__": "zellib",
                                                                      "__qualname__": "FileError"})
    return _by_errno_class[kind](status, name, text, errno, filename)
