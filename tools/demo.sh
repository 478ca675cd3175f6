#!/usr/bin/env bash
# The main job: installs what is missing, builds tvparse.dll and tvconvert.exe
# for i686, and converts the statements in samples/ with the real DLL under
# Wine. The XML goes to build/demo/.
set -euo pipefail
# Wine names files in the locale's character set: without a UTF-8 locale (a
# fresh minimal system has none) it cannot create a file named outside ASCII.
# C.UTF-8 is built into the C library, so it is there on every machine.
export LC_ALL=C.UTF-8
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --preset mingw32 >/dev/null
cmake --build --preset mingw32 --target tvparse tvconvert
out=build/demo
mkdir -p "$out"
run=build/mingw32/wine-run
for input in samples/*.ofx samples/*.qif; do
  name=$(basename "$input")
  kind=${name##*.}
  xml="$out/${name%.*}.xml"
  printf '%s -> %s: ' "$input" "$xml"
  "$run" build/mingw32/bin/tvconvert.exe "$kind" "$input" "$xml"
done
echo "The XML is in $(cd "$out" && pwd)"
