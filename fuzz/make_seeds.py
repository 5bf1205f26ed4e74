#!/usr/bin/env python3
"""Writes the small seed inputs in fuzz/seeds/: BMP files of each depth and
header variant for the file fuzzer, argument vectors for the command-line
fuzzer, and option bytes for the library fuzzer."""
import pathlib
import struct

HERE = pathlib.Path(__file__).parent / "seeds"


def bmp(width, height, bits, header_size=40, clr_used=0, top_down=False, compression=0):
    colours = clr_used or (1 << bits)
    palette = b"".join(struct.pack("<BBBB", (i * 37) & 255, (i * 91) & 255, (i * 13) & 255, 0)
                       for i in range(colours))
    stride = (width * bits + 31) // 32 * 4
    rows = bytes((x * 7 + y * 3) & 255 for y in range(height) for x in range(stride))
    offset = 14 + header_size + len(palette)
    info = struct.pack("<IiiHHIIiiII", header_size, width, -height if top_down else height, 1, bits,
                       compression, len(rows), 0, 0, clr_used, 0)
    info += bytes(header_size - 40)
    return struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset) + info + palette + rows


def truecolour(width, height, bits, masks=None):
    """A 16-, 24- or 32-bit file; masks (red, green, blue, alpha) make it BI_BITFIELDS in a v5 header."""
    stride = (width * bits + 31) // 32 * 4
    rows = bytes((x * 29 + y * 53) & 255 for y in range(height) for x in range(stride))
    header_size = 124 if masks else 40
    info = struct.pack("<IiiHHIIiiII", header_size, width, height, 1, bits, 3 if masks else 0,
                       len(rows), 0, 0, 0, 0)
    if masks:
        info += struct.pack("<IIII", *masks) + bytes(header_size - 56)
    offset = 14 + header_size
    return struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset) + info + rows


def run_length(width, height, bits, codes):
    """An RLE8 or RLE4 file (compression 1 or 2) with the given code bytes."""
    colours = 1 << bits
    palette = b"".join(struct.pack("<BBBB", i * 11 & 255, i * 7 & 255, i * 5 & 255, 0) for i in range(colours))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 1 if bits == 8 else 2, len(codes),
                       0, 0, 0, 0)
    offset = 54 + len(palette)
    return struct.pack("<2sIHHI", b"BM", offset + len(codes), 0, 0, offset) + info + palette + codes


def os2(width, height, bits):
    """An OS/2 file with a 12-byte header and 3-byte colour entries."""
    palette = b"".join(struct.pack("<BBB", i * 3 & 255, i * 5 & 255, i * 9 & 255) for i in range(1 << bits))
    stride = (width * bits + 31) // 32 * 4
    rows = bytes((x + y) & 255 for y in range(height) for x in range(stride))
    offset = 14 + 12 + len(palette)
    info = struct.pack("<IHHHH", 12, width, height, 1, bits)
    return struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset) + info + palette + rows


def write(folder, name, data):
    path = HERE / folder
    path.mkdir(parents=True, exist_ok=True)
    (path / name).write_bytes(data)


write("convert_file", "one_bit.bmp", bmp(13, 5, 1))
write("convert_file", "four_bit.bmp", bmp(7, 6, 4))
write("convert_file", "eight_bit.bmp", bmp(9, 4, 8))
write("convert_file", "short_table.bmp", bmp(5, 3, 8, clr_used=16))
write("convert_file", "top_down.bmp", bmp(6, 4, 4, top_down=True))
write("convert_file", "v5_header.bmp", bmp(4, 4, 8, header_size=124))
write("convert_file", "run_length.bmp", bmp(4, 4, 8, compression=1))
write("convert_file", "cut_short.bmp", bmp(16, 16, 8)[:300])

# flags (transparency, interlace, exact palette, also to a file; index in the
# high nibble), bytes cut off the end, settings (most colours: 0 for 256, else
# 2 + the low 7 bits; no dithering in the high bit), the file
write("bmp", "four_bit_top_down", bytes([0x5B, 0, 0]) + bmp(7, 6, 4, top_down=True))
write("bmp", "eight_bit_cut", bytes([0x02, 40, 0]) + bmp(9, 5, 8, header_size=108, clr_used=20))
write("bmp", "one_bit_cut_in_table", bytes([0x01, 0, 0]) + bmp(13, 3, 1)[:56])
write("bmp", "eight_bit_reduced", bytes([0x0A, 0, 14]) + bmp(17, 9, 8))
write("bmp", "refused", bytes([0, 0, 0]) + bmp(4, 4, 8, compression=7))
write("bmp", "rgb24", bytes([0x02, 0, 0]) + truecolour(11, 7, 24))
write("bmp", "rgb24_few_colours", bytes([0x00, 0, 5]) + truecolour(3, 2, 24))
write("bmp", "rgb565", bytes([0x0C, 0, 0x80]) + truecolour(9, 5, 16, (0xF800, 0x07E0, 0x001F, 0)))
write("bmp", "rgba32", bytes([0x02, 3, 0]) + truecolour(6, 6, 32, (0xFF0000, 0xFF00, 0xFF, 0xFF000000)))
write("bmp", "rle8_delta", bytes([0x06, 0, 0]) +
      run_length(8, 4, 8, bytes([3, 5, 0, 3, 1, 2, 3, 0, 2, 2, 1, 4, 9, 0, 0, 0, 1])))
write("bmp", "rle4_cut", bytes([0x11, 2, 0]) +
      run_length(9, 3, 4, bytes([5, 0x12, 0, 4, 0x34, 0x56, 0, 0, 9, 0xAB, 0, 1])))
write("bmp", "os2_eight_bit", bytes([0x00, 0, 0]) + os2(5, 3, 8))

write("command_line", "paths", b"in.bmp\0out")
write("command_line", "switches", b"-I\0-T:12\0a.bmp\0b.gif")
write("command_line", "help", b"-?")
write("command_line", "blank_index", b"-t: 7\0image")

write("library", "eight_bit", bytes([2, 40, 0, 30, 0, 0x25, 5, 0]) + bytes(range(256)) * 8)
write("library", "one_bit", bytes([0, 100, 0, 9, 0, 0x05, 1, 0]) + bytes(range(0, 256, 3)) * 4)
write("library", "refused", bytes([0xF2, 3, 0, 3, 0, 0, 0, 0]))
