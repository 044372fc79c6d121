#!/usr/bin/env bash
# The hint row, row 24, as a user meets it: a port with nothing on it, a
# receiver at 4800 read at 9600, a receiver that sends its fix under talker
# GN without --gnss. Each shows its hint and clears it once mended; and the
# program leaves the hint rows blank, on ESC and on Ctrl-C alike.
source "$(dirname "$0")/lib.sh"
fixtures=$(dirname "$0")/fixtures
gn_capture=${VANDREL_CAPTURES:?}/ublox-8.log
# A receiver's second at 9600: its first eight sentences, 529 bytes, once a
# second, so that nothing piles up in the pty behind the line.
epoch=$fixtures/bu353s4-first8.nmea
receiver() { # FILE
    e2e_background bash -c 'while :; do cat "$1"; sleep 1; done >"$2"' feeder "$1" "$E2E_DIR/ttyV1"
}

stop_background() { # the last helper started
    local pid=${E2E_BACKGROUND[-1]}
    pkill -P "$pid" 2>/dev/null || true
    kill "$pid" 2>/dev/null || true
    unset 'E2E_BACKGROUND[-1]'
}

expect_hint_rows_blank() {
    e2e_expect_row 24 ""
    e2e_expect_row 25 ""
}

# ---- a port with nothing on it ------------------------------------------------------
e2e_pty
e2e_start --com1="$E2E_DIR/ttyV0" 1 9600 0
e2e_wait_row 24 '^COM1: nothing received for 5 s: is the receiver on this port, and powered\?$' 8
e2e_expect_row 5 ""
e2e_wait_row 24 '^COM1: nothing received for 10 s: ' 8
# The receiver is switched on.
receiver "$epoch"
e2e_wait_row 24 '^$' 5
e2e_wait_row 6 '^Latitude: 37\.7847[0-9]{2}°S, '
stop_background
e2e_wait_row 24 '^COM1: nothing received for 5 s: ' 8
e2e_keys C-c
e2e_wait_exit 255
expect_hint_rows_blank
read -r column row <<<"$(e2e_cursor)"
[ "$row" -gt 22 ] || e2e_fail "the shell's prompt would stand at row $row, column $column"
stop_background # the pty

# ---- a receiver at 4800, read at 9600 --------------------------------------------------
# The bytes a UART at 9600 reads from the receiver's stream, once a second.
bash "$fixtures/sampled_at_twice.sh" <"$epoch" >"$E2E_DIR/at-9600"
e2e_pty
receiver "$E2E_DIR/at-9600"
e2e_start --com1="$E2E_DIR/ttyV0" 1 9600 0
e2e_wait_row 24 "^COM1: the bytes are not NMEA sentences: is 9600 the receiver's rate\? 4800,$" 8
e2e_expect_row 25 "38400 and 115200 are common"
e2e_keys Escape
e2e_wait_exit 0
expect_hint_rows_blank
[ "$(e2e_cursor)" = "1 23" ] || e2e_fail "after ESC the cursor is at $(e2e_cursor)"
stop_background
# Mended: started at 4800, the UART reads what the receiver sends.
receiver "$epoch"
e2e_start --com1="$E2E_DIR/ttyV0" 1 4800 0
e2e_wait_row 6 '^Latitude: 37\.7847[0-9]{2}°S, '
e2e_expect_row 24 ""
sleep 2 # a while of sentences: still no hint
expect_hint_rows_blank
e2e_keys Escape
e2e_wait_exit 0
stop_background
stop_background # the pty

# ---- talker GN without --gnss ---------------------------------------------------------
e2e_start --com1="$gn_capture"
e2e_wait_row 24 '^the receiver sends talker GN: start with --gnss to show its fix$' 8
e2e_keys Escape
e2e_wait_exit 0
expect_hint_rows_blank
# Mended: with --gnss its fix is shown, and no hint.
e2e_start --gnss --com1="$gn_capture"
e2e_wait_row 6 '^Latitude: 44\.0689[0-9]{2}°N, '
sleep 2
e2e_expect_row 24 ""
e2e_keys Escape
e2e_wait_exit 0
e2e_finish
