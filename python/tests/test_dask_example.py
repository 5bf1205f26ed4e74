"""examples/dask_convert.py on a tree of a few hundred small BMP files: every
GIF it writes is the one bmp2gif writes, and the files that fail are named
with their reason."""
import importlib.util
import io
import os
import pathlib
import shutil
import subprocess
import sys

import numpy as np
import pytest
from PIL import Image

from conftest import ROOT, few_colour_picture

EXAMPLE = ROOT / "examples" / "dask_convert.py"
FOLDERS = ["", "scans", "scans/2024", "scans/2024/march", "photos"]
PICTURES_PER_FOLDER = 60
# Files of the tree that no converter takes, and the reason the example gives.
BROKEN = {"scans/notes.bmp": b"not a picture", "photos/cut.BMP": None}
BROKEN_REASONS = {"scans/notes.bmp": "ZelNotABitmap", "photos/cut.BMP": "ZelDamagedBitmap"}


def picture_bmp(index):
    """Small BMP files of the kinds Pillow writes: 1, 8 and 24 bits."""
    generator = np.random.default_rng(index)
    height, width = generator.integers(1, 40, 2)
    kind = index % 4
    if kind == 0:
        image = Image.fromarray(generator.integers(0, 256, (height, width, 3), dtype=np.uint8), "RGB")
    elif kind == 1:
        image = Image.fromarray(few_colour_picture(height, width, 3, seed=index), "RGB")
    elif kind == 2:
        image = Image.fromarray(generator.integers(0, 256, (height, width), dtype=np.uint8), "L")
    else:
        image = Image.fromarray(generator.integers(0, 2, (height, width), dtype=bool))
    data = io.BytesIO()
    image.save(data, "BMP")
    return data.getvalue()


def make_tree(root):
    index = 0
    for folder in FOLDERS:
        (root / folder).mkdir(parents=True, exist_ok=True)
        for n in range(PICTURES_PER_FOLDER):
            ending = ".BMP" if n % 7 == 0 else ".bmp"
            (root / folder / f"picture-{n:02}{ending}").write_bytes(picture_bmp(index))
            index += 1
    (root / "scans" / "readme.txt").write_text("not converted: not a .bmp")
    for name, data in BROKEN.items():
        (root / name).write_bytes(data if data is not None else picture_bmp(0)[:20])


def gifs_under(root):
    return {path.relative_to(root).as_posix(): path.read_bytes() for path in root.rglob("*.gif")}


def test_tree_through_dask_equals_bmp2gif(tmp_path, bmp2gif):
    source, into, reference = tmp_path / "source", tmp_path / "gifs", tmp_path / "reference"
    make_tree(source)
    shutil.copytree(source, reference)
    bmps = sorted(str(path) for path in reference.rglob("*") if path.suffix.lower() == ".bmp")
    subprocess.run([bmp2gif, "-q", "-j", "2", *bmps], capture_output=True)

    environment = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    run = subprocess.run([sys.executable, EXAMPLE, source, "--into", into, "--workers", "2"],
                         capture_output=True, text=True, env=environment, timeout=300)
    assert run.returncode == 1, run.stderr
    total = len(FOLDERS) * PICTURES_PER_FOLDER + len(BROKEN)
    assert f"converted {total - len(BROKEN)} of {total} BMP files" in run.stdout
    for name, reason in BROKEN_REASONS.items():
        assert f"1 failed: {reason}: " in run.stdout
        assert str(source / name) in run.stdout

    ours, theirs = gifs_under(into), gifs_under(reference)
    assert len(ours) == total - len(BROKEN)
    assert ours == theirs
    assert not list(source.rglob("*.gif"))


def load_example():
    found = importlib.util.spec_from_file_location("dask_convert", EXAMPLE)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


@pytest.mark.parametrize("bmp, into, gif", [
    ("/data/a/photo.bmp", None, "/data/a/photo.gif"),
    ("/data/a/SCAN.BMP", None, "/data/a/SCAN.gif"),
    ("/data/a/b/photo.bmp", "/out", "/out/a/b/photo.gif"),
    ("/data/x.y.Bmp", "/out", "/out/x.y.gif"),
])
def test_where_each_gif_goes(bmp, into, gif):
    assert load_example().gif_path(pathlib.Path(bmp), pathlib.Path("/data"), into) == pathlib.Path(gif)


# Debian's distributed starts tornado's event loop the way tornado 6.2 deprecates.
@pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")
def test_running_scheduler_and_gifs_beside_the_files(tmp_path, bmp2gif):
    """--scheduler: the workers of a cluster already running, here one of
    this process's; without --into each GIF lands beside its BMP."""
    distributed = pytest.importorskip("distributed")
    names = ["a.bmp", "sub/b.BMP", "sub/deeper/c.bmp"]
    for index, name in enumerate(names):
        (tmp_path / name).parent.mkdir(parents=True, exist_ok=True)
        (tmp_path / name).write_bytes(picture_bmp(index))
    environment = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    with distributed.LocalCluster(n_workers=1, threads_per_worker=2, dashboard_address=None) as cluster:
        run = subprocess.run([sys.executable, EXAMPLE, tmp_path, "--scheduler", cluster.scheduler_address],
                             capture_output=True, text=True, env=environment, timeout=120)
    assert run.returncode == 0, run.stderr
    assert "converted 3 of 3 BMP files" in run.stdout
    for name in names:
        gif = (tmp_path / name).with_suffix(".gif")
        expected = subprocess.run([bmp2gif, "-o", "-", tmp_path / name], capture_output=True, check=True).stdout
        assert gif.read_bytes() == expected
