#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds both Windows
# architectures and the native core, and runs every test of the three build
# trees in one CTest run under a virtual X display, so that message boxes are
# real windows and there is a single summary at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
for preset in native mingw32 mingw64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done
printf 'subdirs("native" "mingw32" "mingw64")\n' > build/CTestTestfile.cmake
exec xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --test-dir build --output-on-failure -j "$(nproc)" "$@"
