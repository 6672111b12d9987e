#!/usr/bin/env bash
# Sets up the machine, builds everything and runs the whole test suite.
# Usage: scripts/test.sh [--sanitize] [ctest arguments, e.g. -L foundation]
#   --sanitize  builds with AddressSanitizer and UBSan into build-sanitize (its own folder) and runs
#               the suite there, the web engine's tests included; any sanitizer report fails its test.
set -euo pipefail
cd "$(dirname "$0")/.."
sanitize=0
if [ "${1:-}" = "--sanitize" ]; then
  sanitize=1
  shift
fi
bash scripts/setup.sh
# No file may include a header of a higher layer (cmake/Layers.cmake): checked before the build.
cmake -P cmake/CheckLayers.cmake
options=(-DQV_SANITIZE=OFF)
timeout=300
if [ $sanitize -eq 1 ]; then
  BUILD_DIR=${BUILD_DIR:-build-sanitize}
  options=(-DQV_SANITIZE=ON)
  timeout=900
  # A stack with every undefined-behaviour report (the build makes each one fail its test).
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
fi
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"
cd "$BUILD_DIR"
ctest --output-on-failure -j "$(nproc)" --timeout "$timeout" "$@"
