#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite twice:
# once as shipped, once under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"

# Every C++ file keeps the project's clang-format style.
"$top/scripts/format.sh" --check

"$top/scripts/build.sh" "$top/build"
ctest --test-dir "$top/build" --output-on-failure -j2

"$top/scripts/build.sh" "$top/build-sanitize" -DKT9_SANITIZE=ON -DKT9_BENCHMARKS=OFF
# Qt and fontconfig keep some allocations for the life of the process.
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$top/build-sanitize" --output-on-failure -j2

# The receive path under libFuzzer for a minute; any finding fails the run.
"$top/scripts/fuzz.sh" 60
