#!/usr/bin/env bash
# The Debian package: built from this tree, unpacked into a scratch root,
# the program and its manual page where they belong, dependencies computed;
# lintian finds no error and no warning, and the program is hardened.
source "$(dirname "$0")/lib.sh"
: "${VANDREL_BUILD_DIR:?}"

(cd "$E2E_DIR" && cpack -G DEB --config "$VANDREL_BUILD_DIR/CPackConfig.cmake" >cpack.log 2>&1) ||
    { cat "$E2E_DIR/cpack.log" >&2; e2e_fail "cpack failed"; e2e_finish; }
deb=$(ls "$E2E_DIR"/vandrel_*.deb)
dpkg-deb -x "$deb" "$E2E_DIR/root"
[ -x "$E2E_DIR/root/usr/bin/vandrel" ] || e2e_fail "no usr/bin/vandrel in the package"
page="$E2E_DIR/root/usr/share/man/man1/vandrel.1.gz"
[ -f "$page" ] || e2e_fail "no usr/share/man/man1/vandrel.1.gz in the package"
# In a UTF-8 terminal and in the C locale's ASCII alike.
warnings=$(man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || e2e_fail "man -l warns: $warnings"
warnings=$(LC_ALL=C man --warnings -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || e2e_fail "man -l warns in the C locale: $warnings"
man -E UTF-8 -l "$page" 2>/dev/null | grep -q 'EXIT STATUS' || e2e_fail "the manual page does not render"
depends=$(dpkg-deb -f "$deb" Depends)
grep -q libc6 <<<"$depends" || e2e_fail "Depends lacks libc6: $depends"
# The C++ run-time is linked into the program.
! grep -q libstdc++ <<<"$depends" || e2e_fail "Depends names libstdc++: $depends"

grep -qE 'libncursesw6|libtinfo6' <<<"$depends" || e2e_fail "Depends lacks ncurses: $depends"
"$E2E_DIR/root/usr/bin/vandrel" --version | grep -q '^Vandrel 1.1$' || e2e_fail "the packaged program does not run"

# Errors and warnings, and of the hints the hardening ones: lintian shows
# those only among the informational tags.
report=$(lintian --fail-on none --display-info "$deb" 2>"$E2E_DIR/lintian.err") ||
    e2e_fail "lintian failed: $(cat "$E2E_DIR/lintian.err")"
complaints=$(grep -E '^(E|W): |^I: [^ ]+ hardening-' <<<"$report" || true)
[ -z "$complaints" ] || e2e_fail "lintian: $complaints"
e2e_finish
