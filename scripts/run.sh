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
echo "=== building the development host in ${build_dir}" >&2
if ! { "${configure[@]}" && cmake --build "${build_dir}" --target vek-dev-host; } >"${log}" 2>&1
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
