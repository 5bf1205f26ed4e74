#!/usr/bin/env python3
"""Writes the demo's other two pictures beside this script, the same bytes on
every run (integer arithmetic and a fixed pseudo-random sequence):
  photo.bmp        a 256 x 192, 24-bit picture like a photograph: a sky
                   graded to the horizon, a sun, hills and grain
  run_length.bmp   a 200 x 120 picture of 16 colours stored as RLE8"""
import pathlib
import struct

FOLDER = pathlib.Path(__file__).parent


def bmp_file(width, height, bits, compression, palette, pixels):
    offset = 14 + 40 + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, len(pixels), 2835, 2835,
                       len(palette) // 4, 0)
    return struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset) + info + palette + pixels


def grain():
    """A linear congruential sequence: the same noise everywhere."""
    state = 12345
    while True:
        state = (state * 1103515245 + 12345) % 2**31
        yield (state >> 16) % 17 - 8


def photo():
    width, height = 256, 192
    noise = grain()
    rows = []
    for y in reversed(range(height)):  # bottom row first
        row = bytearray()
        for x in range(width):
            hill = 120 + (x * 7 % 40 - 20) * (x % 64) // 64 // 2 + (x - 128) ** 2 // 600
            sun = (x - 190) ** 2 + (y - 45) ** 2
            if y > hill:  # ground: green fields, darker further down
                red, green, blue = 40 + (y - hill) // 2, 110 - (y - hill) // 3, 30
            elif sun < 400:
                red, green, blue = 255, 240, 180
            else:  # sky: deep blue above, pale at the horizon, warm near the sun
                glow = max(0, 60 - sun // 120)
                red, green, blue = 70 + y // 2 + glow, 120 + y // 3 + glow // 2, 230 - y // 6
            n = next(noise)
            row += bytes(max(0, min(255, c + n)) for c in (blue, green, red))
        rows.append(bytes(row))
    return bmp_file(width, height, 24, 0, b"", b"".join(rows))


def run_length():
    width, height = 200, 120
    palette = b"".join(struct.pack("<BBBB", (i * 53) % 256, (i * 97) % 256, (i * 151) % 256, 0) for i in range(16))
    stream = bytearray()
    for y in range(height):  # bottom row first
        row = [((x // 25) + (y // 20)) % 16 if (x - 100) ** 2 + (y - 60) ** 2 > 900 else 15 for x in range(width)]
        x = 0
        while x < width:  # encoded runs of up to 255 pixels of one index
            run = 1
            while x + run < width and run < 255 and row[x + run] == row[x]:
                run += 1
            stream += bytes((run, row[x]))
            x += run
        stream += b"\x00\x00"  # end of line
    stream += b"\x00\x01"  # end of bitmap
    return bmp_file(width, height, 8, 1, palette, bytes(stream))


for name, picture in (("photo.bmp", photo()), ("run_length.bmp", run_length())):
    (FOLDER / name).write_bytes(picture)
    print(FOLDER / name)
