#!/usr/bin/env bash
# --help and --version, outside any terminal.
source "$(dirname "$0")/lib.sh"

help=$("$VANDREL" --help </dev/null) || e2e_fail "--help exited with $?"
for word in --comN= --com1= --record= --gnss sim:// tcp:// gpsd:// /dev/tty; do
    grep -qF -- "$word" <<<"$help" || e2e_fail "--help does not mention $word"
done
[ "$(tail -n 1 <<<"$help")" = "Syntax: VANDREL COM_port[1-4] baudrate[50-115200] timezone_offset[+-12]" ] ||
    e2e_fail "--help does not end with the syntax line"

version=$("$VANDREL" --version </dev/null) || e2e_fail "--version exited with $?"
[ "$(sed -n 1p <<<"$version")" = "Vandrel 1.1" ] || e2e_fail "--version: no banner"
sed -n 2p <<<"$version" | grep -qE '^Compiled by GCC .+ at [0-9]{2}:[0-9]{2}:[0-9]{2}, [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4}$' ||
    e2e_fail "--version: no build line"

# A host option does not change the program's rule: one argument, the syntax line.
e2e_start --com1=sim:// 1
e2e_wait_exit 0
e2e_screen | grep -qxF 'Syntax: VANDREL COM_port[1-4] baudrate[50-115200] timezone_offset[+-12]' ||
    e2e_fail "no syntax line after a host option and one argument"
e2e_finish
