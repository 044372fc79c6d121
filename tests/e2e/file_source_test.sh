#!/usr/bin/env bash
# A capture replayed from a file: the screen after the first redraw, then ESC.
source "$(dirname "$0")/lib.sh"
fixtures=$(dirname "$0")/fixtures

e2e_start --com1="$fixtures/bu353s4-first8.nmea"
e2e_wait_row 22 '^0102030405'
e2e_expect_row 1 "Vandrel 1.1"
e2e_row 2 | grep -qE '^Compiled by GCC .+ at [0-9]{2}:[0-9]{2}:[0-9]{2}, [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4}$' ||
    e2e_fail "build line: '$(e2e_row 2)'"
e2e_expect_row 3 "COM1, I/O base: 3F8h, Baudrate: 9600 initialized..."
e2e_expect_row 4 ""
e2e_expect_row 5 "UTC+0: 3:07:21, 31.12.2014, Fix: 1 (valid), Fix mode: 3D"
e2e_expect_row 6 "Latitude: 37.784793°S, Longitude: 175.314890°E, Atitude: 60.10M"
e2e_expect_row 7 "Speed: 0.0 m/h, Heading: 0.0°, Above mean sea level: 23.70M"
e2e_expect_row 8 "PDOP: 1.8, HDOP: 1.1, VDOP: 1.5, Satellites in view: 0"
e2e_expect_row 9 "Satellites navigation [8]: 17 28 6 1 30 20 26 13"
e2e_expect_row 10 "Satellite ID: 1, Elevation: 0°, Azimuth: 0°, SNR: 0dBHz"
for row in 11 12 13 14 15 16 17 18 19 20; do
    e2e_expect_row "$row" ""
done
e2e_expect_row 21 "$(printf ' _%.0s' {1..32})"
e2e_expect_row 22 "0102030405060708091011121314151617181920212223242526272829303132"

e2e_keys Escape
e2e_wait_exit 0
[ "$(e2e_cursor)" = "1 23" ] || e2e_fail "cursor at $(e2e_cursor) after ESC, expected column 1, row 23"
# What the monitor drew stays on the terminal.
e2e_expect_row 5 "UTC+0: 3:07:21, 31.12.2014, Fix: 1 (valid), Fix mode: 3D"
e2e_finish
