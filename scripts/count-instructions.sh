#!/usr/bin/env bash
# Instructions per operation of the plugin's code and of its peer, counted by callgrind, for
# the operations the ratio benchmarks time. Each single-operation benchmark runs twice with a
# fixed iteration count (VEK_BENCH_ITERATIONS, see bench/bench_iterations.h), collecting only
# inside the benchmark function; the difference of the two totals over the difference of the
# counts is one operation, with the setup and the first-use costs cancelled out.
#
#   scripts/count-instructions.sh [path/to/vek_bench]    (default build/x86-64/bench/vek_bench)
set -euo pipefail

bench=${1:-build/x86-64/bench/vek_bench}
few=${VEK_COUNT_FEW:-10}
many=${VEK_COUNT_MANY:-60}
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }
[ -x "$bench" ] || { echo "no benchmark program at $bench" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Total instructions inside benchmark $1 when it runs $2 iterations.
total() {
  local out="$work/$1.$2"
  VEK_BENCH_ITERATIONS=$2 valgrind --tool=callgrind --callgrind-out-file="$out" \
    --toggle-collect="*::$1(benchmark::State&)" \
    "$bench" --benchmark_filter="^$1(/|\$)" >"$out.log" 2>&1 ||
    { echo "callgrind failed on $1; see below" >&2; cat "$out.log" >&2; exit 1; }
  awk '/^totals:/ { print $2 }' "$out"
}

# Instructions of one iteration of benchmark $1; empty when the program does not have it.
per_operation() {
  "$bench" --benchmark_list_tests --benchmark_filter="^$1\$" | grep -qx "$1" || return 0
  local a b
  a=$(total "$1" "$few")
  b=$(total "$1" "$many")
  echo $(((b - a) / (many - few)))
}

printf '%-22s %14s %14s %8s\n' operation ours peer ratio
while read -r label ours peer; do
  o=$(per_operation "$ours")
  p=$(per_operation "$peer")
  if [ -z "$o" ] || [ -z "$p" ]; then
    printf '%-22s %s\n' "$label" "not built (peer missing)"
    continue
  fi
  printf '%-22s %14d %14d %8.2f\n' "$label" "$o" "$p" "$(echo "$o / $p" | bc -l)"
done <<'EOF'
json-read-game-state   JsonReader_BindingProperty            JsonReader_RapidJsonDocument
json-read-small-body   JsonReader_SmallBody_BindingProperty  JsonReader_SmallBody_RapidJsonDocument
msgpack-read           MessagePackReader_BindingProperty     MessagePackReader_MsgpackCxxObject
json-to-record         NativeConversion_JsonToRecord         NativeConversion_NlohmannParseAndGet
json-write             JsonWriter_BindingProperty            JsonWriter_RapidJsonDocument
EOF
