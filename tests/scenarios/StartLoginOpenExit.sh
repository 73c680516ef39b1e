#!/usr/bin/env bash
# Starts the real program on a fresh fixture root 160 characters deep, logs in as the root's
# built-in user through the test-only autopilot, opens a window kind and expects a clean end;
# then looks at the users record the login wrote.
set -euo pipefail
bin="$1"
recordfields="$2"
source "$(dirname "$0")/RunProgram.sh"
work="$(mktemp -d "${TMPDIR:-/tmp}/svscen.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/xdg"
# A firm's data under a home folder with long names: the root lies 160 characters deep.
root="$work/Kundendaten"
while [ ${#root} -lt 160 ]; do root="$root/Heizung-und-Sanitaer-Service"; done
root="${root:0:160}"
"$bin/mkdataroot" "$root" >/dev/null
cd "$root"
run_program "$bin" "$work"
expect_clean_start "$work"
# The login wrote the built-in user's record: the Argon2id hash in Dummy1, Kennwort blank.
# Fields: KZ, Name, Kennwort, Dummy1.
users="$("$recordfields" "$root/DATA/BASE/KZ_BEN_1.DAT" 1:1 2:15 17:15 385:77)"
echo "$users"
demo="$(printf '%s\n' "$users" | grep -i '^[^|]*|Demo|' || true)"
[ -n "$demo" ] || { echo "kein Satz des Benutzers Demo"; exit 1; }
IFS='|' read -r kz name kennwort dummy1 <<<"$demo"
[ -z "$kennwort" ] || { echo "Kennwort nicht leer: $kennwort"; exit 1; }
[[ "$dummy1" == '$A2$'* ]] || { echo "kein Argon2id-Hash in Dummy1: $dummy1"; exit 1; }
# The demo staff are technicians (MArt "M"), so the technician pickers have something to list.
# Fields: KZ, MArt.
staff="$("$recordfields" "$root/DATA/BASE/KZ_ADR_1.DAT" 741:1 1023:10 | grep '^P|' || true)"
echo "$staff"
[ -n "$staff" ] || { echo "kein Personal im Demo-Bestand"; exit 1; }
if printf '%s\n' "$staff" | grep -qv '^P|M$'; then echo "Personal ohne Monteurkennung"; exit 1; fi
