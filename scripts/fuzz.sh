#!/usr/bin/env bash
# Fuzzes one reader for a while, by hand:
#   scripts/fuzz.sh <json|message_pack|yaml|team_builder> <seconds>
# New inputs go to build/fuzz/work/<reader>/ (the seed corpus in fuzz/corpus/<reader>/ is only
# read); a crashing input is written to build/fuzz/artifacts/<reader>/ and should become a
# seed once fixed.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -ne 2 ]; then
  echo "usage: $0 <reader> <seconds>   (readers: $(ls fuzz/corpus | tr '\n' ' '))" >&2
  exit 2
fi
reader=$1
seconds=$2
target="build/fuzz/fuzz/${reader}_fuzzer"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j8 >/dev/null

work="build/fuzz/work/${reader}"
artifacts="build/fuzz/artifacts/${reader}/"
mkdir -p "${work}" "${artifacts}"
options=(-max_total_time="${seconds}" -timeout=10 -rss_limit_mb=2048 -max_len=65536
         -print_final_stats=1 -artifact_prefix="${artifacts}")
if [ -f "fuzz/dict/${reader}.dict" ]; then
  options+=(-dict="fuzz/dict/${reader}.dict")
fi
# A target's own flags, one a line ('#' starts a comment): fuzz/options/<reader>.options.
if [ -f "fuzz/options/${reader}.options" ]; then
  while IFS= read -r flag; do
    case "${flag}" in ''|'#'*) ;; *) options+=("${flag}") ;; esac
  done <"fuzz/options/${reader}.options"
fi
exec "${target}" "${options[@]}" "${work}" "fuzz/corpus/${reader}"
