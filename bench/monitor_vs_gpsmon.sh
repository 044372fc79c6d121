#!/usr/bin/env bash
# The monitor beside gpsmon with a 1 Hz receiver at 9600 baud: the 1hz mode
# of side_by_side.sh, which runs the floor program beside them.
#
#   bench/monitor_vs_gpsmon.sh [BUILD_DIR] [SECONDS]    (CAPTURE=FILE picks the capture)
set -euo pipefail
here=$(dirname "$0")
arguments=(-m 1hz -b "${1:-build-bench}" -s "${2:-60}")
if [[ -n ${CAPTURE:-} ]]; then
    arguments+=(-c "$CAPTURE")
fi
exec "$here/side_by_side.sh" "${arguments[@]}"
