# Cross-compiling for 64-bit Windows on Debian with MinGW-w64's compilers of
# the POSIX thread model, whose runtime has std::thread and clock_gettime.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)

# The libraries built for Windows (QUENTAR_WINDOWS_DEPS, from
# windows/build_deps.sh) come before MinGW-w64's own; nothing of the build
# machine's is ever taken.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUENTAR_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET} ${QUENTAR_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Debian's zlib for MinGW-w64, linked statically: the program needs no
# DLL of MinGW's.
set(ZLIB_INCLUDE_DIR /usr/${MINGW_TRIPLET}/include CACHE PATH "zlib's headers")
set(ZLIB_LIBRARY /usr/${MINGW_TRIPLET}/lib/libz.a CACHE FILEPATH "zlib, static")

# pkg-config sees only the .pc files of those libraries.
set(ENV{PKG_CONFIG_LIBDIR} "${QUENTAR_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
