#!/usr/bin/env bash
# Starts the real program on a fresh fixture root, logs in as the root's built-in user through
# the test-only autopilot, opens a window kind and expects a clean end.
set -euo pipefail
bin="$1"
# The engine keeps paths of at most 80 characters: a short temporary folder.
work="$(mktemp -d /tmp/svscen.XXXXXX)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/xdg"
"$bin/mkdataroot" "$work/root" >/dev/null
cd "$work/root"
export XDG_DATA_HOME="$work/xdg" XDG_CONFIG_HOME="$work/xdg" LANG=de_DE.UTF-8 LC_ALL=
export SERVALO_TEST_AUTOPILOT="open=1"
if command -v xvfb-run >/dev/null 2>&1; then
  run=(xvfb-run -a "$bin/servalo")
else
  run=(env QT_QPA_PLATFORM=offscreen "$bin/servalo")
fi
status=0
timeout 60 "${run[@]}" 2>"$work/stderr.txt" || status=$?
cat "$work/stderr.txt"
[ "$status" -eq 0 ] || { echo "servalo endete mit $status"; exit 1; }
grep -q "autopilot: angemeldet als Demo" "$work/stderr.txt"
grep -q "autopilot: Fensterart 1 " "$work/stderr.txt"
# The login wrote the built-in user's record with a hashed password.
test -f "$work/root/DATA/BASE/KZ_BEN_1.DAT"
