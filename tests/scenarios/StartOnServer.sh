#!/usr/bin/env bash
# Starts the real program on a data root whose files live on the database server only: the
# fixture root goes to the server with btrvcopy, its local data files are removed, the
# installation setting "Datenbankserver" names the server, and the program logs in and opens a
# window kind; the users record the login wrote comes back with btrvcopy. A setting naming a
# server that does not answer stops the start with a German message naming host and port.
set -euo pipefail
bin="$1"
recordfields="$2"
testserver="$3"
source "$(dirname "$0")/RunProgram.sh"
conn="$("$testserver" database scenario_start)" || exit 77
work="$(mktemp -d "${TMPDIR:-/tmp}/svserver.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/xdg"
root="$work/Kundendaten"
"$bin/mkdataroot" "$root" >/dev/null
setting() {  # the machine part of the registry store below the root
  sed -i '/^"Datenbankserver"=/d' "$root/SYSTEM/HKEY_LOCAL_MACHINE.ini"
  sed -i "s|^\[SOFTWARE\\\\Tessavon\\\\Orvilan\]\$|&\n\"Datenbankserver\"=\"$1\"|" "$root/SYSTEM/HKEY_LOCAL_MACHINE.ini"
}
setting "$conn"
grep -q '^"Datenbankserver"=' "$root/SYSTEM/HKEY_LOCAL_MACHINE.ini"
"$bin/btrvcopy" --zum-server "$root"
find "$root" -type f \( -iname '*.DAT*' -o -iname '*.DDF*' -o -iname '*.BTR*' \) -delete
cd "$root"
run_program "$bin" "$work"
expect_clean_start "$work"
if find "$root" -type f -iname '*.DAT' | grep -q .; then
  echo "lokale Datendateien angelegt:"; find "$root" -type f -iname '*.DAT'; exit 1
fi
# The login wrote the built-in user's record on the server: back to local files to look.
"$bin/btrvcopy" --vom-server "$root" >/dev/null
users="$("$recordfields" "$root/DATA/BASE/KZ_BEN_1.DAT" 1:1 2:15 17:15 385:77)"
printf '%s\n' "$users" | grep -qi '^[^|]*|Demo|[^|]*|\$A2\$' || { echo "kein Satz des Benutzers Demo: $users"; exit 1; }

# A server that does not answer: no start, a German message naming it.
setting "host=127.0.0.1 port=1 dbname=orvilan connect_timeout=2"
run_program "$bin" "$work"
[ "$status" -ne 0 ] || { echo "servalo startete ohne Datenbankserver"; exit 1; }
grep -q "autopilot: Meldung:.*Datenbankserver „127.0.0.1:1“ ist nicht erreichbar" "$work/stderr.txt"

# A server that answers but has no such database, or no such user: said as such, not as a
# server out of reach.
setting "${conn/dbname=scenario_start/dbname=gibtsnicht}"
run_program "$bin" "$work"
[ "$status" -ne 0 ] || { echo "servalo startete ohne Datenbank"; exit 1; }
grep -q "autopilot: Meldung:.*Die Datenbank „gibtsnicht“ gibt es auf dem Datenbankserver „.*“ nicht" "$work/stderr.txt"
setting "$conn user=niemand"
run_program "$bin" "$work"
[ "$status" -ne 0 ] || { echo "servalo startete mit unbekanntem Benutzer"; exit 1; }
grep -q "autopilot: Meldung:.*Den Benutzer „niemand“ kennt der Datenbankserver „.*“ nicht" "$work/stderr.txt"

# A host name of 64 KB is cut in the message.
setting "host=$(head -c 65536 /dev/zero | tr '\0' a) port=1 connect_timeout=2"
run_program "$bin" "$work" >/dev/null
[ "$status" -ne 0 ] || { echo "servalo startete mit 64-KB-Rechnernamen"; exit 1; }
line="$(grep "autopilot: Meldung:.*Datenbankserver „a*…“" "$work/stderr.txt")"
[ "${#line}" -lt 400 ] || { echo "Meldung mit ${#line} Zeichen"; exit 1; }
