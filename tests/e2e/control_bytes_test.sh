#!/usr/bin/env bash
# Fields holding ESC, BEL, BS and a byte above 0x7F show as their glyphs and
# leave the terminal undisturbed.
source "$(dirname "$0")/lib.sh"
fixtures=$(dirname "$0")/fixtures

e2e_start --com1="$fixtures/control-bytes.nmea"
e2e_wait_row 22 '^0102030405'
e2e_expect_row 5 "UTC+0: 3:07:22, 31.12.2014, Fix: 1 (valid), Fix mode: 3D"
e2e_expect_row 6 "Latitude: 37.784795°←, Longitude: 175.314888°•, Atitude: 60.10◘"
e2e_expect_row 7 "Speed: 0.0 m/h, Heading: 0.0°, Above mean sea level: 23.70█"
e2e_expect_row 8 "PDOP: 1.8, HDOP: 1.1, VDOP: 1.5, Satellites in view: 0"
e2e_expect_row 3 "COM1, I/O base: 3F8h, Baudrate: 9600 initialized..."
e2e_keys Escape
e2e_wait_exit 0
e2e_finish
