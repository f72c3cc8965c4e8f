#!/usr/bin/python3
"""vemorin-cluster-bench: what identifying on a local Dask cluster costs against one vemorin-cli.

    vemorin-cluster-bench [--files N] [--runs N] [--workers N] [--engines N] [FOLDER...]

Times, in turn, `vemorin-cli -j W*E` and `vemorin-cluster --local W -j E` (W workers of E
engines, 3 and 5 by default) over the same list of real files (--files, 20,000 by default: the
regular files of the FOLDERs in a sorted walk, by default /usr/share/doc,
/usr/lib/x86_64-linux-gnu, /usr/share and /usr/lib), checks that both wrote the same bytes, and
prints the medians of --runs runs (5) and the cluster's overhead: the median of the ratios of
the runs taken in turn. The start-up of each on one file (the same number of runs) is printed too,
and the overhead without it, which is what a larger collection approaches.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.realpath(sys.argv[0]))
CLI = os.path.join(HERE, "vemorin-cli")
CLUSTER = os.path.join(HERE, "vemorin-cluster")
DEFAULT_FOLDERS = ["/usr/share/doc", "/usr/lib/x86_64-linux-gnu", "/usr/share", "/usr/lib"]


def real_files(folders, count):
    """Up to count readable regular files (no links), each once, in a sorted walk."""
    found, seen = [], set()
    for top in folders:
        for folder, dirs, files in os.walk(top):
            dirs.sort()
            for name in sorted(files):
                path = os.path.join(folder, name)
                if path in seen or os.path.islink(path) or not os.path.isfile(path) or not os.access(path, os.R_OK):
                    continue
                seen.add(path)
                found.append(path)
                if len(found) == count:
                    return found
    return found


def timed(arguments, output):
    with open(output, "wb") as out:
        start = time.monotonic()
        done = subprocess.run(arguments, stdout=out, stderr=subprocess.PIPE)
        elapsed = time.monotonic() - start
    if done.returncode not in (0, 1):
        sys.exit(f"{arguments[0]} ended with {done.returncode}: {done.stderr.decode(errors='replace')}")
    return elapsed


def load():
    return " ".join(f"{n:.2f}" for n in os.getloadavg())


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--files", type=int, default=20000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--workers", type=int, default=3)
    parser.add_argument("--engines", type=int, default=5)
    parser.add_argument("folders", nargs="*", default=DEFAULT_FOLDERS)
    options = parser.parse_args()
    try:
        import distributed  # noqa: F401
    except ImportError:
        sys.exit("vemorin-cluster-bench needs python3-distributed")
    print(f"load average at the start: {load()}")
    files = real_files(options.folders, options.files)
    megabytes = sum(os.path.getsize(f) for f in files) / (1 << 20)
    engines = options.workers * options.engines
    with tempfile.TemporaryDirectory(prefix="vemorin-cluster-bench-") as work:
        listing = os.path.join(work, "list")
        with open(listing, "wb") as out:
            out.write(b"".join(os.fsencode(f) + b"\0" for f in files))
        one = ["-T", listing, "-0"]
        cli = [CLI, "-j", str(engines), *one]
        cluster = [CLUSTER, "--local", str(options.workers), "-j", str(options.engines), *one]
        first, second = os.path.join(work, "cli.out"), os.path.join(work, "cluster.out")
        cli_times, cluster_times = [], []
        for _ in range(options.runs):
            cli_times.append(timed(cli, first))
            cluster_times.append(timed(cluster, second))
        with open(first, "rb") as a, open(second, "rb") as b:
            same = a.read() == b.read()
        probe = [files[0]]
        cli_start, cluster_start = [], []
        for _ in range(options.runs):
            cli_start.append(timed([CLI, "-j", str(engines), *probe], first))
            cluster_start.append(timed([CLUSTER, "--local", str(options.workers), "-j", str(options.engines), *probe],
                                       second))
    median = statistics.median
    ratio = median(b / a for a, b in zip(cli_times, cluster_times))
    steady = (median(cluster_times) - median(cluster_start)) / max(median(cli_times) - median(cli_start), 1e-9)
    print(f"{len(files):,} files, {megabytes:,.0f} MiB, median of {options.runs} runs each, in turn")
    print(f"  vemorin-cli -j {engines}: {median(cli_times):.2f} s ({len(files) / median(cli_times):,.0f} files/s)")
    print(f"  vemorin-cluster --local {options.workers} -j {options.engines}: {median(cluster_times):.2f} s "
          f"({len(files) / median(cluster_times):,.0f} files/s)")
    print(f"  same output: {'yes' if same else 'NO'}")
    print(f"  cluster overhead: {ratio:.2f}x (goal: at most 1.15x)")
    print(f"  start-up on one file: vemorin-cli {median(cli_start):.2f} s, vemorin-cluster {median(cluster_start):.2f} s")
    print(f"  cluster overhead without the start-ups: {steady:.2f}x")
    print(f"load average at the end: {load()}")
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
