#!/usr/bin/env bash
# Installs the Debian packages Varnak needs to build, run and test.
# Quick when everything is present: dpkg is asked first, apt only when something is missing.
set -eu

packages="build-essential cmake pkg-config libsdl2-dev libopenal-dev libode-dev
libpng-dev zlib1g-dev libgl-dev libgl1-mesa-dri libglx-mesa0 nettle-dev
libfreetype-dev fonts-dejavu-core libgtest-dev libgmock-dev libbenchmark-dev
xvfb xauth"

missing=""
for p in $packages; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    as_root=""
else
    as_root="sudo"
fi
echo "Installing:$missing"
export DEBIAN_FRONTEND=noninteractive
$as_root apt-get update -q
# shellcheck disable=SC2086
$as_root apt-get install -y -q --no-install-recommends $missing
