#!/usr/bin/env bash
# Installs, with apt-get, only the Debian packages this project needs that are missing, each
# checked for its own architecture (a bare name: the machine's own, or "all"). It touches the
# package manager only when something is missing, and writes everything to standard error.
set -euo pipefail
exec 1>&2

packages=(g++ g++-multilib cmake ninja-build googletest rapidjson-dev libyaml-dev
          libyaml-dev:i386 libbenchmark-dev nlohmann-json3-dev libmsgpack-cxx-dev clang libclang-rt-14-dev)

native=$(dpkg --print-architecture)
# "name:arch<TAB>status" for every installed architecture of each package; a package installed
# for two architectures gives two lines.
installed=$(dpkg-query -W -f='${Package}:${Architecture}\t${db:Status-Abbrev}\n' "${packages[@]}" \
              2>/dev/null || true)

is_installed() {
  local package="$1" name arch
  name="${package%%:*}"
  if [[ "${package}" == *:* ]]; then arch="${package#*:}"; else arch=""; fi
  local line
  while IFS= read -r line; do
    local found="${line%%$'\t'*}" status="${line#*$'\t'}"
    [[ "${status}" == ii* ]] || continue
    if [ -n "${arch}" ]; then
      [ "${found}" = "${name}:${arch}" ] && return 0
    else
      [ "${found}" = "${name}:${native}" ] || [ "${found}" = "${name}:all" ] && return 0
    fi
  done <<< "${installed}"
  return 1
}

missing=()
for package in "${packages[@]}"; do
  is_installed "${package}" || missing+=("${package}")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

echo "Installing: ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
