#!/usr/bin/env bash
# The pages on a receiver of three systems (the u-blox 8 capture with
# --gnss): F2 the sky and F3 the signals show its satellites, F1 after them
# is the status screen again; Tab steps through the pages, and d, + and ESC
# act on every page as on the status page.
source "$(dirname "$0")/lib.sh"
capture="${VANDREL_CAPTURES:?}/ublox-8.log"

expect_screen_lacks() {
    if e2e_screen | grep -qE -- "$1"; then
        e2e_fail "$2: /$1/ is on the screen"
    fi
}

status_rows() {
    e2e_expect_row 1 "Vandrel 1.1"
    e2e_expect_row 3 "COM1, I/O base: 3F8h, Baudrate: 9600 initialized..."
    e2e_expect_row 4 ""
    e2e_wait_row 22 '^0102030405060708091011121314151617181920212223242526272829303132$'
    e2e_row 9 | grep -qE '^Satellites navigation \[12\]: ' || e2e_fail "row 9: '$(e2e_row 9)'"
    e2e_row 10 | grep -qE '^Satellite ID: [0-9]+, Elevation: ' || e2e_fail "row 10: '$(e2e_row 10)'"
}

e2e_start --gnss --com1="$capture"
e2e_wait_row 6 '^Latitude: 44\.0689[0-9]{2}°N, Longitude: 121\.3142[0-9]{2}°W, '
startup=$(e2e_screen | sed -n 1,3p)

# F2: every satellite of GPS, GLONASS and SBAS in the table, with its place
# in the sky; the used ones marked on the plot.
e2e_keys F2
e2e_wait_row 1 '^ F1 Status  \[F2 Sky\]  F3 Signals  .*Tab next  ESC quit$'
e2e_wait_row 2 '^In view/used:  GPS 13/[0-9]+  GLONASS 9/[0-9]+  SBAS 3/'
e2e_wait_screen 'G09  67 312 [0-9 ]{2}'
e2e_wait_screen 'R06  76 297 [0-9 ]{2}'
e2e_wait_screen 'S33  31 150 --'
e2e_wait_screen '\*G09'
expect_screen_lacks 'Atitude|Satellites navigation' "the sky page"

# d on the sky page; Tab to the signals page.
e2e_keys d
e2e_keys Tab
e2e_wait_row 1 '\[F3 Signals\]'
e2e_wait_row 20 'GPS.*GLONASS.*'
e2e_wait_row 3 '^dB-Hz'
# Under the bars each ID stands as a column, the letter, then its digits
# one above the other, with its use mark above it: every satellite of the
# three systems, G09 and R06 used.
e2e_screen | sed -n 16,19p >"$E2E_DIR/under"
ids=$(awk '{ row[NR] = $0 } END {
    for (c = 1; c <= 80; c++) {
        id = substr(row[2], c, 1) substr(row[3], c, 1) substr(row[4], c, 1)
        if (id ~ /^[A-Z][0-9][0-9]$/) printf "%s%s ", substr(row[1], c, 1), id
    }
}' "$E2E_DIR/under")
expected='oG02 *G03 oG04 oG06 *G07 oG08 *G09 *G16 *G22 *G23 *G26 *G27 oG30 *R05 *R06 *R07 *R09 *R15 *R16 oR17 oR23 oR24 oS33 oS35 oS38 '
[ "$ids" = "$expected" ] || e2e_fail "under the bars: '$ids'"
# + on the signals page; Tab on through the fix and line pages to the
# status page.
e2e_keys +
e2e_keys Tab
e2e_wait_row 1 '\[F4 Fix\]'
e2e_keys Tab
e2e_wait_row 1 '\[F5 Line\]'
e2e_keys Tab
e2e_wait_row 1 '^Vandrel 1\.1$'
[ "$(e2e_screen | sed -n 1,3p)" = "$startup" ] || e2e_fail "rows 1 to 3 are not those of the start"
# The d and + of the other pages are on it by the next redraw.
e2e_wait_row 5 '^UTC\+1: 1:09:[0-9]{2}, 10\.01\.2017, Fix: 1 \(valid\), Fix mode: 3D$'
e2e_wait_row 6 "^Latitude: 44°04'0[0-9]\.[0-9]{2}\"N, Longitude: 121°18'5[0-9]\.[0-9]{2}\"W, Atitude: "
status_rows
expect_screen_lacks 'In view/used|dB-Hz' "the status page"

# Tab and Shift+Tab, then ESC on the sky page.
e2e_keys Tab
e2e_wait_row 1 '\[F2 Sky\]'
e2e_keys BTab
e2e_wait_row 1 '^Vandrel 1\.1$'
e2e_keys BTab
e2e_wait_row 1 '\[F5 Line\]'
e2e_keys F2
e2e_wait_row 1 '\[F2 Sky\]'
e2e_keys Escape
e2e_wait_exit 0
[ "$(e2e_cursor)" = "1 23" ] || e2e_fail "cursor at $(e2e_cursor) after ESC on the sky page"
[ ! -s "$E2E_DIR/stderr" ] || e2e_fail "stderr: $(cat "$E2E_DIR/stderr")"

# ESC on the signals page, and on the status page after the others.
e2e_start --gnss --com1="$capture"
e2e_wait_row 6 '^Latitude: 44\.'
e2e_keys F3
e2e_wait_row 1 '\[F3 Signals\]'
e2e_keys Escape
e2e_wait_exit 0
[ "$(e2e_cursor)" = "1 23" ] || e2e_fail "cursor at $(e2e_cursor) after ESC on the signals page"

e2e_start --gnss --com1="$capture"
e2e_wait_row 6 '^Latitude: 44\.'
e2e_keys F3 F2 F1
e2e_wait_row 1 '^Vandrel 1\.1$'
status_rows
e2e_keys Escape
e2e_wait_exit 0
[ "$(e2e_cursor)" = "1 23" ] || e2e_fail "cursor at $(e2e_cursor) after ESC on the status page"
e2e_finish
