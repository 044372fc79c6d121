# Helpers for the end-to-end tests: the built program in a tmux pane of
# 80x25, its screen read with capture-pane, keys sent with send-keys.
# Each test script sources this file and calls e2e_start first.
set -euo pipefail

: "${VANDREL:?path of the built program}"
E2E_DIR=$(mktemp -d "${TMPDIR:-/tmp}/vandrel-e2e.XXXXXX")
E2E_SOCKET="vandrel-e2e-$$"
E2E_FAILED=0

e2e_tmux() { tmux -L "$E2E_SOCKET" -f /dev/null "$@"; }

# A fresh tmux server for a new session, on a socket of its own, so that a
# server still shutting down from the session before is never met; tmux
# that cannot start one at once (a machine under load) is tried again.
E2E_SOCKETS=()
e2e_new_session() {
    local attempt
    for attempt in 1 2 3; do
        E2E_SOCKET="vandrel-e2e-$$-${#E2E_SOCKETS[@]}"
        E2E_SOCKETS+=("$E2E_SOCKET")
        if e2e_tmux new-session -d -x 80 -y 25 -s e2e "$@"; then
            e2e_tmux set-option -t e2e status off >/dev/null
            e2e_guard_server
            return 0
        fi
        sleep 0.5
    done
    e2e_fail "tmux could not start a session"
    e2e_finish
}

# A tmux server leaves the test's process tree, and the program and its
# pane with it: a test that ends without its traps (ctest kills a test that
# times out with SIGKILL) would leave them running. A watcher that the server
# runs itself ends the server, and the directory, once the test is gone.
e2e_guard_server() {
    e2e_tmux run-shell -b "while kill -0 $$ 2>/dev/null; do sleep 1; done; \
tmux -L $E2E_SOCKET kill-server; rm -rf '$E2E_DIR'" 2>/dev/null || true
}

E2E_BACKGROUND=()

e2e_cleanup() {
    local socket
    for socket in "${E2E_SOCKETS[@]}" "$E2E_SOCKET"; do
        tmux -L "$socket" kill-server 2>/dev/null || true
        # kill-server leaves the socket's file behind.
        rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$socket"
    done
    local pid
    for pid in "${E2E_BACKGROUND[@]}" ${E2E_DEADLINE:+"$E2E_DEADLINE"}; do
        pkill -P "$pid" 2>/dev/null || true
        kill "$pid" 2>/dev/null || true
    done
    rm -rf "$E2E_DIR"
}

# Runs a helper process for the length of the test, away from the test's
# own output (ctest waits for whatever holds it).
e2e_background() {
    "$@" </dev/null >/dev/null 2>&1 &
    E2E_BACKGROUND+=($!)
}
trap e2e_cleanup EXIT
# A signal (Ctrl-C, the deadline below) fails the test and takes the same
# way out.
trap 'e2e_fail "ended by a signal"; e2e_finish' INT TERM HUP
# The test's own deadline, before ctest's (120 s): a test that hangs says
# so, with its screen, and cleans up after itself.
(sleep "${E2E_TIMEOUT:-100}" && kill -TERM $$) </dev/null >/dev/null 2>&1 &
E2E_DEADLINE=$!

e2e_fail() {
    echo "FAIL: $*" >&2
    E2E_FAILED=1
}

# Runs the program with the given arguments in a fresh 80x25 pane. The pane's
# shell records the terminal's modes before and after, the exit status, and
# then waits, so that the screen as the program left it can be read.
e2e_start() { e2e_start_after "" "$@"; }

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
    e2e_new_session "bash --norc --noprofile $E2E_DIR/run.sh"
}

e2e_screen() { e2e_tmux capture-pane -p -t e2e; }

# Row N (1-based) of the pane, trailing blanks removed.
e2e_row() { e2e_screen | sed -n "${1}p" | sed 's/[[:space:]]*$//'; }

# Waits until row N matches the extended regular expression, or fails.
e2e_wait_row() {
    local row=$1 pattern=$2 timeout=${3:-20} i
    for ((i = 0; i < timeout * 10; i++)); do
        if e2e_row "$row" | grep -qE -- "$pattern"; then
            return 0
        fi
        sleep 0.1
    done
    e2e_fail "row $row never matched /$pattern/; it reads: '$(e2e_row "$row")'"
    e2e_finish
}

# Waits until some row of the pane matches the extended regular expression,
# or fails.
e2e_wait_screen() {
    local pattern=$1 timeout=${2:-20} i
    for ((i = 0; i < timeout * 10; i++)); do
        if e2e_screen | grep -qE -- "$pattern"; then
            return 0
        fi
        sleep 0.1
    done
    e2e_fail "no row matched /$pattern/"
    e2e_finish
}

e2e_expect_row() {
    local row=$1 expected=$2 actual
    actual=$(e2e_row "$row")
    if [ "$actual" != "$expected" ]; then
        e2e_fail "row $row: expected '$expected', got '$actual'"
    fi
}

e2e_keys() { e2e_tmux send-keys -t e2e "$@"; }

# The program's pid: the child of the pane's shell.
e2e_pid() { pgrep -P "$(cat "$E2E_DIR/shell.pid")" -x "$(basename "$VANDREL")" | head -n 1; }

# Waits for the program to end and checks its status and the terminal.
e2e_wait_exit() {
    local expected=$1 i
    for ((i = 0; i < 200; i++)); do
        [ -s "$E2E_DIR/status" ] && break
        sleep 0.1
    done
    if [ ! -s "$E2E_DIR/status" ]; then
        e2e_fail "the program did not end"
        e2e_finish
    fi
    local status
    status=$(cat "$E2E_DIR/status")
    [ "$status" = "$expected" ] || e2e_fail "exit status $status, expected $expected"
    cmp -s "$E2E_DIR/modes.before" "$E2E_DIR/modes.after" ||
        e2e_fail "terminal modes changed: $(cat "$E2E_DIR/modes.before") -> $(cat "$E2E_DIR/modes.after")"
    local state
    state=$(e2e_tmux display-message -p -t e2e '#{cursor_flag} #{alternate_on}')
    [ "${state%% *}" = 1 ] || e2e_fail "cursor left hidden"
    [ "${state##* }" = 0 ] || e2e_fail "terminal left on the alternate screen"
}

# Cursor position after the program ended, 1-based "column row".
e2e_cursor() {
    local xy
    xy=$(e2e_tmux display-message -p -t e2e '#{cursor_x} #{cursor_y}')
    echo "$((${xy%% *} + 1)) $((${xy##* } + 1))"
}

# A pseudo-terminal pair: the program opens $E2E_DIR/ttyV0, the test writes
# into $E2E_DIR/ttyV1.
# socat makes its links before it sets the ptys raw; the test writes
# nothing before the far end is (or a LF would reach the program as CR LF).
# The line end the program sets raw itself.
e2e_pty() {
    e2e_background socat pty,raw,echo=0,link="$E2E_DIR/ttyV0" pty,raw,echo=0,link="$E2E_DIR/ttyV1"
    local i
    for ((i = 0; i < 50; i++)); do
        if [ -e "$E2E_DIR/ttyV0" ] &&
            [ "$(stty -a -F "$E2E_DIR/ttyV1" 2>/dev/null | tr ' ;' '\n\n' |
                grep -cxE -- '-icanon|-echo|-opost')" = 3 ]; then
            return 0
        fi
        sleep 0.1
    done
    e2e_fail "socat made no raw pty"
    e2e_finish
}

# A case that cannot run here: reported to ctest as skipped (status 77, the
# tests' SKIP_RETURN_CODE), never passed; what failed before still fails.
e2e_skip() {
    [ "$E2E_FAILED" -eq 0 ] || e2e_finish
    echo "skipped: $*"
    exit 77
}

e2e_finish() {
    if [ "$E2E_FAILED" -ne 0 ]; then
        echo "--- screen:" >&2
        e2e_screen >&2 || true
        echo "--- stderr:" >&2
        cat "$E2E_DIR/stderr" >&2 2>/dev/null || true
        exit 1
    fi
    echo "ok"
}
