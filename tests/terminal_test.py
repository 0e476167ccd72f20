#!/usr/bin/env python3
# The terminal around a run on a pseudo-terminal: raw (no echo, no line
# editing) while the program waits for a key, as it was once the run ends,
# given back while Ctrl-Z has it stopped, raw again once it goes on.
# Usage: terminal_test.py BINARY SAMPLE_FILE
import fcntl
import os
import platform
import resource
import select
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

READ_CALL = {"x86_64": 0, "aarch64": 63, "riscv64": 63}  # the number of read()
LFLAG = 3  # index of the local modes in tcgetattr's list
EXTPROC = 0o200000  # with it, each change of the mode is told to the master in packet mode
LIMIT = 30  # seconds for each stage of a run


def read_pid(reader):
    """The number that the job writes to READER: its program's id; 0 when
    none comes within LIMIT seconds."""
    if not select.select([reader], [], [], LIMIT)[0]:
        return 0
    return int(os.read(reader, 32) or b"0")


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


def sleeping_call(pid):
    """The system call the process sleeps in (not stopped): its number and
    arguments as /proc shows them, or an empty list."""
    if state(pid) != "S":
        return []
    try:
        with open(f"/proc/{pid}/syscall") as f:
            return f.read().split()
    except OSError:
        return []


def waits_for_key(pid):
    """True when the program sits in a read() of its standard input (and
    is not stopped there)."""
    fields = sleeping_call(pid)
    return len(fields) > 1 and fields[0] == str(READ_CALL[platform.machine()]) and int(fields[1], 16) == 0


def take_terminal():
    """In the child: the terminal is its controlling one; no core files."""
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


# A job as a shell starts one: the program in a process group of its own,
# the terminal's foreground group, with a parent in the session (so Ctrl-Z
# stops it: the kernel drops stop signals to an orphaned group). Its pid
# goes to the file descriptor argv[1]; the status comes back as a shell's.
JOB = """
import os, signal, sys
pid = os.fork()
if pid == 0:
    os.setpgid(0, 0)
    signal.signal(signal.SIGTTOU, signal.SIG_IGN)
    os.tcsetpgrp(0, os.getpid())
    for number in (signal.SIGTTOU, signal.SIGPIPE, signal.SIGXFSZ):
        signal.signal(number, signal.SIG_DFL)
    os.execv(sys.argv[2], sys.argv[2:])
os.write(int(sys.argv[1]), str(pid).encode())
while True:
    _, status = os.waitpid(pid, os.WUNTRACED)
    if not os.WIFSTOPPED(status):
        break
sys.exit(os.WEXITSTATUS(status) if os.WIFEXITED(status) else 128 + os.WTERMSIG(status))
"""


def state(pid):
    """The process's state letter: R, S, T (stopped), ... or None."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except (OSError, IndexError):
        return None


def wait_until(test, child, master, shown):
    """Waits for TEST() while the child runs, at most LIMIT seconds."""
    deadline = time.monotonic() + LIMIT
    while not test() and child.poll() is None and time.monotonic() < deadline:
        drain(master, shown)
        time.sleep(0.01)
    return test()


def run(binary, work, name, args, then, status, picture, where):
    """Runs ARGS on a fresh terminal; THEN is the key to type or the signal
    to send once it waits, or a list of them (None: it must end by itself).
    WHERE: "pty" for every stream on the terminal, "dead-stdout" or
    "dead-stderr" for that one a pipe whose reader has gone, "job" for the
    program started as a shell's job. Returns the faults and what it showed."""
    faults = []
    master, slave = os.openpty()
    original = termios.tcgetattr(slave)
    if not original[LFLAG] & termios.ICANON or not original[LFLAG] & termios.ECHO:
        faults.append("a new terminal is not in line mode with echo")
    # A run that reads no key never sets the terminal's mode, not even to
    # what it was: each setting shows on the master as a packet of its own.
    watched = then is None
    if watched:
        original[LFLAG] |= EXTPROC
        termios.tcsetattr(slave, termios.TCSANOW, original)
        fcntl.ioctl(master, termios.TIOCPKT, struct.pack("i", 1))
    png = os.path.join(work, name + ".png")
    env = dict(os.environ, QUENTAR_DISPLAY="png:" + png)
    streams = {"stdin": slave, "stdout": slave, "stderr": slave}
    command = [binary] + args
    kept = []  # the test's ends of pipes, closed once the child has its own
    if where.startswith("dead-"):
        dead_reader, dead_writer = os.pipe()
        os.close(dead_reader)
        streams[where[len("dead-"):]] = dead_writer
        kept.append(dead_writer)
    if where == "job":
        pid_reader, pid_writer = os.pipe()
        command = [sys.executable, "-c", JOB, str(pid_writer)] + command
        kept.append(pid_writer)
    child = subprocess.Popen(command, env=env, start_new_session=True, preexec_fn=take_terminal,
                             pass_fds=[pid_writer] if where == "job" else [], **streams)
    for fd in kept:
        os.close(fd)
    program = child.pid
    if where == "job":
        program = read_pid(pid_reader)
        os.close(pid_reader)
    shown = []
    steps = then if isinstance(then, list) else [] if then is None else [then]
    if not program:
        faults.append("the job did not start")
        steps = []
    for step in steps:
        if step == signal.SIGCONT:  # sent to the stopped program
            os.kill(program, step)
            continue
        if not wait_until(lambda: waits_for_key(program), child, master, shown):
            faults.append("never waited for a key")
            break
        mode = termios.tcgetattr(slave)
        if mode[LFLAG] & termios.ECHO:
            faults.append("echo is on while it waits for a key")
        if mode[LFLAG] & termios.ICANON:
            faults.append("line editing is on while it waits for a key")
        if isinstance(step, bytes):
            os.write(master, step)
        else:
            os.kill(program, step)
        if step == signal.SIGTSTP:
            if not wait_until(lambda: state(program) == "T", child, master, shown):
                faults.append("did not stop")
                break
            if termios.tcgetattr(slave) != original:
                faults.append("the terminal's mode was not given back while it is stopped")
        if step == signal.SIGSTOP:
            if not wait_until(lambda: state(program) == "T", child, master, shown):
                faults.append("did not stop")
                break
            termios.tcsetattr(slave, termios.TCSANOW, original)  # as a shell does for a stopped job
    deadline = time.monotonic() + LIMIT
    while child.poll() is None and time.monotonic() < deadline:
        drain(master, shown)
        time.sleep(0.01)
    if child.poll() is None:
        if where == "job" and program:
            os.kill(program, signal.SIGKILL)
        child.kill()
        faults.append("did not end")
    child.wait()
    drain(master, shown)
    if watched:
        if any(chunk[0] != 0 for chunk in shown):
            faults.append("the terminal's mode was set")
        shown = [chunk[1:] for chunk in shown if chunk[0] == 0]
    if termios.tcgetattr(slave) != original:
        faults.append("the terminal's mode was not given back")
    returncode = child.returncode
    if where == "job" and returncode > 128:
        returncode = 128 - returncode  # died of that signal
    if returncode != status:
        faults.append(f"status {returncode}, not {status}")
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
        # name, switches after the file, what to do once it waits, status,
        # picture, where the streams are (see run)
        # The PNG display takes no keys from a terminal: nobody could see
        # that the picture is done, so the run ends by itself.
        ("png-display-ends-by-itself", [sample], None, 0, True, "pty"),
        ("key-on-settings-page", [sample, "/P"], b"x", 0, True, "pty"),
        ("missing-file", ["/no/such/file.voc"], None, 1, False, "pty"),
        ("esc-on-settings-page", [sample, "/P"], b"\x1b", 0, False, "pty"),
        ("sigint-on-settings-page", [sample, "/P"], signal.SIGINT, -signal.SIGINT, False, "pty"),
        ("sigterm-on-settings-page", [sample, "/P"], signal.SIGTERM, -signal.SIGTERM, False, "pty"),
        ("sighup-on-settings-page", [sample, "/P"], signal.SIGHUP, -signal.SIGHUP, False, "pty"),
        ("sigquit-on-settings-page", [sample, "/P"], signal.SIGQUIT, -signal.SIGQUIT, False, "pty"),
        ("sigabrt-on-settings-page", [sample, "/P"], signal.SIGABRT, -signal.SIGABRT, False, "pty"),
        # quentar FILE | true: the banner meets a pipe nobody reads, before
        # any key is read; the terminal never went raw.
        ("output-to-a-gone-reader", [sample], None, -signal.SIGPIPE, False, "dead-stdout"),
        # The message of the missing file, after the key, meets a pipe nobody
        # reads: SIGPIPE ends the run while the terminal is raw.
        ("sigpipe-while-raw", ["/no/such.voc", "/P"], b"x", -signal.SIGPIPE, False, "dead-stderr"),
        # Ctrl-Z at the settings page: the terminal is given back while the
        # job is stopped and made raw again when it goes on.
        ("stop-and-go-on-at-settings-page", [sample, "/P"],
         [signal.SIGTSTP, signal.SIGCONT, b"x"], 0, True, "job"),
        # Stopped by a signal no handler sees: raw mode again when it goes on.
        ("sigstop-and-go-on-at-settings-page", [sample, "/P"],
         [signal.SIGSTOP, signal.SIGCONT, b"x"], 0, True, "job"),
    ]
    failed = 0
    with tempfile.TemporaryDirectory() as work:
        for name, args, then, status, picture, where in cases:
            faults, text = run(binary, work, name, args, then, status, picture, where)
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
