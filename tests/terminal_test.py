#!/usr/bin/env python3
# The terminal around a run on a pseudo-terminal: raw (no echo, no line
# editing) while the program waits for a key, as it was once the run ends.
# Usage: terminal_test.py BINARY SAMPLE_FILE
import fcntl
import os
import platform
import select
import signal
import subprocess
import sys
import tempfile
import termios
import time

READ_CALL = {"x86_64": 0, "aarch64": 63, "riscv64": 63}  # the number of read()
LFLAG = 3  # index of the local modes in tcgetattr's list
LIMIT = 30  # seconds for each stage of a run


def drain(master, into):
    """Takes what the program has written to the terminal so far."""
    while select.select([master], [], [], 0)[0]:
        try:
            chunk = os.read(master, 4096)
        except OSError:
            return
        if not chunk:
            return
        into.append(chunk)


def waits_for_key(pid):
    """True when the program sits in a read() of its standard input."""
    try:
        with open(f"/proc/{pid}/syscall") as f:
            fields = f.read().split()
    except OSError:
        return False
    return len(fields) > 1 and fields[0] == str(READ_CALL[platform.machine()]) and int(fields[1], 16) == 0


def take_terminal():
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


def run(binary, work, name, args, then, status, picture):
    """Runs ARGS on a fresh terminal; THEN is the key to type or the signal
    to send once it waits (None: it must end by itself). Returns the faults."""
    faults = []
    master, slave = os.openpty()
    original = termios.tcgetattr(slave)
    if not original[LFLAG] & termios.ICANON or not original[LFLAG] & termios.ECHO:
        faults.append("a new terminal is not in line mode with echo")
    png = os.path.join(work, name + ".png")
    env = dict(os.environ, QUENTAR_DISPLAY="png:" + png)
    child = subprocess.Popen([binary] + args, stdin=slave, stdout=slave, stderr=slave, env=env,
                             start_new_session=True, preexec_fn=take_terminal)
    shown = []
    deadline = time.monotonic() + LIMIT
    if then is not None:
        while not waits_for_key(child.pid) and child.poll() is None and time.monotonic() < deadline:
            drain(master, shown)
            time.sleep(0.01)
        if child.poll() is not None or not waits_for_key(child.pid):
            faults.append("never waited for a key")
        else:
            mode = termios.tcgetattr(slave)
            if mode[LFLAG] & termios.ECHO:
                faults.append("echo is on while it waits for a key")
            if mode[LFLAG] & termios.ICANON:
                faults.append("line editing is on while it waits for a key")
            if isinstance(then, bytes):
                os.write(master, then)
            else:
                os.kill(child.pid, then)
    deadline = time.monotonic() + LIMIT
    while child.poll() is None and time.monotonic() < deadline:
        drain(master, shown)
        time.sleep(0.01)
    if child.poll() is None:
        child.kill()
        faults.append("did not end")
    child.wait()
    drain(master, shown)
    if termios.tcgetattr(slave) != original:
        faults.append("the terminal's mode was not given back")
    if child.returncode != status:
        faults.append(f"status {child.returncode}, not {status}")
    if os.path.exists(png) != picture:
        faults.append("a picture was written" if not picture else "no picture was written")
    os.close(slave)
    os.close(master)
    text = b"".join(shown).decode("latin-1")
    return faults, text


def main():
    binary, sample = sys.argv[1], sys.argv[2]
    if platform.machine() not in READ_CALL:
        print(f"cannot tell a waiting read() on {platform.machine()}")
        return 1
    cases = [
        # name, switches after the file, what to do once it waits, status, picture
        # The PNG display takes no keys from a terminal: nobody could see
        # that the picture is done, so the run ends by itself.
        ("png-display-ends-by-itself", [sample], None, 0, True),
        ("key-on-settings-page", [sample, "/P"], b"x", 0, True),
        ("missing-file", ["/no/such/file.voc"], None, 1, False),
        ("esc-on-settings-page", [sample, "/P"], b"\x1b", 0, False),
        ("sigint-on-settings-page", [sample, "/P"], signal.SIGINT, -signal.SIGINT, False),
        ("sigterm-on-settings-page", [sample, "/P"], signal.SIGTERM, -signal.SIGTERM, False),
        ("sighup-on-settings-page", [sample, "/P"], signal.SIGHUP, -signal.SIGHUP, False),
    ]
    failed = 0
    with tempfile.TemporaryDirectory() as work:
        for name, args, then, status, picture in cases:
            faults, text = run(binary, work, name, args, then, status, picture)
            if name == "missing-file" and "UhOh! : No such file or directory" not in text:
                faults.append("no message of the missing file")
            if faults:
                failed = 1
                print(f"FAILED: {name}: " + "; ".join(faults))
                print(text)
            else:
                print(f"ok: {name}")
    return failed


if __name__ == "__main__":
    sys.exit(main())
