#!/usr/bin/env bash
# Side by side: the floor program (bench/floor_monitor.cpp), the monitor and
# gpsmon at once, each in a tmux pane of 80x25 on its own pseudo-terminal pair
# (socat), each fed the same capture by its own bench/nmea_feed, in each of
# the modes in turn. After 5 s of start-up, over the measuring window, per
# program:
#   CPU       time of all its threads (first field of /proc/PID/task/*/schedstat)
#   wakeups   voluntary context switches of all its threads (/proc/PID/task/*/status)
#   peak RSS  VmHWM at the end of the window
#   terminal  bytes it wrote to its pane (tmux pipe-pane)
#   line      bytes its feeder put on the line (the feeder's wchar)
# Threads are sampled every second and their increments added up, so a
# thread that ends inside the window takes its time with it (at most its last
# second is missed) and no sum goes backwards.
#
# Usage: bench/side_by_side.sh [-b BUILD_DIR] [-m MODE[:BAUD]]... [-s SECONDS] [-w SECONDS] [-c CAPTURE] [-v [NAME=]VANDREL_BINARY]...
#   MODE  b2b     the capture's sentences back to back (115200 unless given)
#         10hz    a 10 Hz receiver (38400 unless given)
#         1hz     a 1 Hz receiver (9600 unless given)
#         silent  nothing on the line (9600 unless given)
#   Without -m: b2b:115200 10hz:38400 1hz:9600 1hz:4800 silent:9600, in turn.
#   Each -v is one more monitor measured in the same run (named NAME, or
#   vandrel, vandrel2, ...), so that builds can be compared side by side.
#   -w: the start-up before the window (5 s unless given).
#   defaults: BUILD_DIR build-bench, SECONDS 60,
#             CAPTURE tests/data/captures/bu353s4.log, VANDREL_BINARY BUILD_DIR/vandrel
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build='build-bench'
modes=()
seconds=60
capture=$root/tests/data/captures/bu353s4.log
monitors=() # NAME=BINARY
settle=5

usage() { # exit status
    sed -n '/^# Usage:/,/VANDREL_BINARY BUILD_DIR/s/^# \{0,1\}//p' "$0" >&2
    exit "$1"
}

while getopts b:m:s:w:c:v:h option; do
    case $option in
    b) build=$OPTARG ;;
    m) modes+=("$OPTARG") ;;
    s) seconds=$OPTARG ;;
    w) settle=$OPTARG ;;
    c) capture=$OPTARG ;;
    v) monitors+=("$OPTARG") ;;
    h) usage 0 ;;
    *) usage 2 ;;
    esac
done
shift $((OPTIND - 1))
(($# == 0)) || usage 2
[[ $seconds =~ ^[1-9][0-9]*$ ]] || usage 2
[[ $settle =~ ^[0-9]+$ ]] || usage 2
((${#modes[@]} > 0)) || modes=(b2b:115200 10hz:38400 1hz:9600 1hz:4800 silent:9600)
for i in "${!modes[@]}"; do
    case ${modes[i]} in
    b2b) modes[i]=b2b:115200 ;;
    10hz) modes[i]=10hz:38400 ;;
    1hz | silent) modes[i]=${modes[i]}:9600 ;;
    b2b:[1-9]* | [1-9]*hz:[1-9]* | silent:[1-9]*) ;;
    *) usage 2 ;;
    esac
done
((${#monitors[@]} > 0)) || monitors=("$build/vandrel")
source "$(dirname "$0")/monitors.sh"
name_monitors floor gpsmon -- "${monitors[@]}" || usage 2
floor=$build/bench/floor_monitor
feeder=$build/bench/nmea_feed
require_built side_by_side "$build" "$floor" "$feeder" "${monitor_binary[@]}"
[[ -r $capture ]] || {
    echo "side_by_side: cannot read $capture" >&2
    exit 1
}

if ! command -v gpsmon >/dev/null; then
    echo "side_by_side: gpsmon is missing; installing gpsd-clients" >&2
    if ((EUID == 0)); then
        apt-get install -y gpsd-clients >&2 || true
    elif command -v sudo >/dev/null; then
        sudo -n apt-get install -y gpsd-clients >&2 || true
    fi
fi
programs=(floor "${monitor_names[@]}")
if command -v gpsmon >/dev/null; then
    programs+=(gpsmon)
else
    echo "side_by_side: gpsmon could not be installed; measuring without it" >&2
fi

work=$(mktemp -d)
# A server of its own for each mode, so that nothing of one mode can meet
# the next.
mode_index=0
socket=vandrel-bench-$$-$mode_index
socket_path=
helpers=() # socat and feeders of the mode being measured

# Ends `pids`: SIGTERM, then SIGKILL for whatever still runs after 3 s.
end_processes() {
    local p i alive
    (($# > 0)) || return 0
    kill "$@" 2>/dev/null || true
    for ((i = 0; i < 30; i++)); do
        alive=0
        for p in "$@"; do
            kill -0 "$p" 2>/dev/null && alive=1
        done
        ((alive)) || return 0
        sleep 0.1
    done
    kill -KILL "$@" 2>/dev/null || true
}

stop_mode() {
    local programs_left=()
    for name in "${!pid[@]}"; do
        programs_left+=("${pid[$name]}")
    done
    tmux -L "$socket" kill-server 2>/dev/null || true
    # The server leaves its socket behind.
    [[ -z $socket_path ]] || rm -f "$socket_path"
    socket_path=
    end_processes "${programs_left[@]}" "${helpers[@]}"
    if ((${#helpers[@]} > 0)); then
        wait "${helpers[@]}" 2>/dev/null || true
    fi
    helpers=()
    pid=()
    mode_index=$((mode_index + 1))
    socket=vandrel-bench-$$-$mode_index
}

cleanup() {
    set +e
    trap '' INT TERM # a second Ctrl-C does not cut the cleanup short
    stop_mode
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

printf 'set -g status off\nset -g remain-on-exit on\n' >"$work/tmux.conf"
tm() { tmux -L "$socket" -f "$work/tmux.conf" "$@"; }

wait_for_links() { # the two ends of a socat pair
    local i
    for ((i = 0; i < 50; i++)); do
        if [[ -e $1 && -e $2 ]]; then
            return 0
        fi
        sleep 0.1
    done
    echo "side_by_side: socat made no pseudo-terminals ($1)" >&2
    return 1
}

declare -A pid feeder_pid tty
start() { # name, then the command with @TTY@ for the device
    local name=$1
    shift
    rm -f "$work/$name.tty" "$work/$name.feed"
    socat pty,raw,echo=0,link="$work/$name.tty" pty,raw,echo=0,link="$work/$name.feed" \
        2>"$work/$name.socat.log" &
    helpers+=($!)
    wait_for_links "$work/$name.tty" "$work/$name.feed"
    # gpsmon takes a device only by its /dev name; all three get the same form.
    tty[$name]=$(readlink -f "$work/$name.tty")
    local command=("${@//@TTY@/${tty[$name]}}")
    tm new-session -d -s "$name" -x 80 -y 25 \
        "exec $(printf '%q ' "${command[@]}") 2>$(printf '%q' "$work/$name.err")"
    socket_path=$(tm display-message -p '#{socket_path}')
    : >"$work/$name.out"
    # A program that ended at once leaves no pane to pipe; alive reports it.
    tm pipe-pane -t "$name" -o "cat >>$(printf '%q' "$work/$name.out")" 2>/dev/null || true
    pid[$name]=$(tm display-message -p -t "$name" '#{pane_pid}')
}

feed() { # name, mode, baud
    "$feeder" "$capture" "$work/$1.feed" "$3" "$2" 2>"$work/$1.feed.log" &
    feeder_pid[$1]=$!
    helpers+=($!)
}

alive() { # name
    if ! kill -0 "${pid[$1]}" 2>/dev/null; then
        echo "side_by_side: $1 has ended; its screen and standard error:" >&2
        tm capture-pane -p -t "$1" | sed '/^$/d' >&2 || true
        cat "$work/$1.err" >&2 || true
        return 1
    fi
    if ! kill -0 "${feeder_pid[$1]}" 2>/dev/null; then
        echo "side_by_side: the feeder of $1 has ended:" >&2
        cat "$work/$1.feed.log" >&2 || true
        return 1
    fi
}

# Per thread (name/tid) the last reading; per program the sums since the
# window opened.
declare -A last_cpu last_wakeups cpu wakeups
counting=0
sample() { # name
    local name=$1 dir key ns value woke
    for dir in /proc/"${pid[$name]}"/task/*; do
        read -r ns _ 2>/dev/null <"$dir/schedstat" || continue
        woke=
        while read -r key value; do
            if [[ $key == voluntary_ctxt_switches: ]]; then
                woke=$value
            fi
        done 2>/dev/null <"$dir/status" || continue
        [[ -n $woke ]] || continue
        key=$name/${dir##*/}
        # A thread first seen now began inside the window: all of it counts
        # (as does a new thread that was given an old one's id).
        if ((ns < ${last_cpu[$key]:-0} || woke < ${last_wakeups[$key]:-0})); then
            unset "last_cpu[$key]" "last_wakeups[$key]"
        fi
        if ((counting)); then
            cpu[$name]=$((cpu[$name] + ns - ${last_cpu[$key]:-0}))
            wakeups[$name]=$((wakeups[$name] + woke - ${last_wakeups[$key]:-0}))
        fi
        last_cpu[$key]=$ns
        last_wakeups[$key]=$woke
    done
}

now_us() { # the time in microseconds, into the variable now
    now=${EPOCHREALTIME/[.,]/}
}

sleep_until() { # a time in microseconds
    local now fraction
    now_us
    if (($1 > now)); then
        printf -v fraction '%06d' $((($1 - now) % 1000000))
        sleep "$((($1 - now) / 1000000)).$fraction"
    fi
}

written() { # pid: bytes written so far
    awk '$1 == "wchar:" { print $2 }' /proc/"$1"/io
}

summary=() # mode baud name cpu% wakeups/s rss, per program and mode

measure() { # mode, baud
    local mode=$1 baud=$2 name now start elapsed second rows=() i
    declare -A bytes fed span hwm
    last_cpu=() last_wakeups=() cpu=() wakeups=()
    counting=0
    for name in "${programs[@]}"; do
        case $name in
        floor) start floor "$floor" @TTY@ "$baud" ;;
        gpsmon) start gpsmon gpsmon @TTY@ ;;
        *) start "$name" "${monitor_binary[$name]}" --com1=@TTY@ 1 "$baud" 0 ;;
        esac
    done
    for name in "${programs[@]}"; do
        feed "$name" "$mode" "$baud"
    done

    sleep "$settle" # start-up and the first screens are not the steady state
    now_us
    start=$now
    for name in "${programs[@]}"; do
        alive "$name"
        cpu[$name]=0
        wakeups[$name]=0
        sample "$name"
        # The byte counts over their own span: the line's rate is known exactly.
        bytes[$name]=$((-$(stat -c %s "$work/$name.out")))
        now_us
        span[$name]=$((-now))
        fed[$name]=$((-$(written "${feeder_pid[$name]}")))
    done
    counting=1
    for ((second = 1; second < seconds; second++)); do
        sleep_until $((start + second * 1000000))
        for name in "${programs[@]}"; do
            sample "$name"
        done
    done
    sleep_until $((start + seconds * 1000000))
    for name in "${programs[@]}"; do
        alive "$name"
        sample "$name"
        bytes[$name]=$((bytes[$name] + $(stat -c %s "$work/$name.out")))
        now_us
        span[$name]=$((span[$name] + now))
        fed[$name]=$((fed[$name] + $(written "${feeder_pid[$name]}")))
        hwm[$name]=$(awk '$1 == "VmHWM:" { print $2 }' /proc/"${pid[$name]}"/status)
    done
    now_us
    elapsed=$((now - start))
    for name in "${programs[@]}"; do
        rows+=("$name ${cpu[$name]} ${wakeups[$name]} ${hwm[$name]} ${bytes[$name]} ${fed[$name]} ${span[$name]}")
    done

    # The floor program's own counts, written as it ends.
    kill -TERM "${pid[floor]}"
    for ((i = 0; i < 20; i++)); do
        [[ -s $work/floor.err ]] && break
        sleep 0.1
    done

    printf '%s\n' "${rows[@]}" | awk -v t="$elapsed" -v mode="$mode" -v baud="$baud" \
        -v capture="${capture##*/}" -v settle="$settle" '
        BEGIN { t /= 1e6 }
        { name[NR] = $1; cpu[NR] = $2 / (t * 1e9) * 100; woke[NR] = $3 / t
          rss[NR] = $4 / 1024; term[NR] = $5 / ($7 / 1e6); line[NR] = $6 / ($7 / 1e6) }
        END {
            printf "mode %s, %d baud, %s; %.1f s measured after %d s of start-up\n",
                   mode, baud, capture, t, settle
            printf "%-8s %12s %10s %12s %13s %10s\n", "program", "CPU % core", "wakeups/s",
                   "peak RSS MB", "terminal B/s", "line B/s"
            for (i = 1; i <= NR; i++)
                printf "%-8s %12.3f %10.1f %12.1f %13.0f %10.0f\n",
                       name[i], cpu[i], woke[i], rss[i], term[i], line[i]
            for (i = 2; i <= NR; i++)
                printf "%s/floor: CPU %s, wakeups %s\n", name[i],
                       (cpu[1] > 0 ? sprintf("%.2f", cpu[i] / cpu[1]) : "n/a"),
                       (woke[1] > 0 ? sprintf("%.2f", woke[i] / woke[1]) : "n/a")
        }'
    sed -n '$p' "$work/floor.err"
    echo
    for row in "${rows[@]}"; do
        summary+=("$mode $baud $row $elapsed")
    done
    stop_mode
    rm -f "$work"/*.out "$work"/*.err "$work"/*.log
}

for mode_rate in "${modes[@]}"; do
    measure "${mode_rate%%:*}" "${mode_rate##*:}"
done

# One table of every mode: each monitor against the floor and its targets
# (CPU within 1.25 times the floor's; wakeups within 1.1 times the floor's
# plus 2 a second; a silent line 0 wakeups and no CPU).
printf '%s\n' "${summary[@]}" | awk -v monitors="${monitor_names[*]}" '
    BEGIN { m = split(monitors, monitor, " ") }
    { key = $1 ":" $2; if (!(key in seen)) { seen[key] = 1; order[++n] = key }
      t = $10 / 1e6; cpu[key, $3] = $4 / (t * 1e9) * 100; woke[key, $3] = $5 / t
      rss[key, $3] = $6 / 1024; silent[key] = ($1 == "silent") }
    END {
        printf "%-12s %-9s %10s %10s %7s %8s %8s %7s %8s %7s\n", "mode", "monitor", "floor CPU%",
               "its CPU%", "ratio", "floor wk", "its wk", "ratio", "wk limit", "RSS MB"
        for (i = 1; i <= n; i++) {
            k = order[i]; f = cpu[k, "floor"]; fw = woke[k, "floor"]
            for (j = 1; j <= m; j++) {
                v = cpu[k, monitor[j]]; vw = woke[k, monitor[j]]
                printf "%-12s %-9s %10.3f %10.3f %7s %8.1f %8.1f %7s %8s %7.1f\n", k, monitor[j],
                       f, v, (f > 0 ? sprintf("%.2f", v / f) : "n/a"), fw, vw,
                       (fw > 0 ? sprintf("%.2f", vw / fw) : "n/a"),
                       (silent[k] ? "0" : sprintf("%.1f", 1.1 * fw + 2)), rss[k, monitor[j]]
            }
        }
    }'
