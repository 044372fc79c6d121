#!/usr/bin/env bash
# A terminal the program cannot show its screen on: a type this machine has
# no description for, TERM unset or empty, a terminal that cannot address
# the cursor. The program ends at once, before anything is drawn, with one
# line that names the type and what to do, status 255; the terminal is left
# as it was.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/terminal_lib.sh"

advice="set TERM to the terminal's type (such as xterm-256color), or run the program under tmux or screen"
unknown="(no terminfo description of it): install its description, or set TERM to a type this machine knows (such as xterm-256color), or run the program under tmux or screen"
cases=(
    'export TERM=vandrel-no-such-terminal|the terminal type "vandrel-no-such-terminal" is unknown here '"$unknown"
    'unset TERM|the terminal type is not set: '"$advice"
    'export TERM=|the terminal type is not set: '"$advice"
    'export TERM=dumb|the terminal type "dumb" cannot place the cursor: '"$advice"
)
# A terminal users have whose description is often missing.
if ! infocmp xterm-kitty >/dev/null 2>&1; then
    cases+=('export TERM=xterm-kitty|the terminal type "xterm-kitty" is unknown here '"$unknown")
else
    echo "xterm-kitty is described here: the unknown type is tried under another name only"
fi

for c in "${cases[@]}"; do
    prelude=${c%%|*}
    expected=${c#*|}
    e2e_start_after "echo shell-was-here; $prelude" --com1=sim:// 1 9600 0
    e2e_wait_exit 255
    [ "$(cat "$E2E_DIR/stderr")" = "$expected" ] ||
        e2e_fail "$prelude: stderr reads '$(cat "$E2E_DIR/stderr")', expected '$expected'"
    # Nothing drawn: the shell's line, the cursor below it, no banner.
    [ "$(e2e_row 1)" = "shell-was-here" ] || e2e_fail "$prelude: row 1 reads '$(e2e_row 1)'"
    ! e2e_screen | grep -q Vandrel || e2e_fail "$prelude: the screen was drawn"
    [ "$(e2e_cursor)" = "1 2" ] || e2e_fail "$prelude: cursor at $(e2e_cursor)"
done
e2e_finish
