#!/usr/bin/env bash
# Starts the real program on fixture roots damaged in one place each and expects the start to
# end with a non-zero status and a message that names the cause and the file: a damaged
# dictionary file FIELDEXT.DDF, a users record failing its checksum, a users file that is no
# data file at all.
set -euo pipefail
bin="$1"
source "$(dirname "$0")/RunProgram.sh"
work="$(mktemp -d "${TMPDIR:-/tmp}/svstarterr.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/xdg"
root="$work/Kundendaten"
"$bin/mkdataroot" "$root" >/dev/null
base="$root/DATA/BASE"
cd "$root"
# A first start writes the built-in user's record.
run_program "$bin" "$work" >/dev/null
cp "$base/FIELDEXT.DDF" "$work/FIELDEXT.DDF"
cp "$base/KZ_BEN_1.DAT" "$work/KZ_BEN_1.DAT"

expect_failed_start() {  # <case> <pattern the message must match>
  [ "$status" -ne 0 ] || { echo "$1: servalo endete mit 0"; exit 1; }
  grep -q "autopilot: Meldung:.*$2" "$work/stderr.txt" || { echo "$1: keine Meldung „$2“"; exit 1; }
  if grep -q "msvcrt40\|(Status 5)\|Benutzer nicht angelegt" "$work/stderr.txt"; then echo "$1: falsche Meldung"; exit 1; fi
}

# Random bytes over one page of FIELDEXT.DDF.
python3 -c "import os,sys; f=open(sys.argv[1],'r+b'); f.seek(8192); f.write(os.urandom(4096))" "$base/FIELDEXT.DDF"
run_program "$bin" "$work" >/dev/null
expect_failed_start fieldext "FIELDEXT.DDF des Datenlexikons ist beschädigt"
cp "$work/FIELDEXT.DDF" "$base/FIELDEXT.DDF"

# The users record's checksum no longer fits its bytes.
sqlite3 "$base/KZ_BEN_1.DAT" "UPDATE rec SET sum = sum + 1"
run_program "$bin" "$work" >/dev/null
expect_failed_start users-record "Eintrag des Benutzers „Demo“ in der Benutzerdatei .*KZ_BEN_1.DAT ist beschädigt"

# A users file that is no data file.
rm -f "$base"/KZ_BEN_1.DAT*
echo kaputt >"$base/KZ_BEN_1.DAT"
run_program "$bin" "$work" >/dev/null
expect_failed_start users-file "Die Benutzerdatei .*KZ_BEN_1.DAT kann nicht geöffnet werden"

# Repaired, the start is clean again.
rm -f "$base"/KZ_BEN_1.DAT*
cp "$work/KZ_BEN_1.DAT" "$base/KZ_BEN_1.DAT"
run_program "$bin" "$work" >/dev/null
expect_clean_start "$work"
