#!/usr/bin/env bash
# Installs, with apt-get, what a fresh machine lacks to build and test the kit.
#   install-deps.sh          everything the test suites need
#   install-deps.sh native   only what the native build needs
set -euo pipefail

packages=(cmake ninja-build g++ libgtest-dev)  # native build and its tests
if [ "${1:-all}" != native ]; then
    packages+=(
        clang libclang-rt-14-dev  # fuzz targets (libFuzzer)
        g++-mingw-w64-x86-64      # Windows cross-build
        wine wine64               # running the Windows build
        python3                   # end-to-end runner
    )
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
