#!/usr/bin/env bash
# Installs the build into an empty prefix, then checks that the installed
# program runs and draws an installed sample, that its licence is there as
# it is in the sources, and that its manual page is there, renders cleanly,
# names the samples and the licence where they are and has its COPYRIGHT.
# Usage: install_test.sh CMAKE BUILD_DIR SAMPLES_DIR LICENSE
set -euo pipefail
cmake_command=$1
build_dir=$2
samples_dir=$3
licence=$4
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

# Every sample voice file is installed as it is in the source tree.
share=$prefix/share/quentar
count=0
for sample in "$samples_dir"/*.voc; do
  installed=$share/$(basename "$sample")
  [ -f "$installed" ] || failed "$installed was not installed"
  cmp -s "$sample" "$installed" || failed "$installed differs from $sample"
  count=$((count + 1))
done
[ "$count" -gt 0 ] || failed "no sample voice file in $samples_dir"

# The licence, MIT's, as the sources have it.
installed_licence=$prefix/share/doc/quentar/LICENSE
[ -f "$installed_licence" ] || failed "$installed_licence was not installed"
cmp -s "$licence" "$installed_licence" || failed "$installed_licence differs from $licence"
grep -qx 'MIT License' "$installed_licence" || failed "$installed_licence is not the MIT licence"
grep -qx 'Copyright (c) [0-9]\{4\} the quentar authors' "$installed_licence" ||
  failed "$installed_licence has no copyright line of the quentar authors"

# The installed program draws an installed sample: a 640x480 PNG.
picture=$prefix/x.png
status=0
QUENTAR_DISPLAY=png:$picture "$program" "$share/hello.voc" </dev/null >/dev/null || status=$?
[ "$status" -eq 0 ] || failed "quentar $share/hello.voc ended with status $status"
[ -f "$picture" ] || failed "quentar $share/hello.voc wrote no picture"
header=$(od -An -tx1 -N24 "$picture" | tr -d ' \n')
[ "${header:0:16}" = 89504e470d0a1a0a ] || failed "$picture is no PNG file"
[ "${header:32:16}" = 00000280000001e0 ] || failed "$picture is not 640x480: header $header"

# The page renders through man, with every groff warning turned on and
# nothing at all on standard error: in a bare environment (no locale, as on
# a fresh Debian: ASCII output) and in a UTF-8 one.
page=$prefix/share/man/man1/quentar.1
[ -f "$page" ] || failed "$page was not installed"
errors=$prefix/man-errors
for locale in "" C.UTF-8; do
  text=$(env -i PATH="$PATH" ${locale:+LC_ALL=$locale} MANROFFOPT=-ww MANWIDTH=80 man -l "$page" 2>"$errors") ||
    failed "man -l $page failed (locale ${locale:-none})"
  [ ! -s "$errors" ] || failed "man -l $page warned (locale ${locale:-none}): $(cat "$errors")"
done
grep -q '^NAME$' <<<"$text" || failed "man -l $page shows no NAME section"
grep -q 'quentar - show a recorded sound as a spectrogram' <<<"$text" ||
  failed "man -l $page shows no name line"
# Its examples name the samples where they are installed: the prefix given
# to cmake --install, not the one configured.
grep -qF "quentar $share/hello.voc" <<<"$text" ||
  failed "man -l $page names no $share/hello.voc: $(grep -F hello.voc <<<"$text")"
# It says under which licence the program is, and where the text is.
grep -q '^COPYRIGHT$' <<<"$text" || failed "man -l $page shows no COPYRIGHT section"
grep -q 'MIT licence' <<<"$(tr -s '\n ' '  ' <<<"$text")" || failed "man -l $page does not name the MIT licence"
grep -qF "$installed_licence" <<<"$text" ||
  failed "man -l $page names no $installed_licence: $(grep -F LICENSE <<<"$text")"
echo "install_test: program, $count samples, licence and manual page installed under a fresh prefix"
