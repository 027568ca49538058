#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: once as the program
# ships (with warnings as errors), once under AddressSanitizer and
# UndefinedBehaviorSanitizer; then builds the Debian package and checks it
# with lintian.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTO_WARNINGS_AS_ERRORS=ON \
    >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTO_SANITIZE=ON \
    -DKESTO_WARNINGS_AS_ERRORS=ON -DKESTO_BUILD_BENCH=OFF >/dev/null
cmake --build build-sanitize
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-sanitize --output-on-failure

(cd build && rm -f kesto-orvelle_*.deb && cpack -G DEB >/dev/null)
lintian --fail-on error,warning build/kesto-orvelle_*.deb
scripts/test-windows.sh
