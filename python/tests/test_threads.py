"""The library runs without the GIL: another thread runs Python code while a
conversion is in progress.

With a switch interval far longer than the test, the interpreter never takes
the GIL from a thread that holds it: the main thread, counting in a loop,
advances during a conversion only if the conversion let the GIL go. The
check is a count, not a time, so a slow machine cannot fail it."""
import sys
import threading
import time

import numpy as np
import pytest

import zellib
from conftest import CORPUS, few_colour_picture

# Noise of 1200 x 1200 pixels: reduced to 256 colours with dithering, a
# conversion takes tens of milliseconds.
SIDE = 1200
BIG_RGB = np.random.default_rng(7).integers(0, 256, (SIDE, SIDE, 3), dtype=np.uint8)


def big_bmp():
    side = SIDE
    header = (b"BM" + (54 + 3 * side * side).to_bytes(4, "little") + bytes(4) + (54).to_bytes(4, "little") +
              (40).to_bytes(4, "little") + side.to_bytes(4, "little") + side.to_bytes(4, "little") +
              (1).to_bytes(2, "little") + (24).to_bytes(2, "little") + bytes(24))
    return header + BIG_RGB.tobytes()


def counted_during(conversion, step=lambda: None):
    """How far the main thread counted, running step at each count, while
    conversion ran in another thread."""
    counter = 0
    finished = threading.Event()
    seen = {}

    def worker():
        before = counter
        conversion()
        seen["during"] = counter - before
        finished.set()

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000)
    try:
        thread = threading.Thread(target=worker)
        thread.start()
        while not finished.is_set():
            counter += 1
            step()
            time.sleep(0)  # lets the GIL go, so that the worker can take it back when it needs it
        thread.join()
    finally:
        sys.setswitchinterval(interval)
    return seen["during"]


def test_the_count_stays_still_while_a_thread_holds_the_gil():
    assert counted_during(lambda: sum(range(20_000_000))) == 0


@pytest.mark.parametrize("name", ["convert", "encode", "convert_file"])
def test_other_threads_run_during_a_conversion(name, tmp_path):
    bmp = big_bmp()
    (tmp_path / "big.bmp").write_bytes(bmp)
    conversion = {"convert": lambda: zellib.convert(bmp),
                  "encode": lambda: zellib.encode(BIG_RGB),
                  "convert_file": lambda: zellib.convert_file(tmp_path / "big.bmp", tmp_path / "big.gif")}[name]
    # A few tries: the worker may, rarely, finish before the main thread is scheduled at all.
    assert any(counted_during(conversion) > 0 for _ in range(5))


def test_threads_give_the_same_bytes():
    pictures = [few_colour_picture(64, 80 + n, 3, seed=n) for n in range(16)]
    bmps = [(CORPUS / "g" / name).read_bytes() for name in ("rgb24.bmp", "pal8.bmp", "rgb16.bmp", "pal4.bmp")]
    expected = [zellib.encode(p) for p in pictures] + [zellib.convert(b) for b in bmps]
    results = {}

    def run(index):
        results[index] = ([zellib.encode(p) for p in pictures] + [zellib.convert(b) for b in bmps])

    threads = [threading.Thread(target=run, args=(i,)) for i in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert all(results[i] == expected for i in range(4))


def test_a_bytearray_is_lent_during_the_conversion():
    """The main thread, between two counts, finds the bytearray locked
    against resizing: the library reads it in place while the GIL is free."""
    bmp = bytearray(big_bmp())
    refused = []

    def resize():
        try:
            bmp.append(0)
            del bmp[-1]
        except BufferError:
            refused.append(True)

    gifs = []
    assert any(counted_during(lambda: gifs.append(zellib.convert(bmp)), resize) > 0 and refused
               for _ in range(5))
    assert gifs[-1] == zellib.convert(bytes(bmp))
