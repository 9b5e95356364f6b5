#!/usr/bin/env bash
# Installs, with apt-get, only the Debian packages this project needs that are missing.
# Safe to run again: it does nothing when everything is present.
set -euo pipefail

packages=(g++ g++-multilib cmake ninja-build googletest rapidjson-dev libyaml-dev
          libyaml-dev:i386 libbenchmark-dev nlohmann-json3-dev libmsgpack-cxx-dev clang libclang-rt-14-dev)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
  need_update=1
fi

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$package")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
