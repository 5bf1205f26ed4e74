#!/usr/bin/env python3
"""Prints a picture file as another reader sees it: "width height" on a line,
then RGBA bytes, top row first. The reader is "pillow" or "imagemagick".
Exits with 3 when that reader cannot read the file."""
import subprocess
import sys


def with_pillow(path):
    from PIL import Image
    image = Image.open(path)
    image.load()
    return image.width, image.height, image.convert("RGBA").tobytes()


def with_imagemagick(path):
    # PAM keeps the size beside the samples; an opaque picture has 3 channels.
    pam = subprocess.run(["convert-im6.q16", path + "[0]", "-depth", "8", "pam:-"],
                         capture_output=True, check=True).stdout
    header, _, samples = pam.partition(b"ENDHDR\n")
    fields = dict(line.split(b" ", 1) for line in header.split(b"\n")[1:] if b" " in line)
    width, height, depth = int(fields[b"WIDTH"]), int(fields[b"HEIGHT"]), int(fields[b"DEPTH"])
    rgba = bytearray()
    for at in range(0, width * height * depth, depth):
        pixel = samples[at:at + depth]
        if depth <= 2:
            pixel = bytes([pixel[0]] * 3) + pixel[1:]
        rgba += pixel[:3] + (pixel[3:4] if len(pixel) > 3 else b"\xff")
    return width, height, bytes(rgba)


def main(reader, path):
    try:
        width, height, rgba = (with_pillow if reader == "pillow" else with_imagemagick)(path)
    except Exception as error:  # any refusal: this reader cannot serve as the check
        print(f"{reader} cannot read {path}: {error}", file=sys.stderr)
        return 3
    sys.stdout.buffer.write(f"{width} {height}\n".encode() + rgba)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
