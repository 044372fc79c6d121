#!/usr/bin/env bash
# A gpsd:// source whose gpsd stops and starts again: while it is gone the
# hint row says that no receiver is connected, as for a pulled cable, and
# once it is back the hint goes and the screen moves on. The gpsd is the
# test's own: it greets, then relays a receiver's second of NMEA once a
# second, and takes no notice of what it is asked.
source "$(dirname "$0")/lib.sh"
fixtures=$(dirname "$0")/fixtures
port=$((20000 + ($$ + 7) % 20000))

cat >"$E2E_DIR/gpsd.sh" <<'GPSD'
printf '{"class":"VERSION","release":"3.22","rev":"3.22","proto_major":3,"proto_minor":14}\r\n'
while :; do
    cat "$EPOCH" || exit 0
    sleep 1
done
GPSD

gpsd_pid=""
# One connection, as gpsd serves one client; its relay in a session of its
# own, so that stopping takes the whole relay with it.
start_gpsd() {
    socat "TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr" \
        EXEC:"bash $E2E_DIR/gpsd.sh",setsid </dev/null >/dev/null 2>&1 &
    gpsd_pid=$!
    # Listening: 127.0.0.1 and the port in hex, state 0A, in the kernel's table.
    local i listening
    printf -v listening ' 0100007F:%04X 00000000:0000 0A ' "$port"
    for ((i = 0; i < 50; i++)); do
        grep -q "$listening" /proc/net/tcp && return 0
        sleep 0.1
    done
    e2e_fail "the test's gpsd does not listen on $port"
    e2e_finish
}
stop_gpsd() {
    [ -n "$gpsd_pid" ] || return 0
    local relay
    relay=$(pgrep -P "$gpsd_pid" || true)
    kill "$gpsd_pid" 2>/dev/null || true
    [ -z "$relay" ] || kill -- "-$relay" 2>/dev/null || true
    wait "$gpsd_pid" 2>/dev/null || true
    gpsd_pid=""
}
trap 'stop_gpsd; e2e_cleanup' EXIT

export EPOCH=$fixtures/bu353s4-first8.nmea
start_gpsd
e2e_start --com1="gpsd://127.0.0.1:$port" 1 9600 0
e2e_wait_row 6 '^Latitude: 37\.7847[0-9]{2}°S, '
e2e_expect_row 24 ""

stop_gpsd
e2e_wait_row 24 '^COM1: no receiver connected, waiting for it$' 5
sleep 6 # longer than the silence hint takes: the missing receiver stays the word
e2e_expect_row 24 "COM1: no receiver connected, waiting for it"

start_gpsd
e2e_wait_row 24 '^$' 10
# The screen moves on: the detail line steps with every redraw.
before=$(e2e_row 10)
for ((i = 0; i < 30; i++)); do
    [ "$(e2e_row 10)" != "$before" ] && break
    sleep 0.1
done
[ "$(e2e_row 10)" != "$before" ] || e2e_fail "no redraw after gpsd came back"
e2e_keys Escape
e2e_wait_exit 0
e2e_expect_row 24 ""
e2e_finish
