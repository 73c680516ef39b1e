#!/usr/bin/env bash
# The fuzz run's verdict on its output (cmake/FuzzVerdict.sh): only a run that finished without a
# finding and then met LeakSanitizer's own fatal error at exit passes (the output as libFuzzer
# writes it, the death callback's crash unit and statistics included); everything else that
# failed stays failed.
set -euo pipefail
source "$(dirname "$0")/../FuzzVerdict.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

run_head='INFO: Seed: 1234
INFO: Loaded 1 modules   (4096 inline 8-bit counters)
#2	INITED cov: 310 ft: 320 corp: 12/480b exec/s: 0 rss: 40Mb
#4096	pulse  cov: 330 ft: 400 corp: 20/700b lim: 512 exec/s: 2048 rss: 60Mb'
run_done='#31000	DONE   cov: 350 ft: 450 corp: 25/900b lim: 512 exec/s: 3100 rss: 80Mb
Done 31000 runs in 11 second(s)
stat::number_of_executed_units: 31000
stat::average_exec_per_sec:     3100
stat::peak_rss_mb:              80'
lsan_fatal='==4321==LeakSanitizer has encountered a fatal error.
==4321==HINT: For debugging, try setting environment variable LSAN_OPTIONS=verbosity=1:log_threads=1
==4321==HINT: LeakSanitizer does not work under ptrace (strace, gdb, etc)
MS: 5 ChangeByte-CopyPart-ChangeBit-ChangeByte-InsertRepeatedBytes-; base unit: adc83b19e793491b1c6ea0fd8b46cd9f32e592fc


artifact_prefix='"'"'artifacts/'"'"'; Test unit written to artifacts/crash-da39a3ee5e6b4b0d3255bfef95601890afd80709
Base64: 
stat::number_of_executed_units: 31000
stat::peak_rss_mb:              80'
leak_report='==4321==ERROR: LeakSanitizer: detected memory leaks
Direct leak of 24 byte(s) in 1 object(s) allocated from:
    #0 0x4a1b2c in operator new(unsigned long)
SUMMARY: AddressSanitizer: 24 byte(s) leaked in 1 allocation(s).'
crash='==4321==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x602000000011
SUMMARY: AddressSanitizer: heap-buffer-overflow filter.cpp:42 in Parse
artifact_prefix='"'"'artifacts/'"'"'; Test unit written to artifacts/crash-da39a3ee'
timeout='==4321== ERROR: libFuzzer: timeout after 10 seconds
SUMMARY: libFuzzer: timeout'
ubsan='filter.cpp:12:7: runtime error: signed integer overflow: 2147483647 + 1 cannot be represented in type int'

failures=0
expect() {  # <case> <expected verdict> <log text>
  printf '%s\n' "$3" >"$work/log"
  local got
  got="$(fuzz_verdict "$work/log")"
  if [ "$got" != "$2" ]; then
    echo "$1: expected $2, got $got"
    failures=$((failures + 1))
  fi
}

expect "finished, LeakSanitizer's own failure at exit" lsan-own-failure "$run_head
$run_done
$lsan_fatal"
expect "finished, a leak found at exit" finding "$run_head
$run_done
$leak_report"
expect "a crash during the run" finding "$run_head
$crash"
expect "a timeout during the run" finding "$run_head
$timeout"
expect "LeakSanitizer's failure before the run had finished" finding "$run_head
$lsan_fatal"
expect "finished with a reported undefined behaviour, then LeakSanitizer's failure" finding "$run_head
$ubsan
$run_done
$lsan_fatal"
expect "a leak found during the run, then LeakSanitizer's failure at exit" finding "$run_head
$leak_report
$run_done
$lsan_fatal"
expect "finished, LeakSanitizer's failure at exit followed by a crash report" finding "$run_head
$run_done
$lsan_fatal
$crash"
expect "no output at all" finding ""
expect "finished, failed without any word on why" finding "$run_head
$run_done"

if [ "$failures" -ne 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
echo "all cases passed"
