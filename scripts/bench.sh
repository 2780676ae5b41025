#!/usr/bin/env bash
# Builds in release mode and runs every benchmark; each prints its ratio
# against a baseline measured in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DOSTREL_BUILD_TESTS=OFF -DOSTREL_BUILD_BENCH=ON
cmake --build "$build" -j"$(nproc)"
for bench in $(find "$build/bench" -maxdepth 2 -type f -executable -name 'bench_*' | sort); do
  echo "== $(basename "$bench")"
  "$bench" --benchmark_color=false
done
