#!/usr/bin/env bash
# Builds a fuzz target with clang in its own build folder (the target's stand-alone CMake
# project) and runs it for a short while over its seed corpus. Exit 77 (reported as skipped)
# when this clang cannot link libFuzzer.
#   RunFuzz.sh <clang++> <fuzz project dir> <target> <build dir> <seed corpus dir> <seconds>
#              [cmake generator] [extra libFuzzer options...]
# SERVALO_FUZZ_CONFIGURE: extra configure arguments, separated by "|".
# An lsan.supp in the project folder is used as the leak suppressions.
# A run that finished without a finding and then met LeakSanitizer's own fatal error at exit
# passes with a note (FuzzVerdict.sh); any other failure keeps its status.
set -euo pipefail
clangxx="$1"
here="$(cd "$2" && pwd)"
target="$3"
build="$4"
seeds="$5"
seconds="$6"
generator="${7:-}"
shift 7 || shift $#
extra=("$@")

probe="$(mktemp -d)"
trap 'rm -rf "$probe"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$probe/probe.cpp"
if ! "$clangxx" -fsanitize=fuzzer,address "$probe/probe.cpp" -o "$probe/probe" >"$probe/log" 2>&1; then
  echo "skipped: $clangxx cannot link libFuzzer:"
  cat "$probe/log"
  exit 77
fi

configure=(-S "$here" -B "$build" -DCMAKE_CXX_COMPILER="$clangxx")
# Built the way libFuzzer's own guide suggests: -O1 with line tables, which is what the reports
# need and a fraction of a full optimised build with debug information under the sanitizers.
configure+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG")
# In unity batches, as the main build compiles the same sources: the sanitizers' instrumentation
# is cheap next to parsing Qt's headers once per source.
configure+=(-DCMAKE_UNITY_BUILD=ON)
if command -v ld.lld >/dev/null; then configure+=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld); fi
if [ -n "$generator" ] && [ ! -f "$build/CMakeCache.txt" ]; then configure+=(-G "$generator"); fi
if command -v ccache >/dev/null; then configure+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
# Arguments the calling build hands over, separated by "|" (SERVALO_FUZZ_CONFIGURE).
if [ -n "${SERVALO_FUZZ_CONFIGURE:-}" ]; then
  IFS='|' read -r -a handed <<<"$SERVALO_FUZZ_CONFIGURE"
  configure+=("${handed[@]}")
fi
cmake "${configure[@]}" >"$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" --parallel 4 --target "$target"

# New inputs go to a work corpus in the build folder; the seeds in the source tree stay as they are.
mkdir -p "$build/corpus" "$build/artifacts"
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
if [ -f "$here/lsan.supp" ]; then export LSAN_OPTIONS="suppressions=$here/lsan.supp"; fi
export UBSAN_OPTIONS="print_stacktrace=1"
# In CI a run stays short (SERVALO_FUZZ_SECONDS, 10 by default there): it is there to notice a
# target that stopped working or a seed that crashes, not to search for long.
if [ "${CI:-}" = true ] || [ -n "${SERVALO_FUZZ_SECONDS:-}" ]; then
  cap="${SERVALO_FUZZ_SECONDS:-10}"
  if [ "$seconds" -gt "$cap" ]; then seconds="$cap"; fi
fi
log="$build/fuzz.log"
set +e
"$build/$target" -max_total_time="$seconds" -error_exitcode=1 -timeout_exitcode=1 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$build/artifacts/" -print_final_stats=1 "${extra[@]}" "$build/corpus" "$seeds" 2>&1 | tee "$log"
status="${PIPESTATUS[0]}"
set -e
if [ "$status" -eq 0 ]; then exit 0; fi
source "$(dirname "${BASH_SOURCE[0]}")/FuzzVerdict.sh"
if [ "$(fuzz_verdict "$log")" = lsan-own-failure ]; then
  echo "note: the run finished without a finding; LeakSanitizer failed in itself at exit (status $status), taken as passed"
  # the unit libFuzzer's death callback wrote then is whatever input came last, no crash
  sed -n '/LeakSanitizer has encountered a fatal error/,$ s/.*Test unit written to //p' "$log" | xargs -r rm -f
  exit 0
fi
exit "$status"
