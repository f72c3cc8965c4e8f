#!/usr/bin/python3
"""Fails when a header of a higher layer is included from a lower one.

The layers are the folders listed in src/layers.txt, lowest first; a file may include headers of
its own layer and of the layers below. Widget code (a `ui/` folder) may include the widget code
of its own layer and below, while core code never includes widget code. Test, benchmark and fuzz
code may include anything.

Both include forms count: `<app/X.h>` names a header below src/, and `"…"` names one beside the
including file when there is one there (always for a name starting with `./` or `../`), and one
below src/ otherwise, as the compiler looks them up.
"""
import os
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')
LAYER_NAME = re.compile(r"^[a-z][a-z0-9_]*$")
SOURCES = (".h", ".cpp", ".in")


def read_layers(src):
    """The layer names of src/layers.txt, lowest first; '#' lines and blank lines are notes."""
    layers = []
    for number, line in enumerate((src / "layers.txt").read_text(encoding="utf-8").splitlines(), 1):
        name = line.strip()
        if not name or name.startswith("#"):
            continue
        if not LAYER_NAME.match(name) or name in layers:
            raise ValueError(f"src/layers.txt:{number}: not a new layer name: {line!r}")
        layers.append(name)
    return layers


def layer_of(rank, relative):
    """(rank, is_ui) of a path below src/, or None when it is not in a layer."""
    parts = pathlib.PurePosixPath(relative).parts
    if not parts or parts[0] not in rank:
        return None
    return rank[parts[0]], "ui" in parts[1:-1]


def included_path(src, including, quoted, name):
    """The path below src/ that an include names, or None when it names nothing below src/."""
    if quoted:
        beside = os.path.normpath(os.path.join(including.parent, name))
        if name.startswith(("./", "../")) or os.path.isfile(beside):
            relative = os.path.relpath(beside, src)
            return None if relative.startswith("..") else relative
    return os.path.normpath(name)


def main():
    top = pathlib.Path(__file__).resolve().parent.parent
    src = top / "src"
    try:
        layers = read_layers(src)
    except (OSError, ValueError) as error:
        print(f"check-layers: {error}", file=sys.stderr)
        return 1
    rank = {name: index for index, name in enumerate(layers)}
    faults = [f"src/{folder.name}: a folder that src/layers.txt does not list"
              for folder in sorted(src.iterdir()) if folder.is_dir() and folder.name not in rank]
    for path in sorted(src.rglob("*")):
        if path.suffix not in SOURCES or not path.is_file():
            continue
        own = layer_of(rank, path.relative_to(src).as_posix())
        if own is None:
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            quoted = match.group(1) is not None
            name = match.group(1) if quoted else match.group(2)
            relative = included_path(src, path, quoted, name)
            target = layer_of(rank, relative) if relative else None
            if target is None:
                continue
            if target[0] > own[0] or (target[1] and not own[1]):
                faults.append(f"{path.relative_to(top)}:{number}: includes {name}")
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"check-layers: {len(faults)} fault(s) (order: {' < '.join(layers)}; "
              "ui code above core code)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
