#!/usr/bin/env python3
"""Prints SrgbThresholds for bmp_linear.cpp: for each 8-bit sRGB level k from
1 to 255, the least linear-light value in 1/8192 units (the s2.13 fixed point
of 64-bit BMP pixels) whose sRGB encoding rounds to k or more. Run once; the
table is kept in the source so that no floating point runs in the library."""
import math


def linear(encoded):
    """The sRGB transfer function undone: encoded 0..1 to linear light 0..1."""
    return encoded / 12.92 if encoded <= 0.04045 else ((encoded + 0.055) / 1.055) ** 2.4


def main():
    thresholds = [math.ceil(linear((k - 0.5) / 255) * 8192) for k in range(1, 256)]
    rows = [", ".join(str(t) for t in thresholds[i:i + 16]) for i in range(0, len(thresholds), 16)]
    print("constexpr uint16_t SrgbThresholds[255] = {\n    " + ",\n    ".join(rows) + "};")


if __name__ == "__main__":
    main()
