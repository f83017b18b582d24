#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the client
# need. Does nothing when all of them are present; runs `apt-get update` only
# when something is missing.
set -euo pipefail

packages=(
  # toolchain
  cmake ninja-build ccache g++ pkg-config clang-14 libclang-rt-14-dev
  # Qt 6
  qt6-base-dev qt6-scxml-dev
  # Boost 1.81 (only the components used)
  libboost1.81-dev libboost-thread1.81-dev libboost-program-options1.81-dev
  libboost-json1.81-dev
  # other libraries
  libssl-dev zlib1g-dev libcurl4-openssl-dev libjpeg62-turbo-dev
  libturbojpeg0-dev libminizip-dev libplist-dev libx11-dev libb64-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev python3 tinyproxy microsocks
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
