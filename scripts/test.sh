#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs
# every test. Tests that need root skip with a message when run without it;
# with CI=true such a skip fails the test instead (CI runs as root).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
build=build-test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_WERROR=ON
cmake --build "$build" -j"$(nproc)"
cd "$build"
ctest --output-on-failure --timeout 600
cd ..
# The protocol, store and daemon unit suites again under ASan and UBSan.
scripts/test-sanitizers.sh unit
# The Debian package, from the same build, checked without installing it.
OSTREL_DEB_BUILD="$build" scripts/check-deb.sh
# The same package installed, served and purged in a throwaway Debian 12 root.
OSTREL_DEB_BUILD="$build" scripts/test-package-root.sh
