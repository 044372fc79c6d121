#!/usr/bin/env bash
# F4 the fix and F5 the line on real receivers' captures: the time to first
# fix of one that searches first, the statistics, the scatter and the
# trends of one that has its fix, the counts, rates and last lines of the
# line; their keys (r starts the statistics again, l shows the last lines);
# Tab through all five pages; --reference read before anything starts.
source "$(dirname "$0")/lib.sh"
captures="${VANDREL_CAPTURES:?}"

# --reference: the good texts are taken (and --help then shows the help),
# the bad ones refused before anything starts, with what is wrong.
for good in 46.2044,6.1432 46.2044,6.1432,375 -33.9249,18.4241,-12.5 " 44.0689 , -121.3142 " 90,180; do
    "$VANDREL" "--reference=$good" --help </dev/null >/dev/null 2>"$E2E_DIR/stderr" ||
        e2e_fail "--reference=$good refused: $(cat "$E2E_DIR/stderr")"
done
while IFS='|' read -r bad message; do
    status=0
    "$VANDREL" "--reference=$bad" --com1=sim:// </dev/null >"$E2E_DIR/stdout" 2>"$E2E_DIR/stderr" ||
        status=$?
    [ "$status" = 255 ] || e2e_fail "--reference=$bad: status $status, not 255"
    [ "$(cat "$E2E_DIR/stderr")" = "--reference=$bad: $message" ] ||
        e2e_fail "--reference=$bad: '$(cat "$E2E_DIR/stderr")'"
    [ ! -s "$E2E_DIR/stdout" ] || e2e_fail "--reference=$bad: wrote $(cat "$E2E_DIR/stdout")"
done <<'TABLE'
46.2044|"46.2044" has no longitude: write LAT,LON or LAT,LON,ALT in decimal degrees and metres, e.g. 46.2044,6.1432,375
46.2044N,6.1432E|latitude "46.2044N": write south and west as negative degrees, without a letter
91,6|latitude "91" is not between -90 and 90 degrees
46,181|longitude "181" is not between -180 and 180 degrees
46,6,abc|altitude "abc" is not a number in metres
46,,375|the longitude is missing: write LAT,LON or LAT,LON,ALT in decimal degrees and metres, e.g. 46.2044,6.1432,375
1,2,3,4|"1,2,3,4" has more than three fields: write LAT,LON or LAT,LON,ALT in decimal degrees and metres, e.g. 46.2044,6.1432,375
TABLE
status=0
"$VANDREL" --reference </dev/null 2>"$E2E_DIR/stderr" >/dev/null || status=$?
[ "$status" = 255 ] && grep -qF -- '--reference: give the point as --reference=LAT,LON' "$E2E_DIR/stderr" ||
    e2e_fail "--reference without a point: status $status, '$(cat "$E2E_DIR/stderr")'"

# A receiver that searches for seven epochs before its fix (a GGA of
# quality 0 and an RMC V each second).
e2e_start --com1="$captures/mtk-3301.log"
e2e_wait_row 6 '^Latitude: 52\.21'
e2e_keys F4
e2e_wait_row 1 '^ F1 Status   F2 Sky   F3 Signals  \[F4 Fix\]  F5 Line .*Tab next  ESC quit$'
e2e_wait_row 2 '^Time to first fix [0-9]+\.[0-9] s +Epochs with a fix 36\.4 % of 11$'
e2e_wait_row 3 '^Fix lost: never$'
e2e_wait_row 5 '^About the mean, 4 fixes'
e2e_wait_row 6 '^Latitude   52\.21636[0-9]{2}°N '
e2e_wait_row 7 '^Longitude  6\.8850[0-9]{3}°E '
e2e_wait_row 8 '^Altitude   102\.91 m over 4 fixes '
e2e_wait_row 10 '^CEP50      [0-9]+\.[0-9]{2} m over 4 fixes '
e2e_keys Escape
e2e_wait_exit 0
[ "$(e2e_cursor)" = "1 23" ] || e2e_fail "cursor at $(e2e_cursor) after ESC on the fix page"
[ ! -s "$E2E_DIR/stderr" ] || e2e_fail "stderr: $(cat "$E2E_DIR/stderr")"

# A receiver of three systems with its fix from the start, against a point
# near it.
e2e_start --gnss --reference=44.0689,-121.3142,1140 --com1="$captures/ublox-8.log"
e2e_wait_row 6 '^Latitude: 44\.0689[0-9]{2}°N, Longitude: 121\.3142[0-9]{2}°W, '
e2e_keys F4
e2e_wait_row 1 '\[F4 Fix\]'
e2e_wait_row 5 '^About the reference, [0-9]+ fixes +┌(─)+N(─)+┐$'
e2e_wait_row 16 '^r starts them again +[0-9.]+ m a column'
e2e_wait_row 9 '^RMS        N [0-9]+\.[0-9]{2}  E [0-9]+\.[0-9]{2}  U [0-9]+\.[0-9]{2} m '
e2e_wait_row 14 '^Within 1 m [0-9]+%  2 m [0-9]+%  5 m [0-9]+%  10 m [0-9]+% '
e2e_wait_row 15 '^Mean off   N [-+][0-9]+\.[0-9]{2}  E [-+][0-9]+\.[0-9]{2}  U [-+][0-9]+\.[0-9]{2} m '
e2e_wait_row 16 'm a column, [0-9.]+ m a row; X latest$'
e2e_screen | sed -n 6,14p | grep -q 'X' || e2e_fail "no latest fix on the scatter"
e2e_wait_row 18 '^Satellites used'
e2e_wait_row 19 '^last 12, 12 to 12 +[█▄_]+$'
e2e_wait_row 21 '^last 1\.0, 1\.0 to 1\.0'
# r starts the statistics again; the capture has ended, so none come.
e2e_keys r
e2e_wait_row 5 '^About the reference, 0 fixes'
e2e_wait_row 10 '^CEP50      unknown'
e2e_wait_row 2 '^Time to first fix [0-9]+\.[0-9] s' # the first fix stays

# F5: the line's characters against what 9600 baud carries, the counts,
# each identifier; l shows the last lines, as they came.
e2e_keys F5
e2e_wait_row 1 '\[F5 Line\]'
e2e_wait_row 2 '^Characters [0-9]+/s of 960/s at 9600 baud 8N1'
e2e_wait_row 3 '^Lines [0-9]+: checksum failed 0, no \$ 0, cut at 255 0, not decoded 0$'
e2e_wait_row 4 '^Set ago  time\+position [0-9.]+ s  dilutions [0-9.]+ s  satellites [0-9.]+ s  speed [0-9.]+ s$'
e2e_wait_row 6 '^Sentence   lines   per s   age s'
for identifier in GNRMC GNVTG GNGGA GNGSA GPGSV GLGSV GNGLL; do
    e2e_wait_screen "^$identifier +[0-9]+ +[0-9.-]+ +[0-9.]+ *( |$)"
done
e2e_keys l
e2e_wait_row 5 '^The last 16 lines as they came, the newest last; l: the table$'
e2e_wait_row 6 '^! checksum failed  > cut at 255  \$ no \$  \? not decoded$'
e2e_wait_screen '^ \$GNGGA,[0-9.]+,4404\.1[0-9]+,N,12118\.8[0-9]+,W,1,12,'
e2e_keys l
e2e_wait_row 5 '^By identifier'

# Tab steps through all five pages and back to the status page.
e2e_keys Tab
e2e_wait_row 1 '^Vandrel 1\.1$'
e2e_wait_row 22 '^0102030405060708091011121314151617181920212223242526272829303132$'
for page in 'F2 Sky' 'F3 Signals' 'F4 Fix' 'F5 Line'; do
    e2e_keys Tab
    e2e_wait_row 1 "\[$page\]"
done
e2e_keys BTab
e2e_wait_row 1 '\[F4 Fix\]'
e2e_keys Escape
e2e_wait_exit 0
[ "$(e2e_cursor)" = "1 23" ] || e2e_fail "cursor at $(e2e_cursor) after ESC"
[ ! -s "$E2E_DIR/stderr" ] || e2e_fail "stderr: $(cat "$E2E_DIR/stderr")"
e2e_finish
