#!/usr/bin/env python3
"""Fails when a source file under src/ includes a header of a layer above its own.

Usage: check_layers.py <src dir>. Each file belongs to the layer of its longest matching prefix
in LAYERS; a file may include its own layer and those below it, and system or library headers
(<...>). A quoted include names a file under src/ (or beside the including file); one that is
neither is reported too, so a header cannot slip past the table unseen.
"""
import pathlib
import re
import sys

# Bottom first: (layer, path prefixes under src/).
LAYERS = [
    ("json", ["json/"]),              # the JSON reader and writer: nothing of ours below it
    ("shell", ["shell/"]),            # seams (file system, write notices), state, dispatcher, tasks
    ("config", ["config/"]),          # compiled configuration, permissions, embedded interface, asset scope
    ("host_ops", ["shell/host_ops/"]),  # checks of what pages send to host operations
    ("vault", ["vault/"]),            # pages, folders, versions, the vault root
    ("user_files", ["shell/user_files."]),  # opening files outside input names (vault's file wrappers)
    ("order", ["order/"]),            # order files, listing in order, page lifecycle, trash, set_vault
    ("assets", ["assets/"]),          # the image store
    ("sync", ["sync/"]),              # cloud sync, recent writes, the start-up root choice and upkeep
    ("formats", ["formats/"]),        # Markdown export, text and PowerPoint import
    ("updater", ["updater/"]),        # the release feed, signature checks and installing an update
    ("startup", ["shell/setup."]),    # builds the state and wires sync to it
    ("platform", ["platform/", "main.cpp"]),  # the GTK/WebKit host
]

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def layer_of(relative: str):
    best = None
    for rank, (name, prefixes) in enumerate(LAYERS):
        for prefix in prefixes:
            if relative.startswith(prefix) and (best is None or len(prefix) > best[2]):
                best = (rank, name, len(prefix))
    return best


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    src = pathlib.Path(sys.argv[1]).resolve()
    problems = []
    files = sorted(p for p in src.rglob("*") if p.suffix in (".h", ".hpp", ".cpp", ".cc") and p.is_file())
    for path in files:
        relative = path.relative_to(src).as_posix()
        own = layer_of(relative)
        if own is None:
            problems.append(f"{relative}: in no layer of the table")
            continue
        for included in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
            if (src / included).is_file():
                target = included
            elif (path.parent / included).is_file():
                target = (path.parent / included).resolve().relative_to(src).as_posix()
            else:
                problems.append(f"{relative}: includes \"{included}\", which is no file of the tree")
                continue
            theirs = layer_of(target)
            if theirs is None:
                problems.append(f"{relative}: includes {target}, in no layer of the table")
            elif theirs[0] > own[0]:
                problems.append(f"{relative} ({own[1]}) includes {target} ({theirs[1]}), a layer above it")
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) against the layers, bottom first: "
              + " < ".join(name for name, _ in LAYERS))
        return 1
    print(f"{len(files)} files keep to the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
