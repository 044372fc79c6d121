#!/usr/bin/env bash
# A session recorded live and replayed from its file ends on the same screen.
source "$(dirname "$0")/lib.sh"
capture=${VANDREL_CAPTURES:?}/bu353s4.log

e2e_pty
e2e_start --com1="$E2E_DIR/ttyV0" --record="$E2E_DIR/session.nmea"
grep -v '^#' "$capture" >"$E2E_DIR/ttyV1"
# 90 lines: eleven redraws, the last at line 88.
e2e_wait_row 10 '^Satellite ID: 11,' 30
sleep 1
live=$(e2e_screen | sed -n '5,22p')
e2e_keys Escape
e2e_wait_exit 0
cmp -s <(grep -v '^#' "$capture") "$E2E_DIR/session.nmea" || e2e_fail "the recording differs from what came over the line"

e2e_start --com1="$E2E_DIR/session.nmea"
e2e_wait_row 10 '^Satellite ID: 11,' 30
sleep 1
replayed=$(e2e_screen | sed -n '5,22p')
[ "$live" = "$replayed" ] || e2e_fail "replayed screen differs: $(diff <(echo "$live") <(echo "$replayed"))"
e2e_keys Escape
e2e_wait_exit 0
e2e_finish
