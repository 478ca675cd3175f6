#!/usr/bin/env bash
# What our Windows programs cost under Wine, for both architectures:
#  - tallyvine.exe: a normal start against starting the main program
#    directly (manifests of 10 and 200 files), and a whole update handoff
#    against the same process starts made directly;
#  - the setup: a silent install, the update package run directly and
#    through the handoff, a normal start and an uninstall.
#   bash bench/windows.sh [ROUNDS]        (default 15; as root)
# Each architecture runs in a Wine prefix of its own, made anew under
# build/bench/. Prints two tables per architecture; it is not a test.
set -euo pipefail
# Wine names files in the locale's character set; C.UTF-8 is always there.
export LC_ALL=C.UTF-8
cd "$(dirname "$0")/.."
rounds=${1:-15}
bash tools/setup.sh >/dev/null
for preset in mingw32 mingw64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target tvbench_launch tvbench_setup >/dev/null
done
version=$(sed -n 's/^project(Tallyvine VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
for preset in mingw32 mingw64; do
  arch=$([ "$preset" = mingw32 ] && echo i686 || echo x86_64)
  export WINEPREFIX=$PWD/build/bench/$preset-prefix
  sh tools/fresh_prefix.sh "$WINEPREFIX"
  echo "## tallyvine.exe, $arch ($(wine --version))"
  xvfb-run -a -s "-screen 0 1280x1024x24" wine "build/$preset/bin/tvbench_launch.exe" "$rounds" | tr -d '\r'
  echo
  packages=$PWD/build/$preset/setup
  echo "## setup and update, $arch"
  xvfb-run -a -s "-screen 0 1280x1024x24" wine "build/$preset/bin/tvbench_setup.exe" \
    "$(winepath -w "$packages/tallyvine-setup-$version-$arch.exe")" \
    "$(winepath -w "$packages/tallyvine-update-$version-$arch.exe")" "$rounds" | tr -d '\r'
  wineserver -k 2>/dev/null || true
  echo
done
