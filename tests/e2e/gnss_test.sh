#!/usr/bin/env bash
# A receiver that sends its fix under talker GN (a u-blox 8 capture): without
# --gnss no fix, and a line on standard error at the end that names --gnss;
# with it the position on row 6 and nothing on standard error.
source "$(dirname "$0")/lib.sh"
capture="${VANDREL_CAPTURES:?}/ublox-8.log"

e2e_start --com1="$capture"
# The GPGSV sentences are decoded: the satellites in view are there.
e2e_wait_row 8 'Satellites in view: 16$'
e2e_row 5 | grep -qF 'Fix: 0 (invalid), Fix mode: 0D' || e2e_fail "row 5 without --gnss: '$(e2e_row 5)'"
e2e_row 6 | grep -qE '^Latitude: 0\.000000° , Longitude: 0\.000000° ' ||
    e2e_fail "row 6 without --gnss: '$(e2e_row 6)'"
e2e_keys Escape
e2e_wait_exit 0
[ "$(wc -l <"$E2E_DIR/stderr")" = 1 ] || e2e_fail "expected one line on stderr, got: $(cat "$E2E_DIR/stderr")"
grep -q -- '--gnss' "$E2E_DIR/stderr" || e2e_fail "the line does not name --gnss: $(cat "$E2E_DIR/stderr")"

e2e_start --gnss --com1="$capture"
e2e_wait_row 6 '^Latitude: 44\.0689[0-9]{2}°N, Longitude: 121\.3142[0-9]{2}°W, Atitude: 114[0-9]\.[0-9]0M$'
e2e_row 5 | grep -qE '^UTC\+0: 0:09:[0-9]{2}, 10\.01\.2017, Fix: 1 \(valid\), Fix mode: 3D$' ||
    e2e_fail "row 5 with --gnss: '$(e2e_row 5)'"
e2e_keys Escape
e2e_wait_exit 0
[ ! -s "$E2E_DIR/stderr" ] || e2e_fail "stderr with --gnss: $(cat "$E2E_DIR/stderr")"
e2e_finish
