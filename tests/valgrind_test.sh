#!/bin/sh
# The real binary under valgrind's memcheck with the PNG display: any memory
# error or lost block in a whole run fails. Usage: valgrind_test.sh BINARY SAMPLES
binary=$1
samples=$2
if ! command -v valgrind >/dev/null 2>&1; then
    echo "valgrind is missing: install the Debian package valgrind"
    exit 1
fi
# A sanitizer build has its own checker, and valgrind cannot run it.
if grep -q __asan_init "$binary"; then
    echo "skipped: $binary is a sanitizer build"
    exit 77
fi
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
failed=0
# each run: its name, whether it draws, the keys on standard input, then
# the switches
run() {
    name=$1 draws=$2 keys=$3
    shift 3
    if printf "$keys" | QUENTAR_DISPLAY="png:$work/$name.png" valgrind -q --error-exitcode=1 \
        --leak-check=full --errors-for-leak-kinds=definite,indirect \
        "$binary" "$samples/hello.voc" "$@" >"$work/out" 2>"$work/err"; then
        if [ "$draws" = yes ] && [ ! -s "$work/$name.png" ]; then
            echo "FAILED: $name wrote no picture"
            failed=1
        else
            echo "ok: $name"
        fi
    else
        echo "FAILED: $name"
        cat "$work/err"
        failed=1
    fi
}
run default yes ""
run hi-res yes "" /H
run settings-page-esc no '\033' /P
exit $failed
