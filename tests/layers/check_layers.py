#!/usr/bin/env python3
"""Fails when a source file under src/ includes a header of a layer above its own.

Usage: check_layers.py <src dir>. Each file belongs to the layer of the folder it lies in (LAYERS
lists folders only, bottom first); a file may include its own layer and those below it, and system
or library headers (<...>). A file in no listed folder is reported. A quoted include names a file under src/ (or beside the including file); one that is
neither is reported too, so a header cannot slip past the table unseen.
"""
import pathlib
import re
import sys

# Bottom first: (layer, its folder under src/). A file belongs to the folder it lies in.
LAYERS = [
    ("json", "json/"),            # the JSON reader and writer: nothing of ours below it
    ("shell", "shell/"),          # seams (file system, write notices), state, dispatcher, tasks
    ("config", "config/"),        # compiled configuration, permissions, embedded interface, asset scope
    ("host_ops", "host_ops/"),    # checks of what pages send to host operations
    ("vault", "vault/"),          # pages, folders, versions, the vault root
    ("user_files", "user_files/"),  # opening files outside input names, without blocking
    ("order", "order/"),          # order files, listing in order, page lifecycle, trash, set_vault
    ("assets", "assets/"),        # the image store
    ("sync", "sync/"),            # cloud sync, recent writes, the start-up root choice and upkeep
    ("formats", "formats/"),      # Markdown export, text and PowerPoint import
    ("updater", "updater/"),      # the release feed, signature checks and installing an update
    ("startup", "startup/"),      # builds the state and wires sync to it
    ("platform", "platform/"),    # the GTK/WebKit host and the program's entry
]

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def layer_of(relative: str):
    folder = relative.split("/", 1)[0] + "/" if "/" in relative else None
    for rank, (name, own) in enumerate(LAYERS):
        if folder == own:
            return (rank, name)
    return None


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
