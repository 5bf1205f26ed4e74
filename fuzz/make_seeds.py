#!/usr/bin/env python3
"""Writes the small seed inputs in fuzz/seeds/: BMP files of each depth and
header variant for the file fuzzer, argument vectors for the command-line
fuzzer, and option bytes for the library fuzzer."""
import pathlib
import struct
import zlib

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


def png_cut_after(width, height, rows_present, flush_rows=True):
    """A colour PNG of width x height whose compressed rows stop after the first rows_present, each row
    flushed (unless flush_rows is false) so that the stream ends exactly there."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    packer = zlib.compressobj()
    packed = b""
    for y in range(rows_present):
        row = b"\0" + bytes((x * 40 + y * 17 + c * 90) & 255 for x in range(width) for c in range(3))
        packed += packer.compress(row) + (packer.flush(zlib.Z_FULL_FLUSH) if flush_rows else b"")
    packed += packer.flush() if rows_present == height else packer.flush(zlib.Z_SYNC_FLUSH)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", packed) + chunk(b"IEND", b"")


def png_interlaced(width, height):
    """A colour PNG of width x height in Adam7's seven passes, which the reader decodes whole."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    passes = ((0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2))
    raw = b""
    for x0, y0, dx, dy in passes:
        for y in range(y0, height, dy):
            columns = range(x0, width, dx)
            if columns:
                raw += b"\0" + bytes((x * 40 + y * 17 + c * 90) & 255 for x in columns for c in range(3))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 1)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def embedded(width, height, stream, compression):
    """A BMP with a 40-byte header whose pixels are a JPEG (4) or PNG (5) stream."""
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 0, compression, len(stream), 0, 0, 0, 0)
    return struct.pack("<2sIHHI", b"BM", 54 + len(stream), 0, 0, 54) + info + stream


def jpeg_cuts(bmp_file, count):
    """The JPEG inside a BMP of the corpus cut at count places spread over its scan, headers patched."""
    whole = bmp_file.read_bytes()
    offset, = struct.unpack_from("<I", whole, 10)
    scan = whole.index(b"\xff\xda", offset)
    cuts = []
    for i in range(count):
        end = scan + (len(whole) - scan) * i // count
        cut = bytearray(whole[:end])
        struct.pack_into("<I", cut, 2, len(cut))
        struct.pack_into("<I", cut, 34, len(cut) - offset)
        cuts.append(bytes(cut))
    return cuts


def write_file_seeds(folder, prefix=b""):
    """BMP files holding PNG and JPEG streams that fail at every row."""
    for rows in range(17):
        write(folder, f"png_cut_after_row_{rows}", prefix + embedded(4, 16, png_cut_after(4, 16, rows), 5))
    # A 1 x 65535 picture with data for half its rows: every failed row once restarted the decoder.
    write(folder, "png_half_of_65535_rows", prefix + embedded(1, 65535, png_cut_after(1, 65535, 32767, False), 5))
    corpus_jpeg = pathlib.Path(__file__).parent.parent / "tests/data/bmpsuite/q/rgb24jpeg.bmp"
    for i, cut in enumerate(jpeg_cuts(corpus_jpeg, 8)):
        write(folder, f"jpeg_cut_{i}", prefix + cut)


for name in ("one_bit.bmp", "eight_bit.bmp", "cut_short.bmp", "run_length.bmp"):
    write("bmp_file", name, (HERE / "convert_file" / name).read_bytes())
write("bmp_file", "ends_inside_headers", struct.pack("<2sIHHIIHHHH", b"BM", 0, 0, 0, 26, 12, 1, 1, 1, 24) +
      bytes([0x30, 0x20, 0x10, 0]) + bytes(range(40)))
write_file_seeds("bmp_file")
write_file_seeds("bmp_picture")
# which allocation fails (2 bytes, little-endian), then bit 0: read from a pipe
for name, settings in (("eight_bit.bmp", b"\x03\x00\x00"), ("cut_short.bmp", b"\x01\x00\x01"),
                       ("run_length.bmp", b"\x07\x00\x01")):
    write("failing_memory", name, settings + (HERE / "convert_file" / name).read_bytes())
write("failing_memory", "rgba32", b"\x05\x00\x00" + truecolour(6, 6, 32, (0xFF0000, 0xFF00, 0xFF, 0xFF000000)))
write("failing_memory", "png_interlaced", b"\x02\x00\x00" + embedded(9, 7, png_interlaced(9, 7), 5))
write("failing_memory", "png_cut", b"\x02\x00\x01" + embedded(4, 16, png_cut_after(4, 16, 9), 5))
write("failing_memory", "jpeg", b"\x04\x00\x00" +
      (pathlib.Path(__file__).parent.parent / "tests/data/bmpsuite/q/rgb24jpeg.bmp").read_bytes())


def frames(*files, scale=0):
    """BMP frames for the animation fuzzer: each a 16-bit length, a scale byte
    (0xF0 and up: the headers claim 1024 to 4096 pixels a side), its bytes and a delay."""
    return b"".join(struct.pack("<HB", len(f), scale) + f + bytes([7]) for f in files)


# width, height, flags (8: BMP frames), frame count, plays
animation_bmp = bytes([0, 0, 8])
write("animation", "bmp_frames_claiming_much", animation_bmp + bytes([2, 0]) +
      frames(run_length(2000, 2000, 8, b"\x00\x01"), run_length(2000, 2000, 8, b"\x00\x01")))
write("animation", "bmp_frames_few_codes", animation_bmp + bytes([3, 1]) +
      frames(run_length(800, 600, 8, b"\x05\x03\x00\x02\x40\x20\x09\x07\x00\x00\x03\x01\x00\x01"),
             run_length(800, 600, 8, b"\x00\x02\xff\xff\x04\x02\x00\x01"),
             run_length(800, 600, 4, b"\x08\x12\x00\x00\x00\x00\x06\x21\x00\x01")))
write("animation", "bmp_frames_rgba", animation_bmp + bytes([2, 0]) +
      frames(truecolour(6, 6, 32, (0xFF0000, 0xFF00, 0xFF, 0xFF000000)), truecolour(6, 6, 24)))
write("animation", "bmp_frames_enlarged", animation_bmp + bytes([2, 0]) +
      frames(run_length(8, 8, 8, b"\x03\x05\x00\x00\x02\x01\x00\x01"), run_length(8, 8, 8, b"\x00\x01"),
             scale=0xF1))

# bmp2gif's arguments, two NUL bytes, then a BMP it converts from a file, a FIFO and a pipe.
for name, arguments, data in (
        ("eight_bit", b"a.bmp", HERE / "convert_file" / "eight_bit.bmp"),
        ("strict_cut_short", b"--strict\0a.bmp", HERE / "convert_file" / "cut_short.bmp"),
        ("run_length_reduced", b"--colors\0" b"4\0--no-dither\0a.bmp", HERE / "convert_file" / "run_length.bmp"),
        ("palette_without_index", b"--colors\0" b"16\0--transparent\0" b"3\0a.bmp",
         HERE / "convert_file" / "eight_bit.bmp")):
    write("bmp2gif_command_line", name, arguments + b"\0\0" + data.read_bytes())
write("bmp2gif_command_line", "strict_rle4_cut", b"--strict\0a.bmp\0\0" +
      run_length(9, 3, 4, bytes([5, 0x12, 0, 4, 0x34, 0x56, 0, 0, 9, 0xAB, 0, 1]))[:-4])
