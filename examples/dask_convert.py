#!/usr/bin/env python3
"""Converts every BMP file of a folder tree to GIF on a Dask cluster.

    dask_convert.py SOURCE [--into DEST] [--workers N] [--scheduler ADDRESS]
                    [--colors N] [--no-dither] [--interlace]

Each NAME.bmp (the ending in any case) under SOURCE becomes NAME.gif beside
it, or at the same place in the tree DEST with --into. Without --scheduler
the files are converted by a cluster of N worker processes on this machine
(default: the number of processors); with it, by the workers of the running
Dask scheduler at ADDRESS (such as tcp://10.0.0.5:8786), which must see
SOURCE and DEST under the same paths: a shared file system. See
docs/scale.md.

Prints how many files were converted and, for each reason a file failed,
the reason and the files; exits with status 1 when any failed.
"""
import argparse
import collections
import contextlib
import os
import pathlib
import sys
import time

import dask.bag
import distributed

import zellib

FILES_PER_TASK = 32  # enough work per task that scheduling costs little beside it
FAILURES_SHOWN = 10  # files listed per reason; the rest are counted


def bmp_files(source):
    """Every file under source whose name ends in .bmp, in any case, sorted."""
    found = []
    for folder, _, names in os.walk(source):
        found += [pathlib.Path(folder, name) for name in names if name.lower().endswith(".bmp")]
    return sorted(found)


def gif_path(bmp, source, into):
    """Where bmp's GIF goes: beside it, or at the same place under into."""
    place = bmp if into is None else pathlib.Path(into, bmp.relative_to(source))
    return place.with_suffix(".gif")


def convert_one(job, options):
    """Runs on a worker: (bmp, gif) converted; None, or why it failed."""
    bmp, gif = job
    try:
        gif.parent.mkdir(parents=True, exist_ok=True)
        zellib.convert_file(bmp, gif, **options)
    except zellib.Error as error:
        return f"{error.name}: {error}"
    except OSError as error:
        return f"{type(error).__name__}: {error.strerror or error}"
    return None


def convert_tree(source, into, options, client):
    """Converts every BMP file under source; gives the count and the
    failures as {reason: [bmp, ...]}."""
    jobs = [(bmp, gif_path(bmp, source, into)) for bmp in bmp_files(source)]
    if not jobs:
        return 0, {}
    bag = dask.bag.from_sequence(jobs, partition_size=FILES_PER_TASK)
    reasons = client.compute(bag.map(convert_one, options)).result()
    failures = collections.defaultdict(list)
    for (bmp, _), reason in zip(jobs, reasons):
        if reason is not None:
            failures[reason].append(bmp)
    return len(jobs), dict(failures)


def report(count, failures, seconds):
    failed = sum(len(files) for files in failures.values())
    rate = count / seconds if seconds > 0 else 0
    print(f"converted {count - failed} of {count} BMP files in {seconds:.1f} s ({rate:.0f} files/s)")
    for reason, files in sorted(failures.items(), key=lambda item: -len(item[1])):
        print(f"{len(files)} failed: {reason}")
        for bmp in files[:FAILURES_SHOWN]:
            print(f"    {bmp}")
        if len(files) > FAILURES_SHOWN:
            print(f"    ... and {len(files) - FAILURES_SHOWN} more")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("source", type=pathlib.Path, help="the folder tree of BMP files")
    parser.add_argument("--into", type=pathlib.Path, help="write the GIFs into this tree")
    parser.add_argument("--workers", type=int, default=os.cpu_count(),
                        help="worker processes of the local cluster")
    parser.add_argument("--scheduler", help="address of a running Dask scheduler to use instead")
    parser.add_argument("--colors", type=int, default=256)
    parser.add_argument("--no-dither", dest="dither", action="store_false")
    parser.add_argument("--interlace", action="store_true")
    args = parser.parse_args()
    if not args.source.is_dir():
        parser.error(f"{args.source} is not a folder")
    options = {"colors": args.colors, "dither": args.dither, "interlace": args.interlace}
    # Absolute paths: the workers may not share this process's working folder.
    source = args.source.resolve()
    into = args.into.resolve() if args.into else None

    with contextlib.ExitStack() as stack:
        if args.scheduler:
            cluster = args.scheduler
        else:
            # One thread per process: a worker that crashes takes no other conversion with it.
            cluster = stack.enter_context(distributed.LocalCluster(
                n_workers=args.workers, threads_per_worker=1, processes=True,
                dashboard_address=None))
        client = stack.enter_context(distributed.Client(cluster))
        start = time.perf_counter()
        count, failures = convert_tree(source, into, options, client)
        report(count, failures, time.perf_counter() - start)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
