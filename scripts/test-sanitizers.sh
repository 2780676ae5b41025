#!/usr/bin/env bash
# Builds the suites of the parts without a user interface with AddressSanitizer
# and UndefinedBehaviorSanitizer, in a build folder of their own, and runs
# them: any leak, bad access or undefined behaviour fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

build="${OSTREL_SANITIZE_BUILD:-build-sanitize}"
suites=(protocol_tests store_tests driver_tests daemon_unit_tests enforce_unit_tests)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_WERROR=ON \
  -DOSTREL_SANITIZE=address,undefined -DOSTREL_BUILD_BENCH=OFF
cmake --build "$build" -j"$(nproc)" --target "${suites[@]}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
failed=0
for suite in "${suites[@]}"; do
  program=$(find "$build/tests" -type f -name "$suite" -perm -u+x | head -n 1)
  echo "== $suite (address, undefined)"
  if ! "$program" --gtest_brief=1; then
    failed=1
  fi
done
exit "$failed"
