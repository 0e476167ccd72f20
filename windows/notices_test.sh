#!/usr/bin/env bash
# Checks that the Windows zip owes no notice: for each program in it
# (quentar.exe and each DLL), the licence texts and the source of what its
# link map says is linked into it, what it inlines, and its own; and
# quentar's licence as it is in the sources. A library added to the zip, or
# linked into a program of it, fails here until its notice is there and it
# has a row below.
#
#   windows/notices_test.sh UNPACKED_ZIP DEPS_DIR MAP...
#
# UNPACKED_ZIP is the zip's folder, DEPS_DIR the libraries built for Windows
# (windows/build_deps.sh), each MAP the link map of the program of its stem
# (quentar.map for quentar.exe, SDL2.map for SDL2.dll).
set -euo pipefail
zip=$1
deps=$(realpath "$2")
shift 2
maps=("$@")
licence=$(dirname "$0")/../LICENSE
licenses=$zip/LICENSES
sources=$licenses/SOURCES.txt

failed() {
  echo "notices_test: $*" >&2
  exit 1
}

# The programs of the zip: the notice of each one's own code, and what it
# inlines beside what it links (which no link map shows).
declare -A OWN=(
  [quentar.exe]=quentar
  [SDL2.dll]=SDL2
  [libsndfile-1.dll]=libsndfile
)
declare -A INLINED=(
  [quentar.exe]=xxHash # the samples' digest: xxhash.h with XXH_INLINE_ALL
)

# The libraries built for Windows (in DEPS_DIR), by file name.
declare -A BUILT=(
  [libpng16.a]=libpng        # quentar.exe's PNG file
  [libogg.a]=libogg          # libsndfile's codecs, from here on
  [libFLAC.a]=FLAC
  [libvorbis.a]=libvorbis
  [libvorbisenc.a]=libvorbis
  [libvorbisfile.a]=libvorbis
  [libopus.a]=opus
  [libmpg123.a]=mpg123
  [libmp3lame.a]=LAME
)

# Debian's own MinGW-w64 packages, by the package that holds the file.
declare -A PACKAGES=(
  [mingw-w64-x86-64-dev]=MinGW-w64      # the C runtime's start and helpers, winpthreads, import libraries
  [gcc-mingw-w64-x86-64-posix]=GCC      # libgcc, crtbegin.o and crtend.o
  [g++-mingw-w64-x86-64-posix]=GCC      # libstdc++
  [libz-mingw-w64-dev]=zlib
)

# Texts that a notice must hold: the LGPL's, which goes with every copy.
declare -A MUST_HOLD=(
  [libsndfile]="GNU LESSER GENERAL PUBLIC LICENSE"
  [mpg123]="GNU LESSER GENERAL PUBLIC LICENSE"
  [LAME]="GNU LIBRARY GENERAL PUBLIC LICENSE"
)

# linked_files MAP: the files whose code the link took: the archives that
# gave a member, the object files loaded whole.
linked_files() {
  awk '/^Archive member included/ { members = 1; next }
       /^(Allocating common symbols|Discarded input sections|Memory Configuration)/ { members = 0 }
       members && /^[^ \t]/ { sub(/\(.*/, ""); print }
       /^LOAD .*\.(o|obj)$/ { print $2 }' "$1" | sort -u
}

# notice_of PROGRAM FILE: the notice that covers FILE, linked into PROGRAM.
notice_of() {
  local program=$1 file=$2 path package
  case $file in
    /*) ;;
    *) echo "${OWN[$program]}"; return ;; # the program's own objects, in its build
  esac
  path=$(realpath -m "$file")
  if [[ $path == "$deps"/* ]]; then
    [ -n "${BUILT[$(basename "$path")]:-}" ] ||
      failed "$program links $path, which has no row in BUILT: its notice is not known"
    echo "${BUILT[$(basename "$path")]}"
    return
  fi
  package=$(dpkg -S "$path" 2>/dev/null | sed -n '1s/[:,].*//p') ||
    failed "$program links $path, which no Debian package holds"
  [ -n "$package" ] || failed "$program links $path, which no Debian package holds"
  [ -n "${PACKAGES[$package]:-}" ] ||
    failed "$program links $path, of the package $package, which has no row in PACKAGES: its notice is not known"
  echo "${PACKAGES[$package]}"
}

[ -f "$sources" ] || failed "the zip has no LICENSES/SOURCES.txt"
grep -q 'LICENSES' "$zip/README.txt" || failed "README.txt does not say where the notices are (LICENSES)"
cmp -s "$licence" "$licenses/quentar/LICENSE.txt" ||
  failed "LICENSES/quentar/LICENSE.txt is not quentar's LICENSE"

declare -A NEEDED=()
programs=0
while IFS= read -r -d '' binary; do
  program=$(basename "$binary")
  [ -n "${OWN[$program]:-}" ] || failed "$program is in the zip but has no row in OWN: its notice is not known"
  map=
  for candidate in "${maps[@]}"; do
    [ "$(basename "$candidate")" != "${program%.*}.map" ] || map=$candidate
  done
  [ -n "$map" ] || failed "$program has no link map among ${maps[*]}: what is linked into it cannot be told"
  NEEDED[${OWN[$program]}]+=" $program"
  [ -z "${INLINED[$program]:-}" ] || NEEDED[${INLINED[$program]}]+=" $program"
  count=0
  while IFS= read -r file; do
    notice=$(notice_of "$program" "$file")
    [[ ${NEEDED[$notice]:-} == *" $program"* ]] || NEEDED[$notice]+=" $program"
    count=$((count + 1))
  done < <(linked_files "$map")
  [ "$count" -gt 0 ] || failed "the link map $map names no file linked into $program"
  programs=$((programs + 1))
done < <(find "$zip" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0)
[ "$programs" -ge 3 ] || failed "the zip holds $programs programs, not quentar.exe, SDL2.dll and libsndfile-1.dll"

# Each notice needed: its folder with Debian's copyright, and a row in
# SOURCES.txt with the source package and its version.
for notice in "${!NEEDED[@]}"; do
  [ "$notice" != quentar ] || continue
  [ -s "$licenses/$notice/debian-copyright.txt" ] ||
    failed "LICENSES/$notice/debian-copyright.txt is missing or empty (for${NEEDED[$notice]})"
  grep -qE "^$notice +[a-z0-9][a-z0-9.+-]+ +[0-9][A-Za-z0-9.+~:-]*$" "$sources" ||
    failed "SOURCES.txt has no row of $notice with its source package and version (for${NEEDED[$notice]})"
  if [ -n "${MUST_HOLD[$notice]:-}" ]; then
    grep -rqF "${MUST_HOLD[$notice]}" "$licenses/$notice" ||
      failed "LICENSES/$notice does not hold the text of the ${MUST_HOLD[$notice]}"
  fi
done
for notice in "${!MUST_HOLD[@]}"; do
  [ -n "${NEEDED[$notice]:-}" ] || failed "no program of the zip links $notice: the link maps are not read right"
done

# And no folder or row more than the programs need.
for folder in "$licenses"/*/; do
  notice=$(basename "$folder")
  [ -n "${NEEDED[$notice]:-}" ] || failed "LICENSES/$notice is in the zip, but no program in it needs it"
done
while read -r notice _; do
  [ -n "${NEEDED[$notice]:-}" ] || failed "SOURCES.txt names $notice, which no program in the zip needs"
done < <(sed -n '/^Library /,/^$/p' "$sources" | sed '1d;/^$/d')

echo "notices_test: $programs programs, ${#NEEDED[@]} notices:"
for notice in "${!NEEDED[@]}"; do
  echo "  $notice:${NEEDED[$notice]}"
done | sort
