#!/usr/bin/env bash
# What a failed libFuzzer run's output says: a finding, or LeakSanitizer failing in itself at exit
# after the run had finished without one. Under a heavily loaded machine the exit-time leak check
# can fail to stop the process's threads ("LeakSanitizer has encountered a fatal error"); that is
# no statement about the target, so it must not fail the test, while a crash, a leak report, a
# timeout or an out-of-memory stop still does.
#   source FuzzVerdict.sh; fuzz_verdict <log file>   prints "finding" or "lsan-own-failure"
# The leak checker dies through libFuzzer's death callback, which still writes the last input as a
# crash unit and prints the statistics again: after the fatal error only those lines may follow.
# Before it, the run must have ended ("Done … runs") with no sanitizer or libFuzzer "ERROR:" line
# (crash, leak report, timeout, out-of-memory), no summary, no reported undefined behaviour and no
# written unit.
fuzz_verdict() {
  awk '
    /LeakSanitizer has encountered a fatal error/ && !fatal { fatal = 1; next }
    !fatal && /^Done [0-9]+ runs in [0-9]+ second/ { done = 1; next }
    !fatal && /ERROR: |runtime error:|Test unit written to|SUMMARY: / { bad = 1; next }
    fatal && !/^$|^==[0-9]+==HINT: |^MS: [0-9]+ |Test unit written to|^Base64: |^stat::/ { bad = 1 }
    END { print (done && fatal && !bad) ? "lsan-own-failure" : "finding" }
  ' "$1"
}
