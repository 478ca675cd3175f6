#!/usr/bin/env bash
# The main job: installs what is missing, builds tvparse.dll and tvconvert.exe
# for i686, and converts the statements in samples/ with the real DLL under
# Wine. The XML goes to build/demo/.
set -euo pipefail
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
