#!/usr/bin/env bash
# The project's one test command: installs what is missing, then configures, builds and runs
# every test in the three builds (x86-64, x86-64 with ASan and UBSan, x86). Stops at the
# first failure with a non-zero exit.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

presets=("$@")
if [ ${#presets[@]} -eq 0 ]; then
  presets=(x86-64 x86-64-asan x86)
fi

for preset in "${presets[@]}"; do
  echo "=== ${preset}: configure"
  cmake --preset "${preset}" >/dev/null
  echo "=== ${preset}: build"
  cmake --build --preset "${preset}"
  echo "=== ${preset}: test"
  ctest --preset "${preset}"
done

if [ -x scripts/fuzz-regression.sh ] && [ $# -eq 0 ]; then
  bash scripts/fuzz-regression.sh
fi
