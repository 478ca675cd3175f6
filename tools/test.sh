#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds both Windows
# architectures, the native core and its fuzz targets, and runs every test of
# the four build trees in one CTest run under a virtual X display, so that message boxes are
# real windows and there is a single summary at the end.
set -euo pipefail
# Wine names files in the locale's character set: without a UTF-8 locale (a
# fresh minimal system has none) it cannot create a file named outside ASCII.
# C.UTF-8 is built into the C library, so it is there on every machine.
export LC_ALL=C.UTF-8
cd "$(dirname "$0")/.."
bash tools/setup.sh
for preset in native fuzz mingw32 mingw64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done
printf 'subdirs("native" "fuzz" "mingw32" "mingw64")\n' > build/CTestTestfile.cmake
exec xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --test-dir build --output-on-failure -j "$(nproc)" "$@"
