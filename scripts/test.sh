#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: once as the program
# ships (with warnings as errors), once under AddressSanitizer and
# UndefinedBehaviorSanitizer; then builds the Debian package and checks it
# with lintian; then the Windows part (scripts/test-windows.sh).
#   scripts/test.sh [--linux-only]
# --linux-only leaves out the Windows part, for quick runs by hand; CI runs
# everything.
set -euo pipefail
cd "$(dirname "$0")/.."

linux_only=0
case "${1:-}" in
"") ;;
--linux-only) linux_only=1 ;;
*) echo "usage: scripts/test.sh [--linux-only]" >&2; exit 2 ;;
esac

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
if [ "$linux_only" = 1 ]; then
    echo "Windows part left out (--linux-only)"
else
    scripts/test-windows.sh
fi
