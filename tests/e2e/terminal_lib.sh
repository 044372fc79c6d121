# shellcheck shell=bash
# More helpers for the end-to-end tests of the terminal, after lib.sh: the
# pane's terminal type, lines the pane's shell runs before the program, the
# pane's tty and the terminal's modes while the program runs.

# The terminal type tmux gives its panes (TERM), for the panes started after.
e2e_set_term() {
    echo "set -g default-terminal $1" >"$E2E_DIR/tmux.conf"
}
: >"$E2E_DIR/tmux.conf"
e2e_tmux() { tmux -L "$E2E_SOCKET" -f "$E2E_DIR/tmux.conf" "$@"; }

# As e2e_start, with the shell text PRELUDE run in the pane's shell after
# the modes are recorded and before the program starts (unset TERM, trap ''
# HUP, ...): e2e_start_after PRELUDE ARGS... The program's own redirections
# are E2E_REDIRECTS, standard error into $E2E_DIR/stderr unless set.
e2e_start_after() {
    local prelude=$1
    shift
    e2e_tmux kill-server 2>/dev/null || true
    rm -f "$E2E_DIR"/status "$E2E_DIR"/modes.*
    local args
    args=$(printf ' %q' "$@")
    cat >"$E2E_DIR/run.sh" <<SCRIPT
stty -g >"$E2E_DIR/modes.before"
echo \$\$ >"$E2E_DIR/shell.pid"
$prelude
$(printf '%q' "$VANDREL")$args ${E2E_REDIRECTS:-2>"$E2E_DIR/stderr"}
status=\$?
stty -g >"$E2E_DIR/modes.after"
echo \$status >"$E2E_DIR/status"
exec sleep 600
SCRIPT
    e2e_tmux new-session -d -x 80 -y 25 -s e2e "bash --norc --noprofile $E2E_DIR/run.sh"
    e2e_tmux set-option -t e2e status off >/dev/null
}

# The pane's terminal device, and its modes as stty shows them.
e2e_pane_tty() { e2e_tmux display-message -p -t e2e '#{pane_tty}'; }
e2e_pane_modes() { stty -a <"$(e2e_pane_tty)"; }

# Waits until the program has its pid, or fails.
e2e_wait_pid() {
    local i pid
    for ((i = 0; i < 100; i++)); do
        pid=$(e2e_pid 2>/dev/null || true)
        if [ -n "$pid" ]; then
            echo "$pid"
            return 0
        fi
        sleep 0.1
    done
    e2e_fail "the program did not start"
    e2e_finish
}

# Waits until row N reads otherwise than TEXT, or fails: the screen is
# still being drawn.
e2e_wait_row_change() {
    local row=$1 text=$2 i
    for ((i = 0; i < 100; i++)); do
        [ "$(e2e_row "$row")" != "$text" ] && return 0
        sleep 0.1
    done
    e2e_fail "row $row stayed '$text'"
    e2e_finish
}

# The program is still running: not ended, its process there.
e2e_expect_running() {
    if [ -s "$E2E_DIR/status" ]; then
        e2e_fail "$1: the program ended with status $(cat "$E2E_DIR/status")"
        e2e_finish
    fi
}
