# Sourced by the scenarios: runs the real program in the current folder through the test-only
# autopilot. run_program <bin> <work>: its output in <work>/stderr.txt, its exit status in
# $status. expect_clean_start <work>: a clean start that logged in and opened window kind 1.
run_program() {
  local bin="$1" work="$2"
  export XDG_DATA_HOME="$work/xdg" XDG_CONFIG_HOME="$work/xdg" LANG=de_DE.UTF-8 LC_ALL=
  export SERVALO_TEST_AUTOPILOT="open=1"
  local run
  if command -v xvfb-run >/dev/null 2>&1; then
    run=(xvfb-run -a "$bin/servalo")
  else
    run=(env QT_QPA_PLATFORM=offscreen "$bin/servalo")
  fi
  status=0
  timeout 60 "${run[@]}" 2>"$work/stderr.txt" || status=$?
  cat "$work/stderr.txt"
}
expect_clean_start() {
  local work="$1"
  [ "$status" -eq 0 ] || { echo "servalo endete mit $status"; exit 1; }
  grep -q "autopilot: angemeldet als Demo" "$work/stderr.txt"
  grep -q "autopilot: Fensterart 1 " "$work/stderr.txt"
  if grep -q "autopilot: Meldung:.*Status" "$work/stderr.txt"; then
    echo "eine Statusmeldung beim Start"; exit 1
  fi
}
