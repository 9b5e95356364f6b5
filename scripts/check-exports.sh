#!/usr/bin/env bash
# Checks the plugin's shared library as a host sees it: it exports the entry function and
# nothing else, and does not depend on the shared C++ runtime.
set -euo pipefail
library="$1"

exported=$(nm -D --defined-only "$library" | awk '{print $NF}' | sort -u)
unexpected=$(printf '%s\n' "$exported" | grep -v -x -e 'load_vek_lobby_team_builder' -e '' || true)
if [ -n "$unexpected" ]; then
  echo "unexpected exported symbols:"
  printf '%s\n' "$unexpected"
  exit 1
fi

if readelf -d "$library" | grep -E 'NEEDED.*(libstdc\+\+|libgcc_s)'; then
  echo "the library depends on the shared C++ runtime"
  exit 1
fi
if [ "$exported" != "load_vek_lobby_team_builder" ]; then
  echo "the library does not export load_vek_lobby_team_builder"
  exit 1
fi
echo "exports: ${exported}"
