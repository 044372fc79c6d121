#!/usr/bin/env bash
# Recordings to targets that are not plain files. A FIFO is opened without
# waiting: without a reader it is refused before anything is drawn, with one
# it carries the session. A recording that cannot be written stops, and only
# it: the monitor runs on, row 24 says so while the program's hint row is
# blank, and one line on standard error says so once the terminal is back.
source "$(dirname "$0")/lib.sh"
fixtures=$(dirname "$0")/fixtures
session="$fixtures/bu353s4-first8.nmea"

mkfifo "$E2E_DIR/fifo"

# No reader: status 255 at once, one line naming the FIFO, nothing drawn.
e2e_start --com1="$session" --record="$E2E_DIR/fifo"
e2e_wait_exit 255
grep -qF "$E2E_DIR/fifo: a FIFO that no program reads; start its reader first" "$E2E_DIR/stderr" ||
    e2e_fail "no word of the FIFO without a reader: $(cat "$E2E_DIR/stderr")"
[ "$(wc -l <"$E2E_DIR/stderr")" = 1 ] || e2e_fail "expected one line on stderr, got: $(cat "$E2E_DIR/stderr")"
e2e_screen | grep -q Vandrel && e2e_fail "the screen was drawn before the refusal"

# A reader: the session comes through the FIFO whole. The reader holds the
# FIFO open for writing too, so that it sees no end when a writer leaves.
e2e_background sh -c "exec <>'$E2E_DIR/fifo'; exec cat >'$E2E_DIR/through-fifo'"
reader=${E2E_BACKGROUND[-1]}
for ((i = 0; i < 50; i++)); do
    [ "$(readlink "/proc/$reader/fd/0" 2>/dev/null)" = "$E2E_DIR/fifo" ] && break
    sleep 0.1
done
e2e_start --com1="$session" --record="$E2E_DIR/fifo"
e2e_wait_row 22 '^0102030405'
e2e_keys Escape
e2e_wait_exit 0
for ((i = 0; i < 50; i++)); do
    cmp -s "$session" "$E2E_DIR/through-fifo" && break
    sleep 0.1
done
cmp -s "$session" "$E2E_DIR/through-fifo" || e2e_fail "the FIFO's reader got other bytes than came over the line"
[ -s "$E2E_DIR/stderr" ] && e2e_fail "a note for a recording that worked: $(cat "$E2E_DIR/stderr")"

# /dev/full: the screen as ever, the host's notice on row 24 while the
# program has no hint there, and the word at the end.
e2e_start --com1="$session" --record=/dev/full
e2e_wait_row 22 '^0102030405'
e2e_expect_row 6 "Latitude: 37.784793°S, Longitude: 175.314890°E, Atitude: 60.10M"
e2e_wait_row 24 '^recording stopped: no space left on device$' 4
e2e_keys Escape
e2e_wait_exit 0
[ "$(wc -l <"$E2E_DIR/stderr")" = 1 ] || e2e_fail "expected one line on stderr, got: $(cat "$E2E_DIR/stderr")"
grep -q '^recording to /dev/full stopped: No space left on device ([0-9]* bytes not recorded)$' "$E2E_DIR/stderr" ||
    e2e_fail "no word of the stopped recording: $(cat "$E2E_DIR/stderr")"
e2e_finish
