# Helpers of the terminal display's tests: the program on a pseudo-terminal of
# a given size, the terminal's side of the talk, the PNG display's picture read back.
import fcntl
import os
import platform
import re
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import zlib

from terminal_test import JOB, LIMIT, drain, read_pid, sleeping_call, take_terminal

# What the terminal display writes around its screen, and its questions.
ENTER = b"\x1b[?1049h\x1b[?25l"
LEAVE = b"\x1b[0m\x1b[?25h\x1b[?1049l"
KITTY_QUERY = b"\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"
ATTRIBUTES_QUERY = b"\x1b[c"
HALF_BLOCK = "\u2580"

# write(), by number: the program sleeps in it when nobody reads the terminal.
WRITE_CALL = {"x86_64": 1, "aarch64": 64, "riscv64": 64}

# poll() of the wait for a key: on x86_64 poll(fds, 1, 100 ms); elsewhere
# ppoll(fds, 1, &timeout, ...), whose timeout is behind a pointer.
POLL_CALL = {"x86_64": (7, 0x64), "aarch64": (73, None), "riscv64": (73, None)}


def run_cases(cases, run_one):
    """Runs RUN_ONE on the fields of each case, whose first is its name, and
    prints "ok" or the faults it returns; 1 when any case failed, else 0."""
    failed = 0
    for case in cases:
        faults = run_one(*case)
        if faults:
            failed = 1
            print(f"FAILED: {case[0]}: " + "; ".join(faults))
        else:
            print(f"ok: {case[0]}")
    return failed


def read_png(path):
    """An indexed PNG file of 4 or 8 bits a pixel: (width, height, palette of
    (r, g, b), rows of palette indices, a byte each)."""
    with open(path, "rb") as f:
        return decode_png(f.read(), path)


def decode_png(data, path="PNG"):
    """The same from the file's bytes."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: no PNG file")
    at, idat, palette = 8, b"", []
    width = height = depth = 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth not in (4, 8) or colour_type != 3 or interlace != 0:
                raise ValueError(f"{path}: not 4- or 8-bit indexed without interlace")
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    size = (width * depth + 7) // 8  # bytes a row; filters work on whole bytes, the left one a byte back
    rows, previous = [], bytearray(size)
    for y in range(height):
        line = raw[y * (size + 1):(y + 1) * (size + 1)]
        kind, row = line[0], bytearray(line[1:])
        for x in range(size if kind else 0):
            left = row[x - 1] if x else 0
            up = previous[x]
            corner = previous[x - 1] if x else 0
            if kind == 1:
                row[x] = (row[x] + left) & 255
            elif kind == 2:
                row[x] = (row[x] + up) & 255
            elif kind == 3:
                row[x] = (row[x] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                row[x] = (row[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
            elif kind != 0:
                raise ValueError(f"{path}: unknown filter {kind}")
        previous = row
        if depth == 4:
            row = bytes(row[x // 2] >> (4 - 4 * (x % 2)) & 15 for x in range(width))
        rows.append(bytes(row))
    return width, height, palette, rows


CAPTION_COLOUR = 15  # the palette index the captions are drawn in
CAPTION_ROWS = 8     # the font's height
CAPTION_TEXT = re.compile(rb"\x1b\[(\d+);(\d+)H\x1b\[0;38;2;(\d+);(\d+);(\d+)(?:;48;2;\d+;\d+;\d+)?m([^\x1b]*)\x1b\[0m")
LOWER_CAPTION = re.compile(r"Sampled @ \d+Hz \| Display range 0 - \d+Hz \| Length = \d+ms$")
READABLE_LOWER_CAPTION = re.compile(r"Sampled @ \d+Hz \| Hann \d+ \| Length = \d+ms$")


def lower_caption(args):
    """The lower caption's form for a run of ARGS: the readable view's with
    --readable or an option that implies it, else the classic's."""
    readable = {"--readable", "--fmax", "--log", "--range", "--dbfs"}
    return READABLE_LOWER_CAPTION if readable & set(args) else LOWER_CAPTION


def caption_tops(picture):
    """The first rows of the picture's two captions: the runs of CAPTION_ROWS
    rows whose only colour but 0 is CAPTION_COLOUR."""
    only = [set(row) - {0} == {CAPTION_COLOUR} for row in picture[3]]
    tops = [y for y in range(len(only)) if only[y] and (y == 0 or not only[y - 1])]
    return [y for y in tops if all(only[y:y + CAPTION_ROWS - 1])]


def reduced_rows(picture, factor, blank=()):
    """The picture's rows reduced FACTOR times, each pixel the highest index of
    its block; the rows of the captions that start at BLANK left out."""
    width, height, _, rows = picture
    left_out = {top + n for top in blank for n in range(CAPTION_ROWS)}
    shown_width, shown_height = -(-width // factor), -(-height // factor)
    reduced = [bytearray(shown_width) for _ in range(shown_height + 1)]
    for y in range(height):
        if y in left_out:
            continue
        row, target = rows[y], reduced[y // factor]
        for x in range(width):
            if row[x] > target[x // factor]:
                target[x // factor] = row[x]
    return reduced


def caption_texts(data):
    """The texts written in DATA as captions: (row, column, (r, g, b), text), from 1."""
    return [(int(row), int(column), (int(r), int(g), int(b)), text.decode("utf-8", "replace"))
            for row, column, r, g, b, text in CAPTION_TEXT.findall(data)]


def scaled_rows(picture, factor):
    """The picture's rows of palette indices, FACTOR times as wide and high;
    a negative FACTOR: reduced as many times, without the captions' rows."""
    if factor < 0:
        shown_height = -(-picture[1] // -factor)
        return [bytes(row) for row in reduced_rows(picture, -factor, caption_tops(picture))[:shown_height]]
    rows = []
    for row in picture[3]:
        wide = bytes(row[x // factor] for x in range(len(row) * factor)) if factor > 1 else bytes(row)
        rows += [wide] * factor
    return rows


def png_picture(binary, args, path, keys=b""):
    """The picture of the PNG display for the run of ARGS, written to PATH,
    with KEYS on standard input (the PNG display takes them)."""
    env = dict(os.environ, QUENTAR_DISPLAY="png:" + path)
    # The keys are in a file before the run starts: its first look finds
    # them, however late a pipe's writer would have come.
    with tempfile.TemporaryFile() as given:
        given.write(keys)
        given.seek(0)
        subprocess.run([binary] + args, env=env, stdin=given, stdout=subprocess.DEVNULL, check=True, timeout=LIMIT)
    return read_png(path)


def set_size(fd, columns, rows, x_pixels=0, y_pixels=0):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, x_pixels, y_pixels))


def waits_for_last_key(pid):
    """True when the program sits in the display's wait for a key: the poll
    of its standard input that only the wait after the plot makes."""
    fields = sleeping_call(pid)
    call, timeout = POLL_CALL[platform.machine()]
    return (len(fields) > 3 and fields[0] == str(call) and int(fields[2], 16) == 1 and
            (timeout is None or int(fields[3], 16) == timeout))


def output_blocked(pid):
    """True when the program sits in a write() of its standard output that
    cannot go on: nobody reads the terminal."""
    fields = sleeping_call(pid)
    return len(fields) > 1 and fields[0] == str(WRITE_CALL[platform.machine()]) and int(fields[1], 16) == 1


class Run:
    """The program on a fresh pseudo-terminal of SIZE: (columns, rows[,
    x pixels, y pixels]), the controlling terminal of a session of its own.
    QUENTAR_DISPLAY is DISPLAY (None: unset); TERM is xterm-256color; ENV
    adds to the environment or replaces (None: unset). ANSWER(run) is called whenever output came: the
    terminal's side. BEFORE: keys typed before it starts. JOB: started as a
    shell starts a job (see terminal_test.py), so that Ctrl-Z stops it.
    OUTPUT_PIPE: its standard output is a pipe that the test reads."""

    def __init__(self, binary, args, display, size, env=None, answer=None, before=b"", job=False,
                 output_pipe=False):
        self.master, self.slave = os.openpty()
        set_size(self.slave, *size)
        self.original = termios.tcgetattr(self.slave)
        if before:
            os.write(self.master, before)
        # a terminal that says what it is, whatever the test's own terminal
        environment = {**os.environ, "QUENTAR_DISPLAY": display, "TERM": "xterm-256color", **(env or {})}
        environment = {name: value for name, value in environment.items() if value is not None}
        self.answer = answer
        self.chunks = []
        self.faults = []
        self.reader = None
        stdout = self.slave
        if output_pipe:
            self.reader, stdout = os.pipe()
        command = [binary] + args
        kept = [stdout] if output_pipe else []  # the test's copies of the child's ends
        if job:
            pid_reader, pid_writer = os.pipe()
            command = [sys.executable, "-c", JOB, str(pid_writer)] + command
            kept.append(pid_writer)
        self.child = subprocess.Popen(command, env=environment, start_new_session=True,
                                      preexec_fn=take_terminal, pass_fds=[pid_writer] if job else [],
                                      stdin=self.slave, stdout=stdout, stderr=self.slave)
        for fd in kept:
            os.close(fd)
        self.pid = self.child.pid
        if job:
            self.pid = read_pid(pid_reader)
            os.close(pid_reader)
            if not self.pid:
                self.faults.append(f"the job told no program's id within {LIMIT} s")
                self.pid = self.child.pid

    @property
    def output(self):
        return b"".join(self.chunks)

    def pump(self):
        """Takes what the program wrote and lets the terminal answer it."""
        before = len(self.chunks)
        if self.reader is None:
            drain(self.master, self.chunks)
        else:
            drain(self.master, [])  # an echo, a message: not the output
            if self.reader >= 0:
                drain(self.reader, self.chunks)
        if self.answer and len(self.chunks) > before:
            self.answer(self)

    def write(self, data):
        os.write(self.master, data)

    def send(self, number):
        os.kill(self.pid, number)

    def close_output(self):
        """The reader of the output pipe goes away."""
        os.close(self.reader)
        self.reader = -1

    def wait_until(self, test, what, pump=True):
        """Waits for TEST() while the program runs, at most LIMIT seconds;
        a fault named WHAT when it never holds. PUMP false: nothing is
        read from the terminal meanwhile."""
        deadline = time.monotonic() + LIMIT
        while not test() and self.child.poll() is None and time.monotonic() < deadline:
            if pump:
                self.pump()
            time.sleep(0.005)
        if pump:
            self.pump()
        if test():
            return True
        self.faults.append(what)
        return False

    def wait_for_last_key(self):
        return self.wait_until(lambda: waits_for_last_key(self.pid), "never waited for the last key")

    def finish(self, pump=True):
        """Waits for the end: the status, the signal's number negated for a
        death by a signal. PUMP false: nothing is read from the terminal
        before the end."""
        deadline = time.monotonic() + LIMIT
        while self.child.poll() is None and time.monotonic() < deadline:
            if pump:
                self.pump()
            time.sleep(0.005)
        if self.child.poll() is None:
            self.faults.append("did not end" if pump else "did not end while nobody read the terminal")
            if not self.mode_given_back():
                self.faults.append("the terminal's mode was not given back while it hung")
            self.kill()
        self.child.wait()
        self.pump()
        status = self.child.returncode
        if self.pid != self.child.pid and status > 128:
            status = 128 - status  # the job's parent tells a death as a shell does
        return status

    def mode_given_back(self):
        return termios.tcgetattr(self.slave) == self.original

    def end_faults(self, status=0, screen_given_back=True, pump=True):
        """Waits for the end; the run's faults, and those of an end with
        another status than STATUS, without the screen given back at the
        end of the output (unless SCREEN_GIVEN_BACK is false) or without
        the terminal's mode given back. PUMP false: the terminal is not
        read until the end."""
        got = self.finish(pump)
        faults = list(self.faults)
        if got != status:
            faults.append(f"status {got}, not {status}")
        if screen_given_back and not self.output.endswith(LEAVE):
            faults.append("the output does not end with the screen given back: " + repr(self.output[-40:]))
        if not self.mode_given_back():
            faults.append("the terminal's mode was not given back")
        return faults

    def kill(self):
        if self.child.poll() is None:
            if self.pid and self.pid != self.child.pid:
                os.kill(self.pid, signal.SIGKILL)
            self.child.kill()
            self.child.wait()

    def close(self):
        self.kill()
        for fd in (self.slave, self.master, self.reader):
            if fd is not None and fd >= 0:
                os.close(fd)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()
