#!/usr/bin/python3
"""vemorin-cluster against vemorin-cli on a tree of a few thousand real files, on a Dask cluster
of a scheduler and three workers started here as separate processes on 127.0.0.1: the same
bytes, the same exit status, also when a worker is killed while it identifies a batch; a batch
that fails on every try becomes message rows for its paths.

    cluster_test.py BIN-DIR SOURCE-DIR [SCALE]

SCALE (default 1) divides the number of files copied into the tree: a build with sanitizers
runs every vemorin-cli several times slower.

Exits with 77 (a skip) without Debian's python3-distributed. Run as root, it drops to the
user nobody first, so that a folder without permissions is one it cannot read.
"""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

try:
    import distributed  # noqa: F401
except ImportError:
    print("skipped: python3-distributed is not installed")
    sys.exit(77)

BIN = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else None
SOURCE = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else None
SCALE_GIVEN = len(sys.argv) > 3 and sys.argv[3].isdigit()
SCALE = int(sys.argv[3]) if SCALE_GIVEN else 1
CLI = os.path.join(BIN or "", "vemorin-cli")
CLUSTER = os.path.join(BIN or "", "vemorin-cluster")
NOBODY = 65534
STARTED = []  # every process started here, ended at exit


def drop_privileges():
    """Permissions do not bind the superuser: the unreadable folder needs another user."""
    if os.geteuid() != 0:
        return True
    try:
        os.setgroups([])
        os.setgid(NOBODY)
        os.setuid(NOBODY)
    except OSError:
        return False
    return True


def copy_files(sources, target, count, largest=4 << 20):
    """Up to count readable regular files from the folders, in a sorted walk, flat in target."""
    os.makedirs(target, exist_ok=True)
    copied = 0
    for top in sources:
        for folder, dirs, files in os.walk(top):
            dirs.sort()
            for name in sorted(files):
                if copied >= count:
                    return copied
                path = os.path.join(folder, name)
                try:
                    if os.path.islink(path) or not os.path.isfile(path) or os.path.getsize(path) > largest:
                        continue
                    shutil.copyfile(path, os.path.join(target, f"{copied:05d}-{name}"))
                except OSError:
                    continue
                copied += 1
    return copied


def make_tree(root, locked):
    """A few thousand real files: texts, compressed files, images, ELF libraries, archives made
    here, PE images, links of every kind, names that are not UTF-8, and a folder that cannot be
    read."""
    tree = os.path.join(root, "tree")
    copy_files(["/usr/share/doc"], os.path.join(tree, "docs"), 1500 // SCALE)
    copy_files(["/usr/share/icons", "/usr/share/pixmaps"], os.path.join(tree, "images"), 400 // SCALE)
    copy_files(["/usr/share/mime", "/usr/share/misc"], os.path.join(tree, "data"), 300 // SCALE)
    copy_files(["/usr/lib/x86_64-linux-gnu"], os.path.join(tree, "lib", "deep", "er"), 300 // SCALE)
    pe = os.path.join(tree, "pe")
    os.makedirs(pe)
    corpus = os.path.join(SOURCE, "fuzz", "corpus", "pe_fuzz")
    for copy in range(3):
        for name in sorted(os.listdir(corpus)):
            shutil.copyfile(os.path.join(corpus, name), os.path.join(pe, f"{copy}-{name}"))
    shutil.copyfile(os.path.join(corpus, "named.exe"), os.path.join(pe, "misnamed.txt"))
    archives = os.path.join(tree, "archives")
    os.makedirs(archives)
    docs = os.path.join(tree, "docs")
    some = sorted(os.listdir(docs))[:40]
    subprocess.run(["zip", "-q", "-X", os.path.join(archives, "docs.zip"), *some], cwd=docs, check=True)
    subprocess.run(["tar", "-czf", os.path.join(archives, "docs.tar.gz"), *some[:20]], cwd=docs, check=True)
    subprocess.run(["tar", "-cf", os.path.join(archives, "pe.tar"), "."], cwd=pe, check=True)
    with open(os.path.join(archives, "words.gz"), "wb") as out:
        subprocess.run(["gzip", "-9n"], input=b"plain words\n" * 100, stdout=out, check=True)
    odd = os.path.join(tree, "odd")
    os.makedirs(odd)
    for name in (b"caf\xe9.txt", b"new\nline.txt", b"tab\tand \\ backslash", b"-dash.txt", b"poison-pill.txt"):
        with open(os.path.join(os.fsencode(odd), name), "wb") as out:
            out.write(b"text in an odd name\n")
    os.makedirs(os.path.join(tree, "empty"))
    links = os.path.join(tree, "links")
    os.makedirs(links)
    os.symlink("../docs/" + some[0], os.path.join(links, "to-file"))
    os.symlink("../images", os.path.join(links, "to-folder"))
    os.symlink("nowhere", os.path.join(links, "dangling"))
    os.symlink("loop-b", os.path.join(links, "loop-a"))
    os.symlink("loop-a", os.path.join(links, "loop-b"))
    os.symlink("..", os.path.join(links, "up"))
    os.symlink("/usr/share/doc", os.path.join(links, "out"))
    if locked:
        folder = os.path.join(tree, "locked")
        os.makedirs(os.path.join(folder, "inner"))
        with open(os.path.join(folder, "secret.txt"), "w") as out:
            out.write("hidden\n")
        os.chmod(folder, 0)
    return tree


def start(arguments, **extra):
    process = subprocess.Popen(arguments, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, **extra)
    STARTED.append(process)
    return process


def child_names():
    """The command names of every process's children, by the parent's process id."""
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as stat:
                text = stat.read()
        except OSError:
            continue
        name = text[text.index(b"(") + 1:text.rindex(b")")]
        parent = int(text[text.rindex(b")") + 2:].split()[1])
        found.setdefault(parent, set()).add(name.decode("utf-8", "replace"))
    return found


class ClusterFixture:
    """A scheduler and three workers, each a process of its own, the workers in another folder
    than the client's, so that every path travels as the client gives it."""

    def __init__(self, work):
        self.work = work
        info = os.path.join(work, "scheduler.json")
        self.scheduler = start([sys.executable, "-m", "distributed.cli.dask_scheduler", "--host", "127.0.0.1",
                                "--port", "0", "--no-dashboard", "--scheduler-file", info])
        deadline = time.monotonic() + 120
        while not os.path.exists(info) and time.monotonic() < deadline:
            time.sleep(0.1)
        with open(info) as text:
            self.address = json.load(text)["address"]
        self.workers = [
            start([sys.executable, "-m", "distributed.cli.dask_worker", self.address, "--nthreads", "1", "--no-nanny",
                   "--no-dashboard", "--host", "127.0.0.1", "--local-directory", os.path.join(work, f"worker{n}")],
                  cwd="/")
            for n in range(3)
        ]
        with distributed.Client(self.address, timeout=120) as client:
            client.wait_for_workers(3, timeout=120)

    def live_workers(self):
        return [w for w in self.workers if w.poll() is None]


class ClusterTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="vemorin-cluster-test-")
        os.chmod(cls.work, 0o755)
        os.environ["HOME"] = cls.work
        os.environ["XDG_CACHE_HOME"] = os.path.join(cls.work, "cache")
        os.environ["DASK_TEMPORARY_DIRECTORY"] = cls.work
        cls.locked = os.geteuid() != 0
        make_tree(cls.work, cls.locked)
        cls.cluster = ClusterFixture(cls.work)

    @classmethod
    def tearDownClass(cls):
        locked = os.path.join(cls.work, "tree", "locked")
        if os.path.isdir(locked):
            os.chmod(locked, 0o700)
        shutil.rmtree(cls.work, ignore_errors=True)

    def run_program(self, arguments, stdin=None):
        done = subprocess.run(arguments, cwd=self.work, input=stdin, capture_output=True, timeout=600)
        return done.returncode, done.stdout, done.stderr

    def cluster_run(self, options, *more):
        return [CLUSTER, "--scheduler", self.cluster.address, "--batch-files", "37", "--batch-megabytes", "4",
                *more, *options]

    def reference(self, options):
        return self.run_program([CLI, "-j", "4", *options])

    def test_1_same_bytes_as_vemorin_cli(self):
        listing = os.path.join(self.work, "list")
        with open(listing, "wb") as out:
            out.write(b"tree/docs\0tree/odd/caf\xe9.txt\0tree/missing-file\0tree/links\0tree/pe/named.exe\0")
        cases = {
            "default output": ["-p", "-z", "tree"],
            "jsonl": ["-f", "jsonl", "-a", "-z", "-p", "tree"],
            "tsv": ["-f", "tsv", "--no-follow", "-x", "*.la;*.html", "tree"],
            "json of a list": ["-f", "json", "-T", listing, "-0", "tree/archives"],
            "json without rows": ["-f", "json", "--mime", "audio/x-no-such", "tree/odd"],
            "tsv of an empty folder": ["-f", "tsv", "tree/empty"],
            "a list that cannot be read to its end": ["-f", "tsv", "-T", listing, "tree/pe"],
            "filtered, messages on standard error": ["--mime", "image/*", "-z", "tree", "tree/nothing-here"],
            "nul-terminated mismatches": ["-0", "--mismatch", "--mime-type", "tree"],
            "one level, brief, with a bundle": ["-Rbi", "tree/odd", "tree/pe"],
        }
        for name, options in cases.items():
            with self.subTest(name):
                expected = self.reference(options)
                got = self.run_program(self.cluster_run(options))
                self.assertGreater(len(expected[1]), 0)
                self.assertEqual(got[1], expected[1])
                self.assertEqual(got[0], expected[0])
                # What the walk said is said by vemorin-cluster; the workers' own lines are
                # vemorin-cli's.
                self.assertEqual(got[2].replace(b"vemorin-cluster: ", b"vemorin-cli: "), expected[2])
        if self.locked:
            self.assertIn(b"cannot read directory `tree/locked' (Permission denied)", self.reference(cases["jsonl"])[1])

    def test_2_a_batch_failing_every_try_gives_message_rows(self):
        # A vemorin-cli that dies on every batch holding the poison file: that batch fails on every
        # try, the others give their rows.
        stand_in = os.path.join(self.work, "failing-cli")
        with open(stand_in, "w") as out:
            out.write(f"""#!/bin/sh
case " $* " in
*" --from-walk "*)
  input=$(mktemp)
  cat >"$input"
  if grep -qa poison-pill "$input"; then rm -f "$input"; kill -9 $$; fi
  exec <"$input"
  rm -f "$input";;
esac
exec {CLI} "$@"
""")
        os.chmod(stand_in, 0o755)
        options = ["-f", "jsonl", "tree"]
        expected = self.reference(options)
        status, out, _ = self.run_program(self.cluster_run(options, "--worker-cli", stand_in, "--retries", "1"))
        self.assertEqual(status, 1)

        def by_path(text):
            grouped = []
            for line in text.splitlines():
                row = json.loads(line)
                key = row.get("path_base64", row["path"])
                if not grouped or grouped[-1][0] != key:
                    grouped.append((key, []))
                grouped[-1][1].append(row)
            return grouped

        want, have = by_path(expected[1]), by_path(out)
        self.assertEqual([k for k, _ in have], [k for k, _ in want])
        failed = [k for (k, rows), (_, wanted) in zip(have, want) if rows != wanted]
        self.assertIn("tree/odd/poison-pill.txt", failed)
        self.assertLessEqual(len(failed), 37)
        for key, rows in have:
            if key in failed:
                self.assertEqual(len(rows), 1)
                self.assertEqual(rows[0]["kind"], "message")
                self.assertRegex(rows[0]["description"],
                                 r"^not identified on the cluster: vemorin-cli was ended by signal 9 on tcp://")

    def test_3_a_worker_killed_mid_batch_loses_no_row(self):
        options = ["-f", "jsonl", "-a", "-z", "-p", "tree"]
        expected = self.reference(options)
        process = subprocess.Popen(self.cluster_run(options, "--batch-files", "10"), cwd=self.work,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        got = []
        reader = threading.Thread(target=lambda: got.append(process.stdout.read()))
        errors = []
        error_reader = threading.Thread(target=lambda: errors.append(process.stderr.read()))
        first = process.stdout.read1(1)  # the first batch is out
        reader.start()
        error_reader.start()
        killed = None
        deadline = time.monotonic() + 120
        while killed is None and process.poll() is None and time.monotonic() < deadline:
            names = child_names()
            for worker in self.cluster.live_workers():
                if "vemorin-cli" in names.get(worker.pid, ()):
                    worker.send_signal(signal.SIGKILL)
                    worker.wait()
                    killed = worker
                    break
            time.sleep(0.005)
        reader.join(600)
        error_reader.join(600)
        process.wait(600)
        process.stdout.close()
        process.stderr.close()
        self.assertIsNotNone(killed, "the run ended before a worker could be killed while it identified a batch")
        self.assertEqual(len(self.cluster.live_workers()), 2)
        self.assertEqual(first + got[0], expected[1])
        self.assertEqual(process.returncode, expected[0])
        self.assertEqual(errors[0], expected[2])


    def test_4_local_cluster(self):
        # Its own scheduler and workers, beside the fixture's (whose scheduler holds Dask's
        # usual ports): the same bytes, and not a word on standard error.
        options = ["-f", "jsonl", "-z", "tree"]
        expected = self.reference(options)
        got = self.run_program([CLUSTER, "--local", "2", "--batch-files", "100", *options])
        self.assertEqual(got, expected)


class UsageTest(unittest.TestCase):
    """Options are read as vemorin-cli reads them; those that are not taken are refused, as
    usage errors, before any cluster is reached."""

    def test_refused_and_bad_options(self):
        cases = {
            "an output file": (["--local", "1", "-o", "out", "x"], "option -o is not taken by vemorin-cluster"),
            "an output file, long": (["--local", "1", "--out=out", "x"], "option --output is not taken"),
            "a list export": (["--local", "1", "-f", "csv", "x"], "format csv is written from the whole list"),
            "an unknown format": (["--local", "1", "-fyaml", "x"], "unknown format yaml"),
            "another database": (["--local", "1", "-m", "magic", "x"], "option -m is not taken"),
            "text checks": (["--local", "1", "--check-text", "x"], "option --check-text is not taken"),
            "standard input": (["--local", "1", "-"], "standard input (-) can not be sent to the workers"),
            "no cluster": (["x"], "name one cluster"),
            "two clusters": (["--local", "1", "--scheduler", "tcp://127.0.0.1:1", "x"], "name one cluster"),
            "no path": (["--local", "1"], "no path given"),
            "no engines": (["--local", "1", "-j", "0", "x"], "bad value 0 for -j"),
            "a missing value": (["--local", "1", "x", "-x"], "option -x needs a value"),
        }
        for name, (arguments, message) in cases.items():
            with self.subTest(name):
                done = subprocess.run([CLUSTER, *arguments], capture_output=True, timeout=60)
                self.assertEqual(done.returncode, 2)
                self.assertIn(message, done.stderr.decode())
                self.assertEqual(done.stdout, b"")

    def test_errors_read_as_vemorin_cli_reads_them(self):
        for name, arguments in {"unknown": ["--bogus"], "ambiguous": ["--no"], "unknown letter": ["-k"],
                                "value to a switch": ["--brief=yes"]}.items():
            with self.subTest(name):
                cli = subprocess.run([CLI, *arguments, "x"], capture_output=True, timeout=60)
                ours = subprocess.run([CLUSTER, "--local", "1", *arguments, "x"], capture_output=True, timeout=60)
                self.assertEqual(cli.returncode, 2)
                self.assertEqual(ours.returncode, 2)
                self.assertEqual(re.sub(b"^vemorin-cluster: ", b"", ours.stderr),
                                 re.sub(b"^vemorin-cli: ", b"", cli.stderr))


def end_started():
    for process in STARTED:
        if process.poll() is None:
            process.kill()
            process.wait()


if __name__ == "__main__":
    if not BIN or not SOURCE:
        sys.exit("usage: cluster_test.py BIN-DIR SOURCE-DIR")
    if not drop_privileges():
        print("could not drop to the user nobody: the unreadable folder is left out")
    try:
        unittest.main(argv=[sys.argv[0], "-v", *sys.argv[4 if SCALE_GIVEN else 3:]])
    finally:
        end_started()
