#!/usr/bin/env python3
"""What `file -b` says of every member of the archives given, extracted the way a user would:
bsdtar for archives, the format's own decoder for a lone compressed stream (one layer at a time).
Prints "PATH\\0ANSWER\\0" for the archive and each member, members in the order `bsdtar -t`
lists them, named ARCHIVE > MEMBER; folders are left out, as in a folder walk."""

import os
import subprocess
import sys
import tempfile

DECODERS = {
    "application/gzip": (["gzip", "-dc"], [".gz"]),
    "application/x-xz": (["xz", "-dc"], [".xz"]),
    "application/zstd": (["zstd", "-dcq"], [".zst"]),
    "application/x-bzip2": (["bzip2", "-dc"], [".bz2"]),
}


def file_b(path, *options):
    return subprocess.run(["file", "-b", *options, path], check=True, capture_output=True).stdout.rstrip(b"\n")


def listing(path):
    done = subprocess.run(["bsdtar", "-tf", path], capture_output=True)
    if done.returncode != 0:
        return None
    names = done.stdout.split(b"\n")[:-1]
    return names or None


def decompressed_name(name, suffixes):
    last = name.rsplit(b" > ", 1)[-1].rsplit(b"/", 1)[-1]
    for suffix in suffixes:
        if last.endswith(suffix.encode()) and len(last) > len(suffix):
            return last[: -len(suffix)]
    return b"data"


def rows(path, name, out, work):
    out.append((name, file_b(path)))
    members = listing(path)
    if members is None:
        mime = file_b(path, "--mime-type").decode()
        if mime not in DECODERS:
            return
        command, suffixes = DECODERS[mime]
        layer = os.path.join(work, "layer%d" % len(out))
        with open(path, "rb") as source, open(layer, "wb") as target:
            subprocess.run(command, stdin=source, stdout=target, check=True)
        rows(layer, name + b" > " + decompressed_name(name, suffixes), out, work)
        return
    folder = tempfile.mkdtemp(dir=work)
    # An ar archive's symbol table ("/") is listed but not extracted; the rest is.
    subprocess.run(["bsdtar", "-xf", path, "-C", folder], capture_output=True)
    for member in members:
        # Folders, and an ar archive's symbol and name tables ("/", "//"), are no files.
        if member.endswith(b"/"):
            continue
        extracted = os.path.join(folder.encode(), member)
        if os.path.islink(extracted) or not os.path.isfile(extracted):
            # A link's row cannot tell whether its target is among the members (it may come
            # later), so it never says "broken".
            answer = file_b(extracted)
            if answer.startswith(b"broken symbolic link to "):
                answer = answer[len(b"broken "):]
            out.append((name + b" > " + member, answer))
        else:
            rows(extracted, name + b" > " + member, out, work)


def main():
    out = []
    with tempfile.TemporaryDirectory() as work:
        for path in sys.argv[1:]:
            rows(path, path.encode(), out, work)
    for name, answer in out:
        sys.stdout.buffer.write(name + b"\0" + answer + b"\0")


if __name__ == "__main__":
    main()
