#!/usr/bin/env bash
# Side by side: gpsmon and vandrel, each in a tmux pane of 80x25, each
# reading the same 9600-baud stream through a pseudo-terminal. Measures CPU
# (all threads, from /proc/PID/task/*/schedstat), peak resident memory
# (VmHWM) and the bytes each writes to its terminal (tmux pipe-pane).
#
#   bench/monitor_vs_gpsmon.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
seconds=${2:-120}
capture=${CAPTURE:-tests/data/captures/bu353s4.log}
work=$(mktemp -d)
socket=vandrel-bench-$$
trap 'tmux -L $socket kill-server 2>/dev/null; kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT

cpu_ns() { # pid: CPU time of all its threads, in nanoseconds
    local total=0 t
    for t in /proc/"$1"/task/*/schedstat; do
        total=$((total + $(cut -d' ' -f1 "$t")))
    done
    echo "$total"
}

measure() { # name, then the command with @TTY@ for the device
    local name=$1
    shift
    socat pty,raw,echo=0,link="$work/$name.tty" pty,raw,echo=0,link="$work/$name.feed" &
    sleep 1
    "$build/bench/nmea_feed" "$capture" "$work/$name.feed" 9600 &
    local feeder=$!
    # gpsmon takes a device only by its /dev name.
    local tty
    tty=$(readlink -f "$work/$name.tty")
    local cmd=("${@//@TTY@/$tty}")
    tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 -s "$name" "$(printf '%q ' "${cmd[@]}")"
    tmux -L "$socket" set-option -t "$name" status off >/dev/null
    tmux -L "$socket" pipe-pane -t "$name" -o "cat >$work/$name.out"
    sleep 5 # start-up and the first screens are not the steady state
    local pid
    pid=$(pgrep -f -n "^${cmd[0]} .*$tty")
    local cpu0 bytes0 cpu1 bytes1
    cpu0=$(cpu_ns "$pid")
    bytes0=$(stat -c %s "$work/$name.out")
    sleep "$seconds"
    cpu1=$(cpu_ns "$pid")
    bytes1=$(stat -c %s "$work/$name.out")
    local hwm
    hwm=$(awk '/VmHWM/ {print $2}' /proc/"$pid"/status)
    kill "$feeder" 2>/dev/null || true
    tmux -L "$socket" kill-session -t "$name"
    awk -v n="$name" -v c=$((cpu1 - cpu0)) -v s="$seconds" -v b=$((bytes1 - bytes0)) -v m="$hwm" \
        'BEGIN { printf "%-8s  CPU %.3f%% of a core   peak RSS %.1f MB   terminal %.0f bytes/s\n",
                 n, c / (s * 1e9) * 100, m / 1024, b / s }'
}

measure gpsmon gpsmon @TTY@
measure vandrel "$build/vandrel" --com1=@TTY@ 1 9600 0
