#!/usr/bin/env bash
# Installs what is missing, builds twice (plain, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test in both builds, then the fuzzers, the
# real-terminal test and the install check.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
ctest --test-dir build --output-on-failure
cmake -S . -B build-asan -G Ninja -DLARKSPUR_WERROR=ON -DLARKSPUR_SANITIZE=ON \
      -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-asan
ctest --test-dir build-asan --output-on-failure
for extra in fuzz/run.sh tests/terminal/run.sh tests/install/run.sh; do
  if [ -f "$extra" ]; then bash "$extra"; fi
done
