#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when they are missing.
# Idempotent and quiet when everything is already there. Runs as root or through sudo.
# "--peers" also installs the other meters that the peer benchmark compares against, and
# "--instructions" Valgrind, which benchmarks/instructions.sh counts instructions with.
set -euo pipefail

native_pkgs=(cmake make ninja-build g++ googletest libbenchmark-dev xvfb xauth locales python3
  clang libclang-rt-14-dev clang-19 libclang-rt-19-dev libsndfile1-dev libcairo2-dev
  nlohmann-json3-dev clang-format-14 clang-tidy-14)
cross_pkgs=(g++-mingw-w64-i686-posix binutils-mingw-w64-i686 wine wine32:i386 fonts-wine)
peer_pkgs=()
case "${1:-}" in
  --peers) peer_pkgs=(sox ffmpeg) ;;
  --instructions) peer_pkgs=(valgrind bc) ;;
esac

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in "${native_pkgs[@]}" "${cross_pkgs[@]}" "${peer_pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo_cmd[@]}" dpkg --add-architecture i386
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The tests format numbers under a decimal-comma locale to show they never use it.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  "${sudo_cmd[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
