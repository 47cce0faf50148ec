#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz/ and runs each for a short, bounded time
# (FUZZ_SECONDS, 30 by default). A crash, a leak or undefined behaviour fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-30}
CC=clang CXX=clang++ cmake -S fuzz -B build-fuzz -G Ninja >/dev/null
cmake --build build-fuzz
for target in build-fuzz/*_fuzz; do
  name=$(basename "$target")
  corpus=build-fuzz/corpus/$name
  mkdir -p "$corpus"
  seeds=fuzz/seeds/$name
  [ -d "$seeds" ] || seeds=
  echo "fuzzing $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=0 -artifact_prefix=build-fuzz/"$name"- "$corpus" $seeds 2>build-fuzz/"$name".log ||
    { tail -n 60 build-fuzz/"$name".log; echo "$name failed" >&2; exit 1; }
  grep -E '^(#[0-9]+ +DONE|Done)' build-fuzz/"$name".log | tail -n 1 || true
done
