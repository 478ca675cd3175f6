#!/usr/bin/env bash
# The benchmark against the peers, in one run: installs the peers, builds our
# programs, generates the statements and measures everything on them.
#
#   bash bench/run.sh [SIZE_MB...]     (default: 1 10 50)
#
# Everything it makes stays under build/bench/: the statements (data/), the
# npm peers (node/), a Wine prefix of its own (wineprefix/) and the results
# (results.md). BENCH_REPEATS, BENCH_SLOW and BENCH_TIMEOUT tune the runs
# (see bench/measure.py). It is not a test: nothing here passes or fails on
# its figures; it prints them.
set -euo pipefail
# Wine names files in the locale's character set; C.UTF-8 is always there.
export LC_ALL=C.UTF-8
cd "$(dirname "$0")/.."
repo=$PWD
bench=$repo/build/bench
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1 10 50)

# The compilers, Wine and CMake.
bash tools/setup.sh

# The peers from Debian, and the tools that time them.
packages=(opensp ofx python3-ofxparse libfinance-qif-perl nodejs time coreutils diffutils)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ! command -v npm >/dev/null; then missing+=(npm); fi
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The peers from npm, into a directory of the benchmark's own.
mkdir -p "$bench/node"
if [ ! -f "$bench/node/node_modules/ofx-js/package.json" ] || [ ! -f "$bench/node/node_modules/node-ofx-parser/package.json" ]; then
  npm install --prefix "$bench/node" --no-audit --no-fund --no-save ofx-js@1.1.1 node-ofx-parser@0.5.1
fi

# Our programs: the native command and the write trace, the DLL with its host
# and the same-writes floor.
cmake --preset linux >/dev/null
cmake --build --preset linux --target tvparse_cli tvbench_trace
cmake --preset mingw32 >/dev/null
cmake --build --preset mingw32 --target tvparse tvconvert tvbench_replay

# A Wine prefix that belongs to the benchmark alone, with its server kept
# running for the whole run, so that no measurement pays for starting it and
# no test run of the build trees shares it.
export WINEPREFIX=$bench/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -u >/dev/null 2>&1
  wineserver -w
fi
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
wine cmd /c exit >/dev/null 2>&1 || true

/usr/bin/python3 bench/gen_statements.py "$bench/data" "${sizes[@]}"
/usr/bin/python3 bench/measure.py "$bench" "$repo"
echo "results written to $bench/results.md"
