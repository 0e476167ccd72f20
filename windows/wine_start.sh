#!/usr/bin/env bash
# ctest's emulator for the Windows tests: runs PROGRAM under Wine. Now and
# then on a busy machine Wine's own start fails: the program never runs and
# nothing at all is printed (a GoogleTest program always prints its first
# line). Only such a start is tried again, twice at most, and said so; a
# program that ran, passed or failed, is reported as it ran.
#
#   windows/wine_start.sh WINE PROGRAM [ARGUMENT...]
set -u
wine=$1
shift
output=$(mktemp "${TMPDIR:-/tmp}/wine-start-XXXXXX") || exit 1
trap 'rm -f "$output"' EXIT
status=0
for attempt in 1 2 3; do
  "$wine" "$@" >"$output" 2>&1
  status=$?
  if [ "$status" -eq 0 ] || [ -s "$output" ]; then
    cat "$output"
    exit "$status"
  fi
  echo "wine_start: Wine ended with status $status before $1 printed anything (start $attempt of 3)" >&2
done
exit "$status"
