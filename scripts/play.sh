#!/usr/bin/env bash
# Installs what is missing, builds Varnak and its game data, and starts the game.
set -eu
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"
exec ./build/varnak "$@"
