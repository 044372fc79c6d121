#!/usr/bin/env bash
# Started where another process group has the terminal (with & from a
# job-control shell, or by timeout, which runs its command in a process
# group of its own), the program is never stopped by the terminal: it runs
# without drawing, ends on SIGTERM and SIGINT with the terminal as it was,
# and draws once it is in the foreground.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/terminal_lib.sh"

program="$(printf %q "$VANDREL") --com1=sim:// 1 9600 0 2>$E2E_DIR/stderr"
# The modes first: e2e_wait_exit reads them once the status is there.
ended="s=\$?; stty -g >$E2E_DIR/modes.after; echo \$s >$E2E_DIR/status"
note="the terminal belongs to another process group (started with &, or by timeout without --foreground): the monitor runs, but draws nothing and reads no key until it is in the foreground"
# What is typed at the prompt to start it | what ends it | the status | what
# the screen shows meanwhile ("none": nothing of the program's).
cases=(
    "$program &|kill %1; wait \$!; $ended|255|none"
    "$program &|kill -INT %1; wait \$!; $ended|255|none"
    "$program &|fg; $ended|0|screen"
    # From a script, as a shell without job control runs it: there timeout
    # moves into a group of its own. (An interactive shell has made it the
    # leader of the job's group already, and it stays in front.)
    "bash -c $(printf %q "timeout 3 $program; $ended")||124|none"
)

state_of() { awk '{print $3}' "/proc/$1/stat" 2>/dev/null; }

for c in "${cases[@]}"; do
    IFS='|' read -r start end status shows <<<"$c"
    rm -f "$E2E_DIR"/status "$E2E_DIR"/modes.* "$E2E_DIR"/stderr
    e2e_tmux kill-server 2>/dev/null || true
    e2e_new_session "PS1='$ ' bash --norc --noprofile -i"
    e2e_wait_row 1 '^\$'
    e2e_keys "stty -g >$E2E_DIR/modes.before; clear" Enter
    for ((i = 0; i < 50; i++)); do
        e2e_screen | grep -q modes.before || break
        sleep 0.1
    done
    e2e_keys "$start" Enter
    pid=
    for ((i = 0; i < 100; i++)); do
        pid=$(pgrep -n -x "$(basename "$VANDREL")" -s "$(e2e_tmux display-message -p -t e2e '#{pane_pid}')" || true)
        [ -n "$pid" ] && break
        sleep 0.1
    done
    [ -n "$pid" ] || { e2e_fail "$start: the program did not start"; e2e_finish; }
    # The simulated receiver redraws every second: two seconds in which the
    # first terminal change would have stopped it.
    for ((i = 0; i < 20; i++)); do
        if [ "$(state_of "$pid")" = T ]; then
            e2e_fail "$start: the program was stopped by the terminal"
            break
        fi
        sleep 0.1
    done
    e2e_screen | grep -qE 'Vandrel 1\.1|Latitude|Baudrate' &&
        e2e_fail "$start: the program drew in the background: $(e2e_screen | head -n 5)"
    [ "$(cat "$E2E_DIR/stderr")" = "$note" ] || e2e_fail "$start: stderr reads '$(cat "$E2E_DIR/stderr")'"
    [ -n "$end" ] && e2e_keys "$end" Enter
    if [ "$shows" = screen ]; then
        e2e_wait_row 1 '^Vandrel 1\.1$'
        e2e_wait_row 6 '^Latitude: '
        expect=$(e2e_row 6)
        e2e_keys d
        e2e_wait_row_change 6 "$expect"
        e2e_pane_modes | grep -qw -- '-icanon' || e2e_fail "$start: in front, the terminal is not the program's"
        e2e_keys Escape
    fi
    e2e_wait_exit "$status"
    if [ "$shows" = none ]; then
        e2e_screen | grep -qE 'Vandrel 1\.1|Latitude|Baudrate' &&
            e2e_fail "$start: the end drew over the shell: $(e2e_screen | head -n 5)"
    fi
    kill -0 "$pid" 2>/dev/null && e2e_fail "$start: the program still runs"
done
e2e_finish
