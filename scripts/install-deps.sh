#!/usr/bin/env bash
# Installs the Debian packages that the named lists in scripts/packages/ hold and
# this machine lacks. Usage: scripts/install-deps.sh core [more lists...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo

wanted=()
for list in "$@"; do
  while read -r package _; do
    [ -z "$package" ] || [ "${package#\#}" != "$package" ] && continue
    wanted+=("$package")
  done <"$here/packages/$list.txt"
done

missing=()
for package in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if printf '%s\n' "${missing[@]}" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
echo "installing: ${missing[*]}"
$sudo apt-get -o DPkg::Lock::Timeout=600 update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
