"""The checks of the arguments every function takes: a wrong type raises a
TypeError naming the parameter and the type it takes, never a message
holding the value (which may be a whole picture)."""
import operator
import sys

DEFAULT_COLOURS = 256

# Pillow's modes read as they are, converted to one that is, or refused.
_PILLOW_READ = {"L", "RGB", "RGBA"}
_PILLOW_CONVERTED = {"1": "L", "I;16": "L", "LA": "RGBA", "CMYK": "RGB", "YCbCr": "RGB"}


_C_INT = range(-(2 ** 31), 2 ** 31)  # what the library's int options hold


def integer(name, value):
    """value as an int: an int or anything with __index__ (NumPy's integers),
    not a bool; OverflowError for one the library's int cannot hold."""
    if not isinstance(value, bool):
        try:
            number = operator.index(value)
        except TypeError:
            pass
        else:
            if number not in _C_INT:
                raise OverflowError(f"{name} is out of range")
            return number
    raise TypeError(f"{name} takes an int, not {type(value).__name__}")


def flag(name, value):
    """value as a bool: a bool, an int or a NumPy bool."""
    if isinstance(value, bool):
        return value
    if getattr(value, "dtype", None) is not None and value.dtype.kind == "b" and value.shape == ():
        return bool(value)
    if isinstance(value, int):
        return value != 0
    raise TypeError(f"{name} takes a bool, not {type(value).__name__}")


def optional_integer(name, value):
    return None if value is None else integer(name, value)


def colour_count(colors, colours):
    """colors= or its other spelling colours= (bmp2gif's --colours)."""
    count = integer("colors", colors)
    if colours is None:
        return count
    other = integer("colours", colours)
    if count != DEFAULT_COLOURS and count != other:
        raise TypeError("colors and colours are one option: give one of them")
    return other


def pixels(value, function):
    """value as encode() reads it: a Pillow image in a mode it reads, or the
    object as it is (NumPy makes an array of it). A BMP file's bytes are
    refused with a pointer to convert()."""
    if isinstance(value, (bytes, bytearray)):
        raise TypeError(f"{function} takes pixels (an array or a Pillow image), not bytes: "
                        "zellib.convert() takes a BMP file's bytes")
    pillow = sys.modules.get("PIL.Image")
    if pillow is None or not isinstance(value, pillow.Image):
        return value
    mode = value.mode
    if mode in _PILLOW_READ:
        return value
    if mode == "P":
        with_alpha = "transparency" in value.info or (value.palette is not None and value.palette.mode == "RGBA")
        return value.convert("RGBA" if with_alpha else "RGB")
    if mode in _PILLOW_CONVERTED:
        return value.convert(_PILLOW_CONVERTED[mode])
    raise ValueError(f"mode {mode}: convert it to RGB first")
