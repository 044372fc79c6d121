#!/usr/bin/env bash
# From a line's LF to the terminal, as the user sees it: the monitor and the
# floor program side by side under bench/terminal_latency, each on a
# pseudo-terminal of its own as its serial device and another as its
# terminal, then their terminals' bytes played into a terminal emulator
# (pyte, Debian's python3-pyte) by bench/terminal_latency.py.
#
# Usage: bench/terminal_latency.sh [-b BUILD_DIR] [-m MODE[:BAUD]]... [-s SECONDS] [-v [NAME=]VANDREL_BINARY]...
#   MODE  b2b (115200 unless given) or RATEhz (1hz, 10hz; 9600 unless given)
#   Without -m: b2b:115200, then 1hz:9600.
#   Each -v is one more monitor in the same run (named NAME, or vandrel,
#   vandrel2, ...).
#   defaults: BUILD_DIR build-bench, SECONDS 60, VANDREL_BINARY BUILD_DIR/vandrel
set -euo pipefail

build='build-bench'
modes=()
seconds=60
monitors=()

usage() { # exit status
    sed -n '/^# Usage:/,/VANDREL_BINARY BUILD_DIR/s/^# \{0,1\}//p' "$0" >&2
    exit "$1"
}

while getopts b:m:s:v:h option; do
    case $option in
    b) build=$OPTARG ;;
    m) modes+=("$OPTARG") ;;
    s) seconds=$OPTARG ;;
    v) monitors+=("$OPTARG") ;;
    h) usage 0 ;;
    *) usage 2 ;;
    esac
done
shift $((OPTIND - 1))
(($# == 0)) || usage 2
[[ $seconds =~ ^[1-9][0-9]*$ ]] || usage 2
((${#modes[@]} > 0)) || modes=(b2b:115200 1hz:9600)
here=$(cd "$(dirname "$0")" && pwd)
((${#monitors[@]} > 0)) || monitors=("$build/vandrel")
source "$here/monitors.sh"
name_monitors floor -- "${monitors[@]}" || usage 2
floor=$(realpath "$build/bench/floor_monitor")
harness=$build/bench/terminal_latency
require_built terminal_latency "$build" "$floor" "$harness" "${monitor_binary[@]}"
if ! /usr/bin/python3 -c 'import pyte' 2>/dev/null; then
    echo "terminal_latency: pyte is missing; installing python3-pyte" >&2
    if ((EUID == 0)); then
        apt-get install -y python3-pyte >&2 || true
    elif command -v sudo >/dev/null; then
        sudo -n apt-get install -y python3-pyte >&2 || true
    fi
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for mode_rate in "${modes[@]}"; do
    mode=${mode_rate%%:*}
    case $mode in
    b2b) baud=115200 ;;
    *) baud=9600 ;;
    esac
    [[ $mode_rate == *:* ]] && baud=${mode_rate##*:}
    rm -f "$work"/*
    echo "mode $mode, $baud baud, $seconds s"
    commands=()
    for name in "${monitor_names[@]}"; do
        commands+=("$name=${monitor_binary[$name]} --com1=@TTY@ 1 $baud 0")
    done
    "$harness" "$mode:$baud" "$seconds" "$work" "${commands[@]}" "floor=$floor @TTY@ $baud"
    /usr/bin/python3 "$here/terminal_latency.py" "$work" "${monitor_names[@]}" floor
    echo
done
