#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: drawing under Xvfb
# with Mesa's software OpenGL, sound on SDL's dummy driver and OpenAL's null device,
# networking on loopback only.
set -eu
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"
export LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null TOVA_OPTIONS="[message-box:no]"
xvfb-run -a -s "-screen 0 1600x1200x24" ctest --test-dir build --output-on-failure -j"$(nproc)"
