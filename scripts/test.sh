#!/usr/bin/env bash
# The project's one test command: installs what is missing, then configures, builds and runs
# every test in the three builds (x86-64, x86-64 with ASan and UBSan, x86). Stops at the
# first failure with a non-zero exit. Its own lines go to standard error, the tools' output to
# standard output.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

presets=("$@")
if [ ${#presets[@]} -eq 0 ]; then
  presets=(x86-64 x86-64-asan x86)
fi

for preset in "${presets[@]}"; do
  echo "=== ${preset}: configure" >&2
  cmake --preset "${preset}" >/dev/null
  echo "=== ${preset}: build" >&2
  cmake --build --preset "${preset}"
  echo "=== ${preset}: test" >&2
  ctest --preset "${preset}"
done

if [ -x scripts/fuzz-regression.sh ] && [ $# -eq 0 ]; then
  bash scripts/fuzz-regression.sh
fi
