#!/usr/bin/env bash
# The command line as a user meets it: the syntax line, refused baud rates,
# a source that cannot be opened.
source "$(dirname "$0")/lib.sh"
fixtures=$(dirname "$0")/fixtures

# Exactly one argument: the syntax line and status 0.
e2e_start --com1="$fixtures/bu353s4-first8.nmea" 1
e2e_wait_exit 0
e2e_screen | grep -qxF 'Syntax: VANDREL COM_port[1-4] baudrate[50-115200] timezone_offset[+-12]' ||
    e2e_fail "no syntax line"

# A refused baud rate: one line naming the range, status 255, no port touched.
for baud in 0 -9600 fast 49 115201; do
    e2e_start --com1="$fixtures/bu353s4-first8.nmea" 1 "$baud" 0
    e2e_wait_exit 255
    e2e_screen | grep -q '50 to 115200' || e2e_fail "baud $baud: no line naming the accepted range"
done

# A source that cannot be opened: one line on standard error, status 255.
e2e_start --com1="$E2E_DIR/no-such-device"
e2e_wait_exit 255
[ "$(wc -l <"$E2E_DIR/stderr")" = 1 ] || e2e_fail "expected one line on stderr, got: $(cat "$E2E_DIR/stderr")"
grep -qF "$E2E_DIR/no-such-device" "$E2E_DIR/stderr" || e2e_fail "the error does not name the source"
e2e_finish
