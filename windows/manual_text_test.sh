#!/bin/bash
# The zip's MANUAL.txt is the manual page as plain text: made from the same
# source, it names every long option that --help names, and holds no roff
# request, font escape, overstrike or terminal escape that an editor would show.
# Usage: windows/manual_text_test.sh MANUAL.txt QUENTAR_BINARY
set -euo pipefail
text=$1 binary=$2

failed() {
  echo "manual_text_test: $*" >&2
  exit 1
}

[ -s "$text" ] || failed "$text is missing or empty"
head -n 1 "$text" | grep -q '^QUENTAR(1)' || failed "$text does not begin with the page's header: $(head -n 1 "$text")"
! grep -n $'[\b\033]' "$text" | head -n 3 | grep . || failed "$text holds overstrikes or escapes"
! grep -nE '^\.[A-Za-z]{1,2}( |$)|\\f[BIRP]' "$text" | head -n 3 | grep . || failed "$text holds roff markup"
missing=()
for option in $("$binary" --help | grep -oE -- '--[a-z][a-z-]+' | sort -u); do
  grep -q -- "$option" "$text" || missing+=("$option")
done
[ ${#missing[@]} -eq 0 ] || failed "$text does not name ${missing[*]}"
grep -q 'MANUAL.txt' "$text" || failed "$text does not say that it is MANUAL.txt"
echo "manual_text_test: $text is the manual page as text"
