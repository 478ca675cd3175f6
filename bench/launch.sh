#!/usr/bin/env bash
# What tallyvine.exe costs under Wine, for both architectures: a normal start
# against starting tvcore.exe directly (manifests of 10 and 200 files), and
# a whole update handoff against the same process starts made directly.
#   bash bench/launch.sh [ROUNDS]        (default 15; as root)
# Each architecture runs in a Wine prefix of its own, made anew under
# build/bench/.
# Prints one table per architecture; it is not a test.
set -euo pipefail
# Wine names files in the locale's character set; C.UTF-8 is always there.
export LC_ALL=C.UTF-8
cd "$(dirname "$0")/.."
rounds=${1:-15}
bash tools/setup.sh >/dev/null
for preset in mingw32 mingw64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target tvbench_launch >/dev/null
done
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
for preset in mingw32 mingw64; do
  export WINEPREFIX=$PWD/build/bench/launch-$preset-prefix
  sh tools/fresh_prefix.sh "$WINEPREFIX"
  echo "## tallyvine.exe, $preset ($(wine --version))"
  xvfb-run -a -s "-screen 0 1280x1024x24" wine "build/$preset/bin/tvbench_launch.exe" "$rounds" | tr -d '\r'
  wineserver -k 2>/dev/null || true
  echo
done
