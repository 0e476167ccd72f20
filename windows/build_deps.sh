#!/usr/bin/env bash
# Builds the libraries of the Windows build from Debian's own sources with
# MinGW-w64: libpng and GoogleTest static, SDL2 as SDL2.dll, libsndfile as
# libsndfile-1.dll with its codecs (FLAC, Ogg, Vorbis, Opus, mpg123, LAME) linked
# into it; zlib is Debian's. Beside them, the notices the zip owes them.
#
#   windows/build_deps.sh DIR    installs them into DIR (include/, lib/, bin/),
#                                the DLLs' link maps into DIR/maps, and the
#                                licences and SOURCES.txt into DIR/licenses
#
# Each library is built once: one whose stamp is in DIR is skipped. The
# sources come by apt-get source, through an apt configuration of DIR's own
# (the deb-src twins of the machine's own apt sources); /etc/apt is untouched.
# Each source's debian/copyright and upstream licence files are kept as it is
# fetched, with the source package's version; a library built before that
# was kept has its source fetched again for them alone.
set -euo pipefail
cd "$(dirname "$0")/.."
SOURCE_DIR=$PWD
PREFIX=$(mkdir -p "$1" && cd "$1" && pwd)
WORK=$PREFIX/work
TOOLCHAIN=$SOURCE_DIR/cmake/mingw-w64.cmake
JOBS=$(nproc)

# Debian's source packages.
LIBPNG_PACKAGE=libpng1.6
SDL2_PACKAGE=libsdl2
OGG_PACKAGE=libogg
FLAC_PACKAGE=flac
VORBIS_PACKAGE=libvorbis
OPUS_PACKAGE=opus
MPG123_PACKAGE=mpg123
LAME_PACKAGE=lame
SNDFILE_PACKAGE=libsndfile
# The name the program loads libsndfile by: libsndfile's own for Windows
# (its ENABLE_COMPATIBLE_LIBSNDFILE_NAME), the ABI's 1 as in libsndfile.so.1.
SNDFILE_DLL=libsndfile-1.dll

# done_already NAME [FILE]: NAME was built (and made FILE, such as its link map).
done_already() { [ -f "$PREFIX/stamps/$1" ] && { [ $# -lt 2 ] || [ -f "$2" ]; }; }
mark_done() { mkdir -p "$PREFIX/stamps" && touch "$PREFIX/stamps/$1"; }

# apt_get ARGUMENT...: apt-get with the private configuration under WORK/apt.
apt_get() {
  local apt=$WORK/apt
  apt-get -o Dir::Etc::SourceList="$apt/sources.list" -o Dir::Etc::SourceParts="$apt/sources.list.d" \
    -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache" \
    -o APT::Sandbox::User=root "$@"
}

# write_source_entries: the deb-src twin of every deb entry of the machine's
# apt sources (the same archive, suites, components and options), one-line
# ones into WORK/apt/sources.list, deb822 stanzas into
# WORK/apt/sources.list.d/machine.sources (whole, Signed-By and Enabled kept).
write_source_entries() {
  local apt=$WORK/apt lists stanzas
  shopt -s nullglob
  lists=(/etc/apt/sources.list /etc/apt/sources.list.d/*.list)
  stanzas=(/etc/apt/sources.list.d/*.sources)
  shopt -u nullglob
  [ -f "${lists[0]}" ] || lists=("${lists[@]:1}") # sources.list may be gone
  rm -rf "$apt/sources.list.d" && mkdir -p "$apt/sources.list.d"
  sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /dev/null "${lists[@]}" >"$apt/sources.list"
  awk 'BEGIN { RS = ""; ORS = "\n\n" }
       /(^|\n)Types:[^\n]*[[:space:]]deb([[:space:]]|$)/ {
         sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' \
    /dev/null "${stanzas[@]}" >"$apt/sources.list.d/machine.sources"
}

# fetch_source PACKAGE NOTICE: unpacks Debian's source of PACKAGE (with
# Debian's patches) under WORK/sources, its folder into SOURCE, and keeps its
# notices as those of the library NOTICE (source_notices). The index of
# sources is read afresh once a run, so no version the archive has dropped is
# asked for.
APT_UPDATED=
fetch_source() {
  local package=$1 notice=$2 apt=$WORK/apt
  if [ -z "$APT_UPDATED" ]; then
    mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial"
    write_source_entries
    logged apt-update apt_get -qq update
    APT_UPDATED=yes
  fi
  # A mirror may lack a file of one suite's copy of a source (seen: the
  # signature of an upstream tarball); then each suite's copy in turn, the
  # suites last listed (the security ones) first.
  local release log=$WORK/$package-source.log
  : >"$log"
  # shellcheck disable=SC2016 # $(RELEASE) is apt's
  for release in "" $(apt_get indextargets --format '$(RELEASE)' 'Created-By: Sources' | awk '!seen[$0]++' | tac); do
    rm -rf "$WORK/sources/$package" && mkdir -p "$WORK/sources/$package"
    (cd "$WORK/sources/$package" && apt_get -qq source "$package${release:+/$release}") >>"$log" 2>&1 && break
  done
  SOURCE=$(find "$WORK/sources/$package" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  [ -n "$SOURCE" ] || { echo "build_deps: no source of $package (see $log)" >&2; exit 1; }
  source_notices "$notice" "$package" "$SOURCE"
}

# The notices, one folder a library under PREFIX/licenses (the zip's
# LICENSES), each text as NAME.txt so that Windows opens it; what
# SOURCES.txt says of each, one line "PACKAGE VERSION" in PREFIX/notices.
LICENSES=$PREFIX/licenses
NOTICES=$PREFIX/notices

# source_notices NOTICE PACKAGE SOURCE: debian/copyright and the upstream
# licence files at the top of SOURCE (COPYING*, LICENSE*, LICENCE*,
# COPYRIGHT*), and the version of the source package.
source_notices() {
  local notice=$1 package=$2 source=$3 version file name
  version=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
  rm -rf "${LICENSES:?}/$notice" && mkdir -p "$LICENSES/$notice" "$NOTICES"
  cp "$source/debian/copyright" "$LICENSES/$notice/debian-copyright.txt"
  for file in "$source"/*; do
    name=$(basename "$file")
    if [ -f "$file" ] && [[ ${name^^} =~ ^(COPYING|LICENSE|LICENCE|COPYRIGHT) ]]; then
      cp "$file" "$LICENSES/$notice/${name%.txt}.txt"
    fi
  done
  echo "$package $version" >"$NOTICES/$notice"
}

# package_notices NOTICE PACKAGE: the copyright file of the installed Debian
# package PACKAGE (Debian's own build, linked in as it is), and the name
# and version of its source package.
package_notices() {
  local notice=$1 package=$2
  rm -rf "${LICENSES:?}/$notice" && mkdir -p "$LICENSES/$notice" "$NOTICES"
  cp "/usr/share/doc/$package/copyright" "$LICENSES/$notice/debian-copyright.txt"
  dpkg-query -W -f='${source:Package} ${source:Version}\n' "$package" >"$NOTICES/$notice"
}

# logged LOG COMMAND...: runs COMMAND, its output into WORK/LOG.log; when it
# fails, the end of that log and where it is.
logged() {
  local log=$WORK/$1.log
  shift
  "$@" >"$log" 2>&1 && return 0
  tail -n 30 "$log" >&2
  echo "build_deps: $* failed; its output is in $log" >&2
  exit 1
}

# cmake_build NAME SOURCE [OPTION...]: configures, builds and installs one
# library into PREFIX.
cmake_build() {
  local name=$1 source=$2
  shift 2
  rm -rf "$WORK/build/$name" # nothing cached from a run that failed
  logged "$name-configure" cmake -S "$source" -B "$WORK/build/$name" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DQUENTAR_WINDOWS_DEPS="$PREFIX" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" "$@"
  logged "$name-build" cmake --build "$WORK/build/$name" -j"$JOBS"
  logged "$name-install" cmake --install "$WORK/build/$name"
}

# autotools_build NAME SOURCE "SUBDIR..." [OPTION...]: configures one
# library in its source folder for MinGW-w64, static only, then builds and
# installs only SUBDIRs into PREFIX (the library and its headers, no program).
autotools_build() {
  local name=$1 source=$2 subdirs=$3
  shift 3
  (cd "$source" && logged "$name-configure" ./configure --host=x86_64-w64-mingw32 \
    CC=x86_64-w64-mingw32-gcc-posix --prefix="$PREFIX" --disable-shared --enable-static \
    --disable-dependency-tracking --disable-maintainer-mode "$@")
  # shellcheck disable=SC2086 # the folders, one word each
  logged "$name-build" make_install "$source" $subdirs
}

# make_install SOURCE SUBDIR...: make install in each SUBDIR of SOURCE.
make_install() {
  local source=$1 subdir
  shift
  for subdir in "$@"; do
    make -C "$source/$subdir" -j"$JOBS" install || return 1
  done
}

# write_sources: SOURCES.txt, each library's source package and version
# from PREFIX/notices, and how that source is had.
write_sources() {
  local notice package version
  cat <<'END'
The sources of the libraries in quentar for Windows
===================================================

quentar.exe, SDL2.dll and libsndfile-1.dll were built on Debian with
MinGW-w64 from the Debian source packages below (quentar's script
windows/build_deps.sh shows how each was configured). Each library's
licence and copyright texts are in the folder of its name beside this file:
debian-copyright.txt is Debian's account of the source's copyrights and
licences, the others are the licence files of the source itself. quentar's
own licence (MIT), which covers quentar.exe's own code and the samples, all
made for it, is in quentar\LICENSE.txt.

The source of each, exactly as it was built, is had from Debian's archive
(deb.debian.org, and snapshot.debian.org for versions the archive has
replaced), on Debian with deb-src sources set up, by

    apt-get source PACKAGE=VERSION

with the package and the version below:

END
  printf '%-12s %-16s %s\n' Library Package Version
  for notice in "$NOTICES"/*; do
    read -r package version <"$notice"
    printf '%-12s %-16s %s\n' "$(basename "$notice")" "$package" "$version"
  done
  printf '\n%s\n' "For example: apt-get source $(tr ' ' = <"$NOTICES/libsndfile")"
}

# zlib: Debian's MinGW-w64 build, linked statically.
ZLIB_OPTIONS=(-DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include
              -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a)

if ! done_already libpng; then
  echo "Building libpng for Windows"
  fetch_source "$LIBPNG_PACKAGE" libpng
  cmake_build libpng "$SOURCE" "${ZLIB_OPTIONS[@]}" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON
  mark_done libpng
fi

# A DLL's link map (PREFIX/maps/NAME.map) says which libraries are linked
# into it, and so which notices it owes.
MAPS=$PREFIX/maps
mkdir -p "$MAPS"

if ! done_already sdl2 "$MAPS/SDL2.map"; then
  echo "Building SDL2.dll"
  fetch_source "$SDL2_PACKAGE" SDL2
  cmake_build sdl2 "$SOURCE" \
    -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON \
    -DCMAKE_SHARED_LINKER_FLAGS="-Wl,-Map=$MAPS/SDL2.map"
  mark_done sdl2
fi

if ! done_already googletest; then
  echo "Building GoogleTest for Windows"
  cmake_build googletest /usr/src/googletest -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON -Dgtest_force_shared_crt=ON
  mark_done googletest
fi
# libsndfile's codecs, static; each without its programs, tests and
# documents. The compilers' stack protector and fortified calls are left out:
# with MinGW-w64 they need libssp's DLL.
if ! done_already ogg; then
  echo "Building libogg for Windows"
  fetch_source "$OGG_PACKAGE" libogg
  cmake_build ogg "$SOURCE" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -DINSTALL_DOCS=OFF
  mark_done ogg
fi

if ! done_already flac; then
  echo "Building FLAC for Windows"
  fetch_source "$FLAC_PACKAGE" FLAC
  cmake_build flac "$SOURCE" -DBUILD_SHARED_LIBS=OFF -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF \
    -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_OGG=ON \
    -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF
  mark_done flac
fi

if ! done_already vorbis; then
  echo "Building Vorbis for Windows"
  fetch_source "$VORBIS_PACKAGE" libvorbis
  cmake_build vorbis "$SOURCE" -DBUILD_SHARED_LIBS=OFF
  mark_done vorbis
fi

# Opus 1.3.1's CMake build lacks a file of its own in the release
# (opus_buildtype.cmake): its configure then, told not to fortify.
if ! done_already opus; then
  echo "Building Opus for Windows"
  fetch_source "$OPUS_PACKAGE" opus
  autotools_build opus "$SOURCE" . --disable-doc --disable-extra-programs --disable-stack-protector \
    CPPFLAGS=-D_FORTIFY_SOURCE=0
  mark_done opus
fi

# mpg123's CMake build is in ports/cmake.
if ! done_already mpg123; then
  echo "Building mpg123 for Windows"
  fetch_source "$MPG123_PACKAGE" mpg123
  cmake_build mpg123 "$SOURCE/ports/cmake" -DBUILD_SHARED_LIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_LIBOUT123=OFF
  mark_done mpg123
fi

# LAME has no CMake build. Debian's patches of its build files only add a
# pkg-config file and an i386 flag: its own configure is used as it is, and
# make, outside maintainer mode, does not run automake again.
if ! done_already lame; then
  echo "Building LAME for Windows"
  fetch_source "$LAME_PACKAGE" LAME
  autotools_build lame "$SOURCE" "libmp3lame include" --disable-frontend --disable-decoder
  mark_done lame
fi

# libsndfile as one DLL with every codec, the C runtime's helpers and
# winpthread linked in, stripped: it needs only the system's DLLs. libsndfile's own
# find modules take the codecs, without what they need in turn: FLAC's
# headers are told it is static, and mpg123's path calls need shlwapi (beside
# the libraries the compiler adds itself: kernel32, msvcrt, advapi32, ...).
# libsndfile quietly leaves out codecs it did not find: its config.h is
# checked for them.
if ! done_already sndfile "$MAPS/${SNDFILE_DLL%.dll}.map"; then
  echo "Building $SNDFILE_DLL"
  fetch_source "$SNDFILE_PACKAGE" libsndfile
  cmake_build sndfile "$SOURCE" -DBUILD_SHARED_LIBS=ON -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=ON \
    -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DENABLE_CPACK=OFF \
    -DENABLE_COMPATIBLE_LIBSNDFILE_NAME=ON -DENABLE_STATIC_RUNTIME=ON -DCMAKE_SHARED_LINKER_FLAGS="-static -s -Wl,-Map=$MAPS/${SNDFILE_DLL%.dll}.map" \
    -DCMAKE_C_FLAGS=-DFLAC__NO_DLL -DCMAKE_C_STANDARD_LIBRARIES=-lshlwapi
  for feature in HAVE_EXTERNAL_XIPH_LIBS HAVE_MPEG; do
    grep -q "^#define $feature 1" "$WORK/build/sndfile/src/config.h" ||
      { echo "build_deps: libsndfile was built without $feature (see $WORK/sndfile-configure.log)" >&2; exit 1; }
  done
  [ -f "$PREFIX/bin/$SNDFILE_DLL" ] || { echo "build_deps: libsndfile made no $PREFIX/bin/$SNDFILE_DLL" >&2; exit 1; }
  mark_done sndfile
fi

# The notices of a library built before they were kept: its source again.
for library in libpng:"$LIBPNG_PACKAGE" SDL2:"$SDL2_PACKAGE" libogg:"$OGG_PACKAGE" FLAC:"$FLAC_PACKAGE" \
  libvorbis:"$VORBIS_PACKAGE" opus:"$OPUS_PACKAGE" mpg123:"$MPG123_PACKAGE" LAME:"$LAME_PACKAGE" \
  libsndfile:"$SNDFILE_PACKAGE"; do
  [ -f "$NOTICES/${library%%:*}" ] || fetch_source "${library#*:}" "${library%%:*}"
done
rm -rf "$WORK/build" "$WORK/sources"

# What is linked in from Debian's own MinGW-w64 packages, taken afresh each
# run: zlib (into quentar.exe), the runtimes of GCC (libgcc, libstdc++) and
# of MinGW-w64 (its C runtime's start and helpers, winpthreads, the system's
# import libraries), and xxHash, whose header the program inlines.
package_notices zlib libz-mingw-w64-dev
package_notices GCC gcc-mingw-w64-x86-64-posix
package_notices MinGW-w64 mingw-w64-x86-64-dev
package_notices xxHash libxxhash-dev
write_sources >"$LICENSES/SOURCES.txt"
