#!/usr/bin/env bash
# Runs the fuzz targets for longer than the test suite does, all at once:
#   bash tools/fuzz.sh [SECONDS]      (default 3600 each)
# What they find lands in build/fuzz/ as crash-*, leak-* or timeout-* files;
# each becomes a regression case in the ordinary tests before it is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-3600}
bash tools/setup.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
cd build/fuzz
seeds=(../../fuzz/seeds ../../samples)
# The shared sample folder the build was configured with, when it is there.
shared=$(sed -n 's/^TV_SHARED_SAMPLES_DIR:PATH=//p' CMakeCache.txt)
[ -n "$shared" ] && [ -d "$shared" ] && seeds+=("$shared/ofx" "$shared/qif")
pids=()
for target in fuzz_ofx fuzz_ofx_forms fuzz_qif; do
  mkdir -p "corpus/$target"
  "bin/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 "corpus/$target" "${seeds[@]}" \
    >"$target.log" 2>&1 &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
tail -n 3 fuzz_*.log
exit $status
