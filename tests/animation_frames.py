"""Composited frames of an animated GIF as Pillow shows them: every frame's
RGBA bytes, one after another, written to OUT. Usage: animation_frames.py GIF OUT"""
import sys

from PIL import Image, ImageSequence

with Image.open(sys.argv[1]) as gif, open(sys.argv[2], "wb") as out:
    for frame in ImageSequence.Iterator(gif):
        out.write(frame.convert("RGBA").tobytes())
