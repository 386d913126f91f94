#!/usr/bin/env bash
# Builds the receive-path fuzz target with clang into build-fuzz (the core
# library only, no widgets) and runs it on a copy of the seed corpus.
#   scripts/fuzz.sh [seconds] [libFuzzer options...]
# The budget defaults to 60 s; 0 means no time limit (give -runs=N then).
# Exits non-zero on any finding; the failing input is kept in build-fuzz/findings.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
build=${KT9_FUZZ_BUILD:-"$top/build-fuzz"}
cxx=${KT9_FUZZ_CXX:-$(command -v clang++ || command -v clang++-14)}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

cmake -S "$top" -B "$build" -DKT9_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="$cxx" "${launcher[@]}" >/dev/null
cmake --build "$build" -j2 --target fuzz_receive

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$top/fuzz/corpus" "$work/corpus"
mkdir -p "$build/findings"
# Qt keeps a few allocations for the life of the process; short allocation
# stacks are enough to place a finding and cost less per input.
# Inputs stay short (a run of one byte stands for a long line), which keeps
# the fuzzer fast.
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:malloc_context_size=8} \
  "$build/fuzz/fuzz_receive" -max_len=1024 -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$build/findings/" "$@" "$work/corpus"
