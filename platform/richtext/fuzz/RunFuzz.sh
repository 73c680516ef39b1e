#!/usr/bin/env bash
# Builds the RTF fuzz target with clang in its own build folder and runs it for a short while
# over the seed corpus. Exit 77 (reported as skipped) when this clang cannot link libFuzzer.
#   RunFuzz.sh <clang++> <build dir> <seed corpus dir> <seconds> [cmake generator]
set -euo pipefail
clangxx="$1"
build="$2"
seeds="$3"
seconds="$4"
generator="${5:-}"
here="$(cd "$(dirname "$0")" && pwd)"

probe="$(mktemp -d)"
trap 'rm -rf "$probe"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$probe/probe.cpp"
if ! "$clangxx" -fsanitize=fuzzer,address "$probe/probe.cpp" -o "$probe/probe" >"$probe/log" 2>&1; then
  echo "skipped: $clangxx cannot link libFuzzer:"
  cat "$probe/log"
  exit 77
fi

configure=(-S "$here" -B "$build" -DCMAKE_CXX_COMPILER="$clangxx")
if [ -n "$generator" ] && [ ! -f "$build/CMakeCache.txt" ]; then configure+=(-G "$generator"); fi
if command -v ccache >/dev/null; then configure+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake "${configure[@]}" >"$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" --parallel 4

# New inputs go to a work corpus in the build folder; the seeds in the source tree stay as they are.
mkdir -p "$build/corpus" "$build/artifacts"
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
export LSAN_OPTIONS="suppressions=$here/lsan.supp"
export UBSAN_OPTIONS="print_stacktrace=1"
"$build/rtf_reader_fuzz" -max_total_time="$seconds" -error_exitcode=1 -timeout_exitcode=1 -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
  -artifact_prefix="$build/artifacts/" -print_final_stats=1 "$build/corpus" "$seeds"
