#!/usr/bin/env python3
# The terminal's answers for as long as the run lasts: late, doubled, split and
# unasked ones are never keys, and none is left for the shell; terminals that
# cannot show the screen, tmux without passthrough, an output that takes nothing.
# Usage: terminal_answers_test.py BINARY SAMPLES_DIR NO_BIG_MEMORY_LIBRARY
import os
import fcntl
import select
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import termios
import time

from terminal_support import ENTER, HALF_BLOCK, LEAVE, Run, run_cases
from terminal_test import LIMIT, state, take_terminal

VT340 = b"\x1b[?63;1;2;4;6;9;15;22c"
KITTY_OK = b"\x1b_Gi=31;OK\x1b\\"
NO_DESKTOP = {"DISPLAY": None, "WAYLAND_DISPLAY": None, "TMUX": None}
SETTLE = 0.3  # seconds in which a run that took an answer for a key would have ended

# name, what the terminal says once the screen waits for its last key: a
# list of byte strings with a pause of GAP seconds between them[, GAP]
GAP = 0.05
LATE_CASES = [
    ("late-attributes", [VT340]),
    ("doubled", [VT340 + VT340, KITTY_OK + KITTY_OK]),
    ("cursor-report-and-secondary", [b"\x1b[24;80R\x1b[>41;380;0c" + VT340]),
    ("window-reports", [b"\x1b[4;480;640t\x1b[6;20;10t\x1b[8;24;80t"]),
    ("split", [b"\x1b[?63;1", b";2;4", b";6c", b"\x1b[2", b"4;80R"]),
    # an Esc with more after it within 50 ms starts an answer
    ("split-after-escape", [b"\x1b", b"[?62;4c"], 0.005),
    ("colours-and-strings", [b"\x1b]11;rgb:0000/0000/0000\x07\x1bP1$r0m\x1b\\"]),
]


def pty_leftover(run):
    """What the terminal still holds for the next program to read: the
    shell's next read, in raw mode so that a part of a line shows too."""
    mode = termios.tcgetattr(run.slave)
    raw = list(mode)
    raw[3] &= ~(termios.ICANON | termios.ECHO)
    raw[6] = list(raw[6])
    raw[6][termios.VMIN], raw[6][termios.VTIME] = 0, 0
    termios.tcsetattr(run.slave, termios.TCSANOW, raw)
    time.sleep(0.05)
    left = b""
    while select.select([run.slave], [], [], 0)[0]:
        chunk = os.read(run.slave, 4096)
        if not chunk:
            break
        left += chunk
    termios.tcsetattr(run.slave, termios.TCSANOW, mode)
    return left


def late_case(binary, sample, name, pieces, gap=GAP):
    # a terminal that never answers in time: half blocks, then its answers
    with Run(binary, [sample], "terminal", (640, 240), env=NO_DESKTOP) as run:
        faults = []
        if run.wait_for_last_key():
            for piece in pieces:
                run.write(piece)
                time.sleep(gap)
            time.sleep(SETTLE)
            if run.child.poll() is not None:
                faults.append(f"the answers ended the run as a key: status {run.child.returncode}")
            run.write(b"x")
        faults += run.end_faults()
        left = pty_leftover(run)
        if left:
            faults.append(f"left for the shell: {left!r}")
        return faults


def unread(slave):
    """How many bytes typed on the terminal the program has not read yet."""
    return struct.unpack("i", fcntl.ioctl(slave, termios.FIONREAD, struct.pack("i", 0)))[0]


def cut_at_the_end_case(binary, sample, name, first, rest):
    # the last key, then an answer whose rest comes while the run ends: the
    # program is stopped once it has read the key and the answer's start, and
    # the rest is typed before it goes on, so that it comes after the start
    # within the program's wait for it however long either side is delayed
    with Run(binary, [sample], "terminal", (640, 240), env=NO_DESKTOP) as run:
        faults = []
        if run.wait_for_last_key():
            run.write(b"x" + first)
            if run.wait_until(lambda: unread(run.slave) == 0, "never read the key and the answer's start"):
                run.send(signal.SIGSTOP)
                if run.wait_until(lambda: state(run.pid) == "T", "never stopped by SIGSTOP"):
                    run.write(rest)
                run.send(signal.SIGCONT)
        faults += run.end_faults()
        left = pty_leftover(run)
        if left:
            faults.append(f"left for the shell: {left!r}")
        return faults


def refused_case(binary, sample, name, display, term):
    # no question, no escape sequence: the reason and the way out, status 1
    env = dict(NO_DESKTOP, TERM=term)
    with Run(binary, [sample], display, (80, 24), env=env) as run:
        faults = run.end_faults(status=1, screen_given_back=False)
        out = run.output
        if b"\x1b" in out:
            faults.append(f"an escape sequence was written: {out!r}")
        if b"UhOh! : Cannot open the graphics screen:" not in out or b"QUENTAR_DISPLAY=png:FILE" not in out:
            faults.append(f"no reason and hint: {out!r}")
        if b"TERM" not in out:
            faults.append(f"the reason does not name TERM: {out!r}")
        return faults


def tmux_case(binary, sample, name, said, shown, work):
    # tmux's allow-passthrough as a tmux on PATH tells it
    folder = os.path.join(work, name)
    os.makedirs(folder)
    tmux = os.path.join(folder, "tmux")
    with open(tmux, "w") as f:
        f.write(f"#!/bin/sh\necho {said}\n")
    os.chmod(tmux, stat.S_IRWXU)
    env = dict(NO_DESKTOP, TMUX="/tmp/tmux-0/default,4242,0", TMUX_PANE="%0",
               PATH=folder + os.pathsep + os.environ["PATH"])
    with Run(binary, [sample], "terminal:sixel", (640, 240), env=env) as run:
        faults = []
        if run.wait_for_last_key():
            run.write(b"x")
        faults += run.finish() and ["status not 0"] or []
        out = run.output
        passed = b"\x1bPtmux;" in out
        blocks = HALF_BLOCK.encode() in out
        if (shown, passed, blocks) not in (("sixel", True, False), ("blocks", False, True)):
            faults.append(f"shown through tmux: {passed}, in half blocks: {blocks}; not {shown}")
        after = out[out.rfind(LEAVE) + len(LEAVE):] if LEAVE in out else b""
        note = b"half blocks" in after and b"allow-passthrough" in after
        if note != (shown == "blocks"):
            faults.append(f"after the screen was given back: {after!r}")
        if shown == "blocks" and after.count(b"\n") != 1:
            faults.append(f"not one line: {after!r}")
        return faults


def real_tmux_case(binary, sample, name, option, work):
    """terminal:sixel in a real tmux (when there is one) with allow-passthrough
    OPTION: off, half blocks and the word on standard error once the run ends."""
    if not shutil.which("tmux"):
        print(f"{name}: no tmux here (Debian: tmux), not tested")
        return []
    socket = os.path.join(work, name + ".socket")
    status, errors = os.path.join(work, name + ".status"), os.path.join(work, name + ".errors")
    tmux = ["tmux", "-S", socket, "-f", "/dev/null"]
    command = (f"env -u DISPLAY -u WAYLAND_DISPLAY QUENTAR_DISPLAY=terminal:sixel {binary} {sample} 2>{errors};"
               f" echo $? >{status}.tmp; mv {status}.tmp {status}")
    subprocess.run(tmux + ["new-session", "-d", "-x", "200", "-y", "60", "sh"], check=True, timeout=LIMIT)
    faults = []
    try:
        subprocess.run(tmux + ["set-option", "-g", "allow-passthrough", option], check=True, timeout=LIMIT)
        subprocess.run(tmux + ["send-keys", command, "Enter"], check=True, timeout=LIMIT)
        # keys until the run ends: those that come during the plot are taken and passed over
        deadline = time.monotonic() + LIMIT
        shown = ""
        while time.monotonic() < deadline and not os.path.exists(status):
            time.sleep(0.3)
            pane = subprocess.run(tmux + ["capture-pane", "-p"], capture_output=True, text=True, timeout=LIMIT)
            shown = pane.stdout if HALF_BLOCK in pane.stdout else shown
            subprocess.run(tmux + ["send-keys", "x"], check=True, timeout=LIMIT)
        if not os.path.exists(status):
            return ["did not end after a key"]
        with open(status) as f, open(errors) as g:
            got, said = f.read().strip(), g.read()
        if got != "0":
            faults.append(f"status {got}: {said!r}")
        note = "half blocks" in said and "allow-passthrough" in said
        if note != (option == "off"):
            faults.append(f"standard error {said!r}")
        if option == "off" and HALF_BLOCK not in shown:
            faults.append("tmux shows no half blocks")
    finally:
        subprocess.run(tmux + ["kill-server"], timeout=LIMIT)
    return faults


def full_output_case(binary, sample, name, display):
    # keys from a terminal, the screen to /dev/full: the failure, status 1
    master, slave = os.openpty()
    env = dict(os.environ, QUENTAR_DISPLAY=display, TERM="xterm-256color", **{"DISPLAY": ""})
    env.pop("DISPLAY")
    with open("/dev/full", "wb") as full:
        child = subprocess.Popen([binary, sample], stdin=slave, stdout=full, stderr=subprocess.PIPE, env=env,
                                 start_new_session=True, preexec_fn=take_terminal)
        try:
            _, errors = child.communicate(timeout=LIMIT)
        except subprocess.TimeoutExpired:
            child.kill()
            child.communicate()
            return ["waited for a key with nothing shown"]
        finally:
            os.close(master)
            os.close(slave)
    faults = []
    if child.returncode != 1:
        faults.append(f"status {child.returncode}, not 1")
    if b"UhOh! : Cannot write to the terminal: No space left on device\n" not in errors:
        faults.append(f"standard error {errors!r}")
    return faults


def out_of_memory_case(binary, sample, name, display, size, library):
    # a picture that cannot be had: the terminal given back, then the failure
    env = dict(NO_DESKTOP, LD_PRELOAD=library)
    with Run(binary, [sample], display, size, env=env) as run:
        faults = run.end_faults(status=1, screen_given_back=False)
        out = run.output
        if not out.endswith(LEAVE + b"UhOh! : Out of memory\r\n"):
            faults.append(f"the output ends {out[-60:]!r}")
        return faults


def main():
    binary, samples, no_big_memory = sys.argv[1], sys.argv[2], sys.argv[3]
    sample = os.path.join(samples, "hello.voc")
    failed = run_cases(LATE_CASES, lambda *case: late_case(binary, sample, *case))
    failed |= run_cases([
        ("cut-attributes-at-the-end", b"\x1b[?63;1", b";4c"),
        ("cut-kitty-answer-at-the-end", b"\x1b_Gi=31;O", b"K\x1b\\"),
        ("cut-escape-at-the-end", b"\x1b", b"[24;80R"),
    ], lambda *case: cut_at_the_end_case(binary, sample, *case))
    failed |= run_cases([
        ("dumb-automatic", None, "dumb"),
        ("unknown-automatic", None, "unknown"),
        ("unset-automatic", None, None),
        ("dumb-terminal", "terminal", "dumb"),
    ], lambda *case: refused_case(binary, sample, *case))
    with tempfile.TemporaryDirectory() as work:
        failed |= run_cases([
            ("tmux-passthrough-off", "0", "blocks"),
            ("tmux-passthrough-on", "1", "sixel"),
            ("tmux-older", "", "sixel"),
        ], lambda *case: tmux_case(binary, sample, *case, work))
        failed |= run_cases([
            ("real-tmux-passthrough-off", "off"),
            ("real-tmux-passthrough-on", "on"),
        ], lambda *case: real_tmux_case(binary, sample, *case, work))
    failed |= run_cases([
        ("full-blocks", "terminal:blocks"),
        ("full-sixel", "terminal:sixel"),
    ], lambda *case: full_output_case(binary, sample, *case))
    # 5120 x 3840 pixels, eight times the screen, where no 8 MiB can be had
    if no_big_memory == "none":
        print("out-of-memory: not with a sanitizer's malloc, not tested")
        return failed
    failed |= run_cases([
        ("out-of-memory-kitty", "terminal:kitty", (80, 24, 65535, 65535)),
        ("out-of-memory-sixel", "terminal:sixel", (80, 24, 65535, 65535)),
    ], lambda *case: out_of_memory_case(binary, sample, *case, no_big_memory))
    return failed


if __name__ == "__main__":
    sys.exit(main())
