#!/usr/bin/env bash
# A recording that cannot be written stops, and only it: the monitor runs on,
# and one line on standard error says so once the terminal is back.
source "$(dirname "$0")/lib.sh"
fixtures=$(dirname "$0")/fixtures

e2e_start --com1="$fixtures/bu353s4-first8.nmea" --record=/dev/full
e2e_wait_row 22 '^0102030405'
e2e_expect_row 6 "Latitude: 37.784793°S, Longitude: 175.314890°E, Atitude: 60.10M"
e2e_keys Escape
e2e_wait_exit 0
[ "$(wc -l <"$E2E_DIR/stderr")" = 1 ] || e2e_fail "expected one line on stderr, got: $(cat "$E2E_DIR/stderr")"
grep -q '/dev/full.*stopped' "$E2E_DIR/stderr" || e2e_fail "no word of the stopped recording: $(cat "$E2E_DIR/stderr")"
e2e_finish
