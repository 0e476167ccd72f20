#!/usr/bin/env bash
# Installs the build into an empty prefix, then checks that the installed
# program runs and that its manual page is there and renders cleanly.
# Usage: install_test.sh CMAKE BUILD_DIR
set -euo pipefail
cmake_command=$1
build_dir=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

failed() {
  echo "install_test: $*" >&2
  exit 1
}

"$cmake_command" --install "$build_dir" --prefix "$prefix" >/dev/null

# With no argument the program prints its usage text and succeeds.
program=$prefix/bin/quentar
[ -x "$program" ] || failed "$program was not installed"
status=0
usage=$("$program" </dev/null) || status=$?
[ "$status" -eq 0 ] || failed "quentar with no argument ended with status $status"
grep -qF 'quentar [D:][path]filename[.ext] [switches]' <<<"$usage" ||
  failed "quentar with no argument printed no usage text: $usage"

# The page renders through man, with every groff warning turned on and
# nothing at all on standard error.
page=$prefix/share/man/man1/quentar.1
[ -f "$page" ] || failed "$page was not installed"
errors=$prefix/man-errors
text=$(MANROFFOPT=-ww MANWIDTH=80 man -l "$page" 2>"$errors") || failed "man -l $page failed"
[ ! -s "$errors" ] || failed "man -l $page warned: $(cat "$errors")"
grep -q '^NAME$' <<<"$text" || failed "man -l $page shows no NAME section"
grep -q 'quentar - show a Creative Voice File as a spectrogram' <<<"$text" ||
  failed "man -l $page shows no name line"
echo "install_test: program and manual page installed under a fresh prefix"
