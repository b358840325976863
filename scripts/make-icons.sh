#!/usr/bin/env bash
# Renders the program's icons from icons/velmor-icon.svg (ImageMagick): the PNGs, the macOS
# icon set and the Windows icon file under icons/. The results are kept in the tree; run this
# only after changing the drawing.
set -euo pipefail
cd "$(dirname "$0")/../icons"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
render() { convert -background none -density $(( $1 * 3 )) velmor-icon.svg -resize "$1x$1" PNG32:"$2"; }
for size in 16 32 48 128 256 512 1024; do render "$size" "$work/$size.png"; done
cp "$work/32.png" 32x32.png
cp "$work/128.png" 128x128.png
cp "$work/256.png" 128x128@2x.png
convert "$work/16.png" "$work/32.png" "$work/48.png" "$work/256.png" icon.ico
# An .icns file is a list of typed chunks; these types hold PNG data as it is.
python3 - "$work" <<'PY'
import struct, sys
work = sys.argv[1]
chunks = b""
for kind, size in (("ic07", 128), ("ic08", 256), ("ic09", 512), ("ic10", 1024)):
    data = open(f"{work}/{size}.png", "rb").read()
    chunks += kind.encode() + struct.pack(">I", len(data) + 8) + data
open("icon.icns", "wb").write(b"icns" + struct.pack(">I", len(chunks) + 8) + chunks)
PY
