#!/usr/bin/env bash
# The project's main job in one command: installs what is missing, builds what the development
# host needs (the plugin library and vek-dev-host) and runs a team-builder session on the
# simulated services, printing its transcript. Arguments go on to the host; without a script
# (or --interactive, --describe, a plugin.so) among them it runs host/sessions/full.session.
#   bash scripts/run.sh                               the full session
#   bash scripts/run.sh --verbose                     ... with whole bodies and every log line
#   bash scripts/run.sh --interactive                 a prompt for session commands
#   bash scripts/run.sh host/sessions/dodge.session   another script
# The build is the x86-64 preset's (build/x86-64) unless VEK_BUILD_DIR names another folder.
# Only the host writes to standard output (with --json: JSON lines and nothing else); the
# install step and the build's progress go to standard error.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

if [ -n "${VEK_BUILD_DIR:-}" ]; then
  build_dir="${VEK_BUILD_DIR}"
  configure=(cmake -S . -B "${build_dir}" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
else
  build_dir="build/x86-64"
  configure=(cmake --preset x86-64)
fi
log="${build_dir}/run-build.log"
mkdir -p "${build_dir}"

# Shows the build's "[N/M]" steps on standard error: rewritten in place on a terminal, otherwise
# a line at every tenth of the steps. Everything the build writes goes to the log.
show_progress() {
  local line shown=-1 terminal=0
  [ -t 2 ] && terminal=1
  while IFS= read -r line || [ -n "${line}" ]; do
    printf '%s\n' "${line}" >>"${log}"
    [[ "${line}" =~ ^\[([0-9]+)/([0-9]+)\] ]] || continue
    [ "${BASH_REMATCH[1]}" -gt 0 ] || continue
    local step="${BASH_REMATCH[1]}" steps="${BASH_REMATCH[2]}"
    if [ "${terminal}" -eq 1 ]; then
      printf '\r=== building: %s/%s\033[K' "${step}" "${steps}" >&2
      shown=0
    elif [ $((step * 10 / steps)) -gt "${shown}" ]; then
      shown=$((step * 10 / steps))
      echo "=== building: ${step}/${steps}" >&2
    fi
  done
  if [ "${terminal}" -eq 1 ] && [ "${shown}" -ge 0 ]; then echo >&2; fi
}

echo "=== building the development host in ${build_dir}" >&2
: >"${log}"
if ! { "${configure[@]}" && cmake --build "${build_dir}" --target vek-dev-host; } 2>&1 |
     show_progress
then
  cat "${log}" >&2
  echo "=== build failed (log: ${log})" >&2
  exit 1
fi

args=("$@")
wants_default=1
previous=""
for arg in "$@"; do
  case "${previous}" in
    --plugin | --entry | --api-version) previous=""; continue ;;
  esac
  case "${arg}" in
    --interactive | --describe | --help | -h | - | *.session | *.so) wants_default=0 ;;
  esac
  previous="${arg}"
done
if [ "${wants_default}" -eq 1 ]; then
  args+=("host/sessions/full.session")
fi
exec "${build_dir}/host/vek-dev-host" "${args[@]}"
