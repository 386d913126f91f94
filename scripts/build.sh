#!/usr/bin/env bash
# Configures and builds the project into build/ (or the folder given as $1);
# extra arguments go to CMake's configure step. KT9_BUILD_TARGETS, when set,
# names the only targets to build (space-separated).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$top/build"}
shift || true
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# Worktrees of one checkout share compiled objects through ccache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$top")} CCACHE_NOHASHDIR=1
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" >/dev/null
targets=()
[[ -n "${KT9_BUILD_TARGETS:-}" ]] && targets=(--target ${KT9_BUILD_TARGETS})
cmake --build "$build" -j"$(nproc)" "${targets[@]}"
