"""Hostile callers: another thread freeing or resizing the pixels while the
library reads them without the GIL, array interfaces that lie about their
memory, huge and negative strides, and a seeded run of mutated calls. Each
runs in its own interpreter, so that a crash fails its test instead of
ending pytest; a call may raise, but the interpreter must live."""
import os
import subprocess
import sys
import textwrap

import pytest

# Run first in every child: a thread that frees the memory encode() or
# Animation.add() was handed, a few milliseconds into the call, a few times.
ATTACK = """
import ctypes, io, threading, time
import numpy as np
import zellib

SHAPE = (1500, 1500, 3)   # 6.75 MB: malloc maps it, and unmaps it when freed

def during(call, free):
    for _ in range(6):
        target = call()
        thread = threading.Thread(target=lambda: (time.sleep(0.002), free()))
        thread.start()
        try:
            target()
        except (ValueError, TypeError, zellib.Error):
            pass
        thread.join()

def bmp_array():
    # A 24-bit BMP file of SHAPE's pixels, in an array.
    height, width, _ = SHAPE
    size = 54 + height * width * 3
    header = (b"BM" + size.to_bytes(4, "little") + bytes(4) + (54).to_bytes(4, "little") +
              (40).to_bytes(4, "little") + width.to_bytes(4, "little") + height.to_bytes(4, "little") +
              (1).to_bytes(2, "little") + (24).to_bytes(2, "little") + bytes(24))
    array = np.full(size, 7, np.uint8)
    array[:54] = np.frombuffer(header, np.uint8)
    return array

def resized(use):
    holder = {}
    def call():
        holder["array"] = bmp_array() if use is USES["convert"] else np.full(SHAPE, 7, np.uint8)
        return lambda: use(holder["array"])
    return call, lambda: holder["array"].resize((1,), refcheck=False)

def freed_buffer(use):
    holder = {}
    class Interface:
        pass
    def call():
        holder["buffer"] = ctypes.create_string_buffer(SHAPE[0] * SHAPE[1] * SHAPE[2])
        pixels = Interface()
        pixels.__array_interface__ = {"shape": SHAPE, "typestr": "|u1", "version": 3,
                                      "data": (ctypes.addressof(holder["buffer"]), False)}
        return lambda: use(pixels)
    return call, lambda: holder.pop("buffer")

ANIMATION = zellib.Animation(io.BytesIO())  # made beforehand: its start lets the GIL go too
USES = {"encode": zellib.encode, "add": ANIMATION.add, "convert": lambda a: zellib.convert(a)}
"""
FINISH = "\nANIMATION.__exit__(RuntimeError, None, None)  # abandoned\n"

ATTACKS = {
    "encode, array resized": "during(*resized(USES['encode']))",
    "add, array resized": "during(*resized(USES['add']))",
    "convert, array resized": "during(*resized(USES['convert']))",
    "encode, ctypes buffer freed": "during(*freed_buffer(USES['encode']))",
    "add, ctypes buffer freed": "during(*freed_buffer(USES['add']))",
}


def run_child(code, *arguments):
    """The child's exit status and standard error; a signal is a negative status."""
    child = subprocess.run([sys.executable, "-c", textwrap.dedent(code), *arguments],
                           capture_output=True, text=True, timeout=120, env=os.environ)
    return child.returncode, child.stderr[-2000:]


@pytest.mark.parametrize("attack", ATTACKS.values(), ids=ATTACKS.keys())
def test_memory_freed_during_a_call_is_not_read(attack):
    assert run_child(ATTACK + attack + FINISH) == (0, "")


# Arrays whose interface claims more than the memory it names, and strides
# past the end or before the start. Each must be refused, not read.
LYING = """
import numpy as np
import zellib

class Interface:
    def __init__(self, **claims):
        self.__array_interface__ = dict({"typestr": "|u1", "version": 3}, **claims)

cases = [
    Interface(shape=(1000, 1000), data=b"abc"),
    Interface(shape=(2, 2), data=b"abcdef", strides=(10 ** 12, 1)),
    Interface(shape=(2, 2), data=b"abcdef", strides=(-(10 ** 12), 1)),
    Interface(shape=(3, 2), data=b"abcdef", strides=(2 ** 62, 2 ** 62)),
    Interface(shape=(2, 3, 3), data=bytes(18), strides=(9, 3, -1)),
    Interface(shape=(300, 300, 3), data=bytearray(10)),
]
for pixels in cases:
    try:
        zellib.encode(pixels)
    except ValueError as error:
        assert "outside the memory" in str(error), error
    else:
        raise AssertionError(pixels.__array_interface__)
"""


def test_lying_array_interfaces_are_refused():
    assert run_child(LYING) == (0, "")


# A seeded run of calls on mutated arguments: pictures cut, flipped,
# strided, broadcast, of other dtypes and shapes, behind lying interfaces,
# changed by another thread; BMP files with bytes changed. Each call gives
# a GIF or raises; the run stops after its time.
MUTATIONS = ATTACK + """
import random, sys, warnings
warnings.simplefilter("ignore", UserWarning)  # delays under 2 hundredths
seed, seconds = int(sys.argv[1]), float(sys.argv[2])
rng = random.Random(seed)
generator = np.random.default_rng(seed)
ALLOWED = (TypeError, ValueError, BufferError, MemoryError, OverflowError, zellib.Error)

class Interface:
    def __init__(self, claims):
        self.__array_interface__ = claims

def picture():
    shape = rng.choice([(rng.randint(1, 40), rng.randint(1, 40))] +
                       [(rng.randint(1, 40), rng.randint(1, 40), c) for c in (1, 2, 3, 4, 5)])
    return generator.integers(0, 256, shape, dtype=np.uint8)

def mutated(pixels):
    for _ in range(rng.randint(0, 4)):
        if isinstance(pixels, Interface):
            break
        step = rng.randrange(9)
        if step == 0:
            pixels = pixels[::rng.choice([-3, -2, -1, 1, 2])]
        elif step == 1 and pixels.ndim >= 2:
            pixels = pixels.swapaxes(0, 1)
        elif step == 2 and pixels.ndim >= 2:
            pixels = pixels[:, ::rng.choice([-2, -1, 2, 3])]
        elif step == 3:
            pixels = np.broadcast_to(pixels, (rng.randint(1, 5),) + pixels.shape)[rng.randrange(1)]
        elif step == 4:
            pixels = pixels.astype(rng.choice([np.uint8, np.uint16, np.int8, np.float32, bool]))
        elif step == 5 and pixels.ndim >= 2 and pixels.size:
            strides = list(pixels.strides)
            strides[rng.randrange(len(strides))] = rng.choice([0, -1, 1, 2 ** 31, -(2 ** 40), 10 ** 15])
            claims = dict(pixels.__array_interface__, strides=tuple(strides), data=pixels.tobytes())
            pixels = Interface(claims)
        elif step == 6 and pixels.size:
            claims = dict(pixels.__array_interface__, data=pixels.tobytes()[:rng.randrange(pixels.size)])
            pixels = Interface(claims)
        elif step == 7:
            pixels = pixels.reshape(-1) if rng.random() < 0.5 else pixels[..., None]
        elif step == 8:
            pixels = pixels[: rng.randint(0, 3)]
    return pixels

def options():
    return rng.choice([{}, {"colors": rng.randint(0, 300)}, {"transparent": rng.randint(-1, 300)},
                       {"dither": False, "interlace": True}, {"colours": rng.randint(2, 256)}])

def bmp_mutated():
    bmp = bytearray(open(sys.argv[3], "rb").read())
    for _ in range(rng.randint(1, 8)):
        bmp[rng.randrange(len(bmp))] = rng.randrange(256)
    return bytes(bmp[: rng.randint(0, len(bmp))]) if rng.random() < 0.3 else bytes(bmp)

def changing(pixels):
    # Another thread writes into the pixels while they are read.
    if not isinstance(pixels, np.ndarray) or not pixels.flags.writeable:
        return lambda: None
    def scribble():
        for _ in range(50):
            pixels[...] = rng.randrange(256)
    thread = threading.Thread(target=scribble)
    thread.start()
    return thread.join

start = time.monotonic()
calls = 0
while time.monotonic() - start < seconds:
    kind = rng.randrange(4)
    try:
        if kind == 0:
            pixels = mutated(picture())
            done = changing(pixels)
            try:
                assert zellib.encode(pixels, **options())[:3] == b"GIF"
            finally:
                done()
        elif kind == 1:
            out = io.BytesIO()
            with zellib.Animation(out, loop=rng.randint(0, 3)) as animation:
                for _ in range(rng.randint(1, 4)):
                    try:
                        animation.add(mutated(picture()), delay_ms=rng.randint(0, 100))
                    except ALLOWED:
                        pass
        elif kind == 2:
            assert zellib.convert(bmp_mutated(), **options())[:3] == b"GIF"
        else:
            during(*rng.choice([resized, freed_buffer])(rng.choice(list(USES.values()))))
    except ALLOWED:
        pass
    calls += 1
ANIMATION.__exit__(RuntimeError, None, None)
"""


@pytest.mark.parametrize("seed", [1, 2, 3])
def test_mutated_calls_never_crash(seed):
    from conftest import CORPUS
    status, errors = run_child(MUTATIONS, str(seed), "3", str(CORPUS / "g" / "rgb24.bmp"))
    assert (status, errors) == (0, "")
