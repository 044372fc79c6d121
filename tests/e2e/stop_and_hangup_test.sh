#!/usr/bin/env bash
# The terminal through stops and hang-ups: stopped and continued from a
# job-control shell, the program gets its modes and its whole screen back;
# a terminal that hangs up without a SIGHUP reaching the program ends it and
# frees the port; started with standard descriptors closed, it keeps fd 0 to
# 2 on /dev/null.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/terminal_lib.sh"
capture=${VANDREL_CAPTURES:?}/bu353s4.log

e2e_pty
e2e_background bash -c 'while :; do grep -v "^#" "$1"; done >"$2"' feeder "$capture" "$E2E_DIR/ttyV1"
device=$(readlink -f "$E2E_DIR/ttyV0")
decimal='^Latitude: 37\.7847[0-9]{2}°S, Longitude: 175\.31[0-9]{4}°E, Atitude: '
dms="^Latitude: 37°47'0[0-9]\.[0-9]{2}\"S, Longitude: 175°18'5[0-9]\.[0-9]{2}\"E, Atitude: "

# The program's process: gone within a few seconds, or fail.
wait_gone() {
    local pid=$1 i
    for ((i = 0; i < 100; i++)); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    e2e_fail "$2: the program (pid $pid) is still running"
}

# The program from the pane's shell, at 9600 on the pty; its pid in $pid.
start_from_shell() {
    e2e_keys "$(printf %q "$VANDREL") --com1=$E2E_DIR/ttyV0 1 9600 0 2>$E2E_DIR/stderr" Enter
    e2e_wait_row 6 "$decimal"
    pid=$(pgrep -P "$shell" -x "$(basename "$VANDREL")")
}

# SIGSTOP: the shell takes the terminal back, in its own modes, and writes
# over the chart.
stop_it() { # pid
    kill -STOP "$1"
    for ((i = 0; i < 100; i++)); do
        e2e_screen | grep -q 'Stopped' && break
        sleep 0.1
    done
    e2e_screen | grep -q 'Stopped' || e2e_fail "the shell did not see the program stop"
}

# The terminal in the program's modes: no line editing, no echo, no flow control.
expect_program_modes() { # when
    local modes mode
    modes=$(e2e_pane_modes)
    for mode in -icanon -echo -ixon; do
        grep -qw -- "$mode" <<<"$modes" || e2e_fail "$1 the terminal is not $mode"
    done
}

# ---- SIGSTOP and SIGCONT under a job-control shell ---------------------------
e2e_tmux kill-server 2>/dev/null || true
e2e_new_session "PS1='$ ' bash --norc --noprofile -i"
e2e_wait_row 1 '^\$'
e2e_keys "stty -g >$E2E_DIR/modes.before; clear" Enter
shell=$(e2e_tmux display-message -p -t e2e '#{pane_pid}')
start_from_shell
stop_it "$pid"
e2e_keys fg Enter
e2e_wait_row 1 '^Vandrel 1\.1$'
for ((i = 0; i < 50; i++)); do
    ! e2e_screen | grep -qE 'Stopped|^\$ fg' && break
    sleep 0.1
done
! e2e_screen | grep -qE 'Stopped|^\$ fg' || e2e_fail "the screen was not painted whole after fg"
e2e_row 3 | grep -qF 'COM1, I/O base: 3F8h, Baudrate: 9600 initialized...' || e2e_fail "row 3 after fg: $(e2e_row 3)"
expect_program_modes "after fg"
# A key acts at once, without Enter, and Ctrl-Z suspends nothing.
e2e_keys d
e2e_wait_row 6 "$dms"
e2e_keys C-z
e2e_keys d
e2e_wait_row 6 "$decimal"
e2e_keys Escape
wait_gone "$pid" "ESC after fg"
# The modes first: e2e_wait_exit reads them once the status is there.
e2e_keys "s=\$?; stty -g >$E2E_DIR/modes.after; echo \$s >$E2E_DIR/status" Enter
e2e_wait_exit 0
[ -s "$E2E_DIR/stderr" ] && e2e_fail "stderr after the stop: $(cat "$E2E_DIR/stderr")"

# ---- stopped, then continued in the background ---------------------------------
# With bg the terminal is the shell's: the program runs on but draws nothing
# over the shell, reads no key (a read would stop it) and gives the cursor
# back; fg brings its modes and its whole screen back. Ended in the
# background, it leaves the shell's terminal alone and is not stopped on
# the way out.
state_of() { awk '{print $3}' "/proc/$1/stat" 2>/dev/null; }
stop_and_bg() { # pid
    stop_it "$1"
    e2e_keys bg Enter
    e2e_keys clear Enter
    e2e_wait_row 1 '^\$'
    e2e_keys "echo still-a-shell" Enter
    e2e_wait_row 2 '^still-a-shell$'
    # Two seconds of the feed: a frame a second at the least, none drawn.
    sleep 2
    e2e_screen | grep -qE 'Vandrel|Latitude|Baudrate' &&
        e2e_fail "the program drew over the shell in the background: $(e2e_screen | head -n 8)"
    [ "$(e2e_tmux display-message -p -t e2e '#{cursor_flag}')" = 1 ] ||
        e2e_fail "the cursor stayed hidden at the shell's prompt"
    [ "$(state_of "$1")" != T ] || e2e_fail "the program is stopped in the background"
}
e2e_keys clear Enter
start_from_shell
stop_and_bg "$pid"
e2e_keys fg Enter
e2e_wait_row 1 '^Vandrel 1\.1$'
e2e_wait_row 6 "$decimal"
expect_program_modes "after bg and fg"
e2e_keys d
e2e_wait_row 6 "$dms"
stop_and_bg "$pid"
kill -TERM "$pid"
wait_gone "$pid" "SIGTERM in the background"
rm -f "$E2E_DIR/modes.after"
e2e_keys "stty -g >$E2E_DIR/modes.tmp && mv $E2E_DIR/modes.tmp $E2E_DIR/modes.after" Enter
for ((i = 0; i < 50; i++)); do
    [ -s "$E2E_DIR/modes.after" ] && break
    sleep 0.1
done
cmp -s "$E2E_DIR/modes.before" "$E2E_DIR/modes.after" ||
    e2e_fail "modes after the end in the background: $(cat "$E2E_DIR/modes.before") -> $(cat "$E2E_DIR/modes.after")"
e2e_screen | grep -qE 'Vandrel|Latitude|Baudrate' &&
    e2e_fail "the program's end drew over the shell: $(e2e_screen | head -n 8)"
rm -f "$E2E_DIR/status"

# ---- a hang-up that brings no SIGHUP ------------------------------------------
# The pane's shell, the session leader, ignores SIGHUP, and the kernel sends
# the hang-up's SIGHUP to it alone: the program learns of the end of its
# terminal only from its reads.
e2e_start_after "trap '' HUP" --com1="$E2E_DIR/ttyV0" 1 9600 0
e2e_wait_row 6 "$decimal"
pid=$(e2e_pid)
! flock -n -x "$device" true 2>/dev/null || e2e_fail "the port is not locked while the program runs"
e2e_tmux kill-pane -t e2e
wait_gone "$pid" "the terminal hung up"
for ((i = 0; i < 50; i++)); do
    [ -s "$E2E_DIR/status" ] && break
    sleep 0.1
done
[ "$(cat "$E2E_DIR/status" 2>/dev/null)" = 255 ] ||
    e2e_fail "after the hang-up: status '$(cat "$E2E_DIR/status" 2>/dev/null)', expected 255"
flock -n -x "$device" true || e2e_fail "the port is still locked after the hang-up"
timeout 2 cat "$device" >"$E2E_DIR/after-hangup" 2>&1 || true
grep -qE '^\$GP' "$E2E_DIR/after-hangup" || e2e_fail "the port cannot be read after the hang-up: $(head -c 200 "$E2E_DIR/after-hangup")"

# ---- standard descriptors closed ------------------------------------------------
# Each closed one is on /dev/null while the program runs, none of the
# descriptors it opens in its place (the recording, the port); the others are
# as given. With standard output closed the program's text goes nowhere, not
# into the recording.
for c in '<&-|0' '>&-|1' '2>&-|2' '<&- >&- 2>&-|0 1 2'; do
    redirections=${c%%|*}
    closed=${c#*|}
    rm -f "$E2E_DIR/recording"
    E2E_REDIRECTS="2>$E2E_DIR/stderr $redirections"
    e2e_start_after "" --com1="$E2E_DIR/ttyV0" --record="$E2E_DIR/recording" 1 9600 0
    unset E2E_REDIRECTS
    pid=$(e2e_wait_pid)
    for ((i = 0; i < 100; i++)); do
        [ "$(wc -l <"$E2E_DIR/recording" 2>/dev/null || echo 0)" -ge 16 ] && break
        sleep 0.1
    done
    for fd in 0 1 2; do
        target=$(readlink "/proc/$pid/fd/$fd" || echo closed)
        if [[ " $closed " == *" $fd "* ]]; then
            [ "$target" = /dev/null ] || e2e_fail "$redirections: fd $fd is $target, not /dev/null"
        elif [ "$fd" = 2 ]; then
            [ "$target" = "$E2E_DIR/stderr" ] || e2e_fail "$redirections: fd 2 is $target"
        else
            [[ "$target" == /dev/pts/* ]] || e2e_fail "$redirections: fd $fd is $target"
        fi
    done
    grep -qE 'Vandrel|Baudrate|UTC\+0|Latitude' "$E2E_DIR/recording" &&
        e2e_fail "$redirections: the program's text went into the recording"
    [ -s "$E2E_DIR/recording" ] || e2e_fail "$redirections: nothing recorded"
    if [[ " $closed " != *" 1 "* ]]; then
        e2e_wait_row 22 '^0102030405'
    fi
    e2e_keys Escape
    e2e_wait_exit 0
done
e2e_finish
