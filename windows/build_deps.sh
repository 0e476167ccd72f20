#!/usr/bin/env bash
# Builds the libraries of the Windows build from Debian's own sources with
# MinGW-w64: libpng and GoogleTest static, SDL2 as SDL2.dll; zlib is Debian's.
#
#   windows/build_deps.sh DIR    installs them into DIR (include/, lib/, bin/)
#
# Each library is built once: one whose stamp is in DIR is skipped. The
# sources come by apt-get source, through an apt configuration of DIR's own
# (the deb-src twins of the machine's own apt sources); /etc/apt is untouched.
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

done_already() { [ -f "$PREFIX/stamps/$1" ]; }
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

# fetch_source PACKAGE: unpacks Debian's source of PACKAGE (with Debian's
# patches) under WORK/sources, its folder into SOURCE. The index of sources
# is read afresh once a run, so no version the archive has dropped is asked for.
APT_UPDATED=
fetch_source() {
  local package=$1 apt=$WORK/apt
  if [ -z "$APT_UPDATED" ]; then
    mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial"
    write_source_entries
    apt_get -qq update >"$WORK/apt-update.log" 2>&1 || { cat "$WORK/apt-update.log" >&2; exit 1; }
    APT_UPDATED=yes
  fi
  # A mirror may lack a file of one suite's copy of a source (seen: the
  # signature of an upstream tarball); then each suite's copy in turn, the
  # suites last listed (the security ones) first.
  local release log=$WORK/$package-source.log
  : >"$log"
  for release in "" $(apt_get indextargets --format '$(RELEASE)' 'Created-By: Sources' | awk '!seen[$0]++' | tac); do
    rm -rf "$WORK/sources/$package" && mkdir -p "$WORK/sources/$package"
    (cd "$WORK/sources/$package" && apt_get -qq source "$package${release:+/$release}") >>"$log" 2>&1 && break
  done
  SOURCE=$(find "$WORK/sources/$package" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  [ -n "$SOURCE" ] || { echo "build_deps: no source of $package (see $log)" >&2; exit 1; }
}

# cmake_build NAME SOURCE [OPTION...]: configures, builds and installs one
# library into PREFIX.
cmake_build() {
  local name=$1 source=$2
  shift 2
  cmake -S "$source" -B "$WORK/build/$name" -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DQUENTAR_WINDOWS_DEPS="$PREFIX" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" \
    "$@" >"$WORK/$name-configure.log"
  cmake --build "$WORK/build/$name" -j"$JOBS" >"$WORK/$name-build.log"
  cmake --install "$WORK/build/$name" >"$WORK/$name-install.log"
}

# zlib: Debian's MinGW-w64 build, linked statically.
ZLIB_OPTIONS=(-DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include
              -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a)

if ! done_already libpng; then
  echo "Building libpng for Windows"
  fetch_source "$LIBPNG_PACKAGE"
  cmake_build libpng "$SOURCE" "${ZLIB_OPTIONS[@]}" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON
  mark_done libpng
fi

if ! done_already sdl2; then
  echo "Building SDL2.dll"
  fetch_source "$SDL2_PACKAGE"
  cmake_build sdl2 "$SOURCE" \
    -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON
  mark_done sdl2
fi

if ! done_already googletest; then
  echo "Building GoogleTest for Windows"
  cmake_build googletest /usr/src/googletest -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON -Dgtest_force_shared_crt=ON
  mark_done googletest
fi
rm -rf "$WORK/build" "$WORK/sources"
