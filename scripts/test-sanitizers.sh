#!/usr/bin/env bash
# Builds test suites with sanitizers, in a build folder per set, and runs
# them. Every sanitized process (a test program, or an ostreld a test started)
# writes its reports to a folder of the run; any report fails the run, and the
# reports are printed at the end.
#
#   scripts/test-sanitizers.sh [address|daemon|unit|thread]
#
# address (the default): AddressSanitizer, LeakSanitizer and
#   UndefinedBehaviorSanitizer over the suites without a user interface, the
#   widget suites (offscreen) and the suites that start the real ostreld; the
#   root suites among them need root and skip without it.
# daemon: the same sanitizers over the protocol, store and daemon suites only,
#   the quickest run that still covers ostreld's request handling end to end.
# unit: the same sanitizers over the protocol, store and daemon unit suites
#   (the daemon's request handling, registry, vault, throttle and store over
#   a fake enforcement), built at -O1 without debug information and without
#   -Werror (the ordinary build checks warnings): the short run CI makes.
# thread: ThreadSanitizer over the threaded parts: the release worker and the
#   channel (store and driver suites), the off-thread daemon calls of the
#   window (app suite), and the daemon's server, throttle, peer limits and
#   list-file writer (daemon unit suite and the suites that start ostreld).
set -euo pipefail
cd "$(dirname "$0")/.."

mode="${1:-address}"
case "$mode" in
  address)
    sanitizers=address,undefined
    build="${OSTREL_SANITIZE_BUILD:-build-sanitize}"
    suites=(protocol_tests store_tests driver_tests platform_query_tests daemon_unit_tests enforce_unit_tests
            listview_tests menu_core_tests menu_tests app_tests
            daemon_tests daemon_enforce_tests ostrelctl_daemon_tests)
    ;;
  daemon)
    sanitizers=address,undefined
    build="${OSTREL_SANITIZE_BUILD:-build-sanitize}"
    suites=(protocol_tests store_tests daemon_unit_tests daemon_tests)
    ;;
  unit)
    sanitizers=address,undefined
    build="${OSTREL_SANITIZE_BUILD:-build-sanitize-unit}"
    suites=(protocol_tests store_tests daemon_unit_tests)
    ;;
  thread)
    sanitizers=thread
    build="${OSTREL_SANITIZE_BUILD:-build-tsan}"
    suites=(store_tests driver_tests daemon_unit_tests app_tests daemon_tests daemon_enforce_tests)
    ;;
  *)
    echo "usage: $0 [address|daemon|unit|thread]" >&2
    exit 2
    ;;
esac

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_WERROR=ON)
if [ "$mode" = unit ]; then
  flags=(-DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS=-O1 -DCMAKE_C_FLAGS=-O1 -DOSTREL_WERROR=OFF)
fi
cmake -S . -B "$build" "${flags[@]}" \
  -DOSTREL_SANITIZE="$sanitizers" -DOSTREL_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
# The suites that start ostreld or ostrelctl depend on them.
cmake --build "$build" -j"$(nproc)" --target "${suites[@]}"

reports="$(realpath "$build")/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
# Tests run some of their processes as another user, whose reports go here too.
chmod 1777 "$reports"
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:log_path=$reports/asan"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan"
# Races are collected over the whole run rather than ending it at the first.
export TSAN_OPTIONS="halt_on_error=0:second_deadlock_stack=1:log_path=$reports/tsan:suppressions=$PWD/scripts/tsan.supp"
export QT_QPA_PLATFORM=offscreen

# ThreadSanitizer needs a fixed address layout on kernels whose mappings are
# randomised over more bits than it expects: run without randomisation then
# (the daemons the tests start inherit it).
runner=()
first=$(find "$build/tests" -type f -name "${suites[0]}" -perm -u+x | head -n 1)
if [ "$mode" = thread ] && ! "$first" --gtest_list_tests >/dev/null 2>&1; then
  echo "ThreadSanitizer failed to start; running without address randomisation"
  runner=(setarch "$(uname -m)" -R)
fi

failed=0
for suite in "${suites[@]}"; do
  program=$(find "$build/tests" -type f -name "$suite" -perm -u+x | head -n 1)
  echo "== $suite ($sanitizers)"
  start=$SECONDS
  if ! "${runner[@]}" "$program" --gtest_brief=1; then
    failed=1
  fi
  echo "   $((SECONDS - start)) s"
done

if compgen -G "$reports/*" >/dev/null; then
  failed=1
  for report in "$reports"/*; do
    echo "== report $(basename "$report")"
    cat "$report"
  done
fi
exit "$failed"
