#!/usr/bin/env bash
# Compiles the loader program (Debian's haxe, Flash target) and writes its
# DoABC block into ../LoaderProgram.cpp. The build uses the committed
# LoaderProgram.cpp and needs no Haxe compiler; run this only after changing
# Bootcamp.hx.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
haxe -cp "$here" -swf "$work/loader.swf" -swf-version 10 -swf-header 1024:768:20:91A7B2 --dce full Bootcamp
/usr/bin/python3 "$here/extract_doabc.py" "$work/loader.swf" "$here/../LoaderProgram.cpp"
