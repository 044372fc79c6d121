#!/usr/bin/env bash
# A receiver on a pseudo-terminal: the keys change what they should, and
# Ctrl-C ends the program with status 255 and the terminal restored.
source "$(dirname "$0")/lib.sh"
capture=${VANDREL_CAPTURES:?}/bu353s4.log

e2e_pty
# The receiver keeps talking for as long as the test runs.
e2e_background bash -c 'while :; do grep -v "^#" "$1"; done >"$2"' feeder "$capture" "$E2E_DIR/ttyV1"

e2e_start --com1="$E2E_DIR/ttyV0" 1 9600 0
e2e_wait_row 6 '^Latitude: 37\.7847[0-9]{2}°S, Longitude: 175\.31489[0-9]°E, Atitude: 60\.[0-9]0M$'
e2e_wait_row 5 '^UTC\+0: 3:07:[0-9]{2}, 31\.12\.2014, Fix: 1 \(valid\), Fix mode: 3D$'
e2e_wait_row 8 '^PDOP: 1\.8, HDOP: 1\.1, VDOP: 1\.5, Satellites in view: 12$'

e2e_keys d
e2e_wait_row 6 "^Latitude: 37°47'0[0-9]\.[0-9]{2}\"S, Longitude: 175°18'5[0-9]\.[0-9]{2}\"E, Atitude: "
e2e_keys d
e2e_wait_row 6 '^Latitude: 37\.7847'

e2e_keys +
e2e_wait_row 5 '^UTC\+1: 4:07:'
e2e_keys - -
e2e_wait_row 5 '^UTC\+(-1|23): 2:07:'
# A GGA brings the negative offset into 0..23: the same local time.
e2e_wait_row 5 '^UTC\+23: 2:07:'

e2e_keys C-c
e2e_wait_exit 255
e2e_finish
