#!/usr/bin/env bash
# Installs everything the build and the tests need on a Debian 12 machine.
# Run as root; running it again changes nothing that is already in place.
set -euo pipefail

packages=(
  cmake ninja-build make
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  wine wine32 wine64 xvfb xauth
  googletest
  g++ clang libclang-rt-14-dev
  libxml2-utils libxml2-dev
  nsis
)

missing=()
for p in "${packages[@]}"; do
  # the i386 Wine package is only installable once the architecture is known
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The posix-thread compilers are the ones the toolchain files name; make sure
# they are there whatever the alternatives point at.
for t in i686-w64-mingw32 x86_64-w64-mingw32; do
  command -v "$t-g++-posix" >/dev/null || { echo "missing $t-g++-posix" >&2; exit 1; }
done
echo "setup: all build and test packages are installed"
