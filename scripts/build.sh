#!/usr/bin/env bash
# Builds build/larkspur (and the tests and benchmarks beside it).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DLARKSPUR_WERROR=ON >/dev/null
cmake --build build
