#!/usr/bin/env python3
"""Fails when a header of a higher layer is included from a lower one.

The layers, lowest first; a file may include headers of its own layer and of the layers below.
Widget code (a `ui/` folder) may include the widget code of its own layer and below, while core
code never includes widget code. Test, benchmark and fuzz code may include anything.
"""
import pathlib
import re
import sys

LAYERS = ["platform", "support", "fs", "settings", "results", "engine", "database", "app", "cli"]
RANK = {name: index for index, name in enumerate(LAYERS)}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer_of(relative):
    """(rank, is_ui) of a path below src/, or None when it is not in a layer."""
    parts = pathlib.PurePosixPath(relative).parts
    if not parts or parts[0] not in RANK:
        return None
    return RANK[parts[0]], "ui" in parts[1:-1]


def main():
    top = pathlib.Path(__file__).resolve().parent.parent
    src = top / "src"
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp", ".in"):
            continue
        own = layer_of(path.relative_to(src).as_posix())
        if own is None:
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = layer_of(match.group(1))
            if target is None:
                continue
            if target[0] > own[0] or (target[1] and not own[1]):
                faults.append(f"{path.relative_to(top)}:{number}: includes {match.group(1)}")
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"check-layers: {len(faults)} include(s) reach a higher layer "
              f"(order: {' < '.join(LAYERS)})", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
