#!/usr/bin/env bash
# Installs the Debian packages Stirpex needs to build and test, skipping what is already there.
set -euo pipefail
# dpkg-dev, file and binutils make the Debian package (dpkg-shlibdeps finds its dependencies);
# groff-base renders the manual pages its test checks.
pkgs=(g++ cmake make pkg-config googletest libgtest-dev libgmock-dev libbenchmark-dev
      libfinal-dev libgpm-dev tmux python3 clang-14 libclang-rt-14-dev
      dpkg-dev file binutils groff-base)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
