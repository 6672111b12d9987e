#!/usr/bin/env bash
# Sets up the machine, builds the program and runs it with the given arguments.
# The build shares scripts/test.sh's folder and type, so a call after either builds only what
# changed; set-up and build output go to stderr, so stdout holds only the program's own output.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >&2
BUILD_DIR=${BUILD_DIR:-build}
# A configured folder runs CMake again by itself when a CMake file changed.
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE=OFF >&2
fi
cmake --build "$BUILD_DIR" -j "$(nproc)" --target quorvale >&2
exec "$BUILD_DIR/quorvale" "$@"
