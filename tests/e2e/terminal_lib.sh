# shellcheck shell=bash
# More helpers for the end-to-end tests of the terminal, after lib.sh: the
# pane's terminal type, the pane's tty and the terminal's modes while the
# program runs.

# The terminal type tmux gives its panes (TERM), for the panes started after.
e2e_set_term() {
    echo "set -g default-terminal $1" >"$E2E_DIR/tmux.conf"
}
: >"$E2E_DIR/tmux.conf"
e2e_tmux() { tmux -L "$E2E_SOCKET" -f "$E2E_DIR/tmux.conf" "$@"; }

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
