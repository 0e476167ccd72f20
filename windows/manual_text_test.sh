#!/bin/bash
# The zip's MANUAL.txt is the manual page as plain text: made from the same
# source, it names every long option that --help names, every file of the
# zip's LICENSES folder that it names is there (quentar's licence among them),
# and it holds no roff request, font escape, overstrike or terminal escape
# that an editor would show.
# Usage: windows/manual_text_test.sh MANUAL.txt QUENTAR_BINARY (MANUAL.txt in
# the unpacked zip)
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
grep -qF 'LICENSES\quentar\LICENSE.txt' "$text" || failed "$text does not name quentar's licence, LICENSES\quentar\LICENSE.txt"
zip=$(dirname "$text")
for named in $(grep -oE 'LICENSES(\\[A-Za-z0-9._-]+)+' "$text" | sort -u); do
  [ -f "$zip/${named//\\//}" ] || failed "$text names $named, which the zip does not hold"
done
echo "manual_text_test: $text is the manual page as text"
