#!/usr/bin/env bash
# Deterministic regression run of the fuzz targets: configures and builds the fuzz preset,
# then runs every target once over each input of its seed corpus (fuzz/corpus/<reader>/), with
# no mutation and no time-based fuzzing. Exits non-zero when any input crashes, leaks, times
# out or runs out of memory.
set -euo pipefail
cd "$(dirname "$0")/.."

echo "=== fuzz: configure"
cmake --preset fuzz >/dev/null
echo "=== fuzz: build"
cmake --build --preset fuzz -j8

status=0
for corpus in fuzz/corpus/*/; do
  reader=$(basename "${corpus}")
  target="build/fuzz/fuzz/${reader}_fuzzer"
  if [ ! -x "${target}" ]; then
    echo "no fuzz target for the corpus ${corpus}" >&2
    status=1
    continue
  fi
  count=$(find "${corpus}" -type f | wc -l)
  echo "=== fuzz: ${reader}_fuzzer over ${count} seeds"
  # Files given one by one are each run once (libFuzzer's replay mode).
  if ! find "${corpus}" -type f -print0 | sort -z |
      xargs -0 -r "${target}" -timeout=10 -rss_limit_mb=2048 >"build/fuzz/${reader}-regression.log" 2>&1; then
    echo "FAILED: ${reader}_fuzzer (see build/fuzz/${reader}-regression.log)" >&2
    tail -n 40 "build/fuzz/${reader}-regression.log" >&2
    status=1
  fi
done
exit "${status}"
