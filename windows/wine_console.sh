#!/usr/bin/env bash
# ctest's emulator for the Windows tests that need a console: Wine gives a
# program a console of its own (its screen buffer, its modes, its code
# page) only when it starts on a terminal, so COMMAND runs on a
# pseudo-terminal of script(1); its standard output and error go to a file,
# printed afterwards, and never through that console.
#
#   windows/wine_console.sh COMMAND [ARGUMENT...]   (COMMAND: wine_start.sh WINE PROGRAM)
set -u
output=$(mktemp "${TMPDIR:-/tmp}/wine-console-XXXXXX") || exit 1
trap 'rm -f "$output"' EXIT
command=$(printf '%q ' "$@")
script -qec "$command >$(printf '%q' "$output") 2>&1" /dev/null </dev/null >/dev/null
status=$?
cat "$output"
exit "$status"
