#!/usr/bin/env python3
# What a run does to the whole process, through the real binary: modes under a
# umask while many threads make folders, closed and full standard streams, a
# report that nobody reads any more, every signal that ends a batch, one file
# out of memory, the progress line on a terminal while libsndfile decodes, a
# libsndfile that cannot be loaded, and a picture and values that both fail.
# Usage: process_effects_test.py BINARY SAMPLES_DIR SOUNDS_DIR NO_BIG_MEMORY|none
import fcntl
import json
import os
import platform
import pty
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

from bounded_reads import pending_signals, read_pipes, wait_for

BINARY, SAMPLES, SOUNDS = (os.fsencode(a) for a in sys.argv[1:4])
NO_BIG_MEMORY = sys.argv[4]
LIMIT = 60  # seconds that any one wait of a case may take
FAILURES = []


def check(ok, what):
    if not ok:
        FAILURES.append(what)
        print("FAILED:", what, flush=True)


def environment(extra=None):
    full = dict(os.environb)
    full.pop(b"QUENTAR_DISPLAY", None)
    full.update(extra or {})
    return full


def run(args, env=None, cwd=None, umask=None, redirect=b""):
    """The program's status, output and error; REDIRECT is a shell's
    redirection of its streams (b"2>&-", b">/dev/full")."""
    command = [b"sh", b"-c", b'exec "$0" "$@" ' + redirect, BINARY] + args
    p = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, env=environment(env), cwd=cwd,
                       timeout=LIMIT,
                       preexec_fn=(lambda: os.umask(umask)) if umask is not None else None)
    return p.returncode, p.stdout, p.stderr


def read(path):
    with open(path, "rb") as f:
        return f.read()


def whole_png(data):
    """Whether DATA is a whole PNG file: the signature, then chunks to IEND."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return False
    at = 8
    while at + 12 <= len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind = data[at + 4:at + 8]
        at += 12 + length
        if kind == b"IEND":
            return at == len(data)
    return False


def read_values(sound):
    """The values file of SOUND's picture, as a run writes it to a file."""
    where = tempfile.mkdtemp(prefix="quentar-values-")
    try:
        path = os.path.join(os.fsencode(where), b"v.npy")
        status, _, _ = run([sound, b"--npy", path], env={b"QUENTAR_DISPLAY": b"png:" + path + b".png"})
        check(status == 0, "the values to compare with")
        return read(path)
    finally:
        shutil.rmtree(where)


def report(out):
    check(out == b"" or out.endswith(b"\n"), "the report ends with a whole line: %r" % out[-80:])
    return [json.loads(line.decode("utf-8")) for line in out.split(b"\n")[:-1]]


def copies(folder, sound, count):
    """COUNT copies of SOUND in FOLDER, named s0000.voc on."""
    os.makedirs(folder)
    data = read(sound)
    paths = []
    for i in range(count):
        paths.append(os.path.join(folder, b"s%04d%s" % (i, os.path.splitext(sound)[1])))
        with open(paths[-1], "wb") as f:
            f.write(data)
    return paths


def leftovers(folder):
    """The temporary files of the program under FOLDER."""
    return [os.path.join(d, n) for d, _, names in os.walk(folder) for n in names if n.startswith(b".quentar-")]


def modes_under_a_umask(tmp):
    """Sixteen threads making nested folders: each folder and picture gets
    exactly what the umask gives, never 0777 or 0666."""
    hello = os.path.join(SAMPLES, b"hello.voc")
    inputs = copies(os.path.join(tmp, b"modes-in"), hello, 1000)
    for mask, folder_mode, picture_mode in (
        (0o022, 0o755, 0o644),  # the usual umask
        (0o077, 0o700, 0o600),  # private
        (0o002, 0o775, 0o664),  # a group that shares
    ):
        out = os.path.join(tmp, b"modes-%03o" % mask)
        status, _, err = run([b"--batch", b"-j", b"16", b"--out", out + b"/{stem}/deep/x.png"] + inputs, umask=mask)
        check(status == 0, "umask %03o: status %d: %r" % (mask, status, err[-200:]))
        wrong = []
        for d, folders, names in os.walk(out):
            for name in folders:
                mode = os.stat(os.path.join(d, name)).st_mode & 0o7777
                if mode != folder_mode:
                    wrong.append((os.path.join(d, name), oct(mode)))
            for name in names:
                mode = os.stat(os.path.join(d, name)).st_mode & 0o7777
                if mode != picture_mode:
                    wrong.append((os.path.join(d, name), oct(mode)))
        check(not wrong, "umask %03o: %d folders and pictures of another mode, as %r" % (mask, len(wrong), wrong[:3]))
        check(len(os.listdir(out)) == len(inputs), "umask %03o: a folder for each input" % mask)


def closed_and_full_streams(tmp):
    """A closed descriptor is taken by no file of the run; a picture or a
    report asked for on a standard output that was closed or is full fails."""
    hello = os.path.join(SAMPLES, b"hello.voc")
    words = os.path.join(SAMPLES, b"words22k.voc")
    expected = os.path.join(tmp, b"expected.png")
    status, _, _ = run([hello], env={b"QUENTAR_DISPLAY": b"png:" + expected})
    check(status == 0, "the picture to compare with")
    expected = read(expected)
    banner = b"PC QUENTAR : FFT Spectrogram display\n"
    # name, arguments, display, redirection, status, texts on standard error,
    # whether standard output is the picture
    cases = [
        ("png:- with standard error closed", [hello], b"png:-", b"2>&-", 0, [], True),
        ("png:- with standard error on standard output's pipe", [hello], b"png:-", b"2>&1", 0, [], True),
        ("png:/dev/stderr with standard error on standard output's pipe", [hello], b"png:/dev/stderr", b"2>&1", 0, [],
         True),
        ("--npy /dev/stdout with standard error on its pipe", [hello, b"--npy", b"/dev/stdout", b"-o", b"p.png"],
         None, b"2>&1", 0, [], False),
        ("png:- with standard output closed", [hello], b"png:-", b">&-", 1,
         [banner, b"UhOh! : Cannot write standard output: Bad file descriptor\n"], False),
        ("png:- on a full device", [hello], b"png:-", b">/dev/full", 1,
         [b"UhOh! : Cannot write standard output: No space left on device\n"], False),
        ("the terminal with standard output closed", [hello], b"terminal:blocks", b">&-", 1,
         [b"UhOh! : Cannot write to the terminal: Bad file descriptor\n"], False),
        ("png:FILE with standard output closed", [hello], b"png:file.png", b">&-", 0, [], False),
        ("png:FILE with every stream closed", [hello], b"png:file.png", b"<&- >&- 2>&-", 0, [], False),
        ("a sound on standard input that was closed", [b"-"], None, b"<&-", 1,
         [b"UhOh! : Bad file descriptor\n"], False),
        ("names on standard input that was closed", [b"--batch", b"-"], None, b"<&-", 2,
         [b"quentar: cannot read the names on standard input\n"], False),
        ("--help with standard output closed", [b"--help"], None, b">&-", 1,
         [b"UhOh! : Cannot write the standard output: Bad file descriptor\n"], False),
        ("batch with standard error closed", [b"--batch", hello, words], None, b"2>&-", 0, [], False),
        ("batch with standard output closed", [b"--batch", hello, words], None, b">&-", 1,
         [b"UhOh! : Cannot write the standard output: Bad file descriptor\n"], False),
        ("batch on a full device", [b"--batch", hello, words], None, b">/dev/full", 1,
         [b"UhOh! : Cannot write the standard output: No space left on device\n"], False),
    ]
    for name, args, display, redirect, expected_status, texts, picture_out in cases:
        where = os.path.join(tmp, b"streams-%d" % len(os.listdir(tmp)))
        os.mkdir(where)
        batch = args[0] == b"--batch"
        if batch:
            args = args[:1] + [b"--out", where + b"/pics/{name}.png"] + args[1:]
        status, out, err = run(args, env={b"TERM": b"xterm", b"QUENTAR_DISPLAY": display} if display else None,
                               cwd=where, redirect=redirect)
        check(status == expected_status, "%s: status %d, not %d: %r" % (name, status, expected_status, err))
        for text in texts:
            check(text in err, "%s: %r not on standard error: %r" % (name, text, err))
        check(not leftovers(where), "%s: a temporary file left" % name)
        made = sorted(os.listdir(where))
        if b"-o" in args: # the values alone on standard output, as the picture's run gives them
            check(made == [b"p.png"] and read(os.path.join(where, b"p.png")) == expected and
                  out == read_values(hello), "%s: the picture in its file, the values alone: %r" % (name, out[:64]))
        elif display == b"png:file.png":
            check(made == [b"file.png"] and read(os.path.join(where, b"file.png")) == expected,
                  "%s: the picture in its file, and no other file: %r" % (name, made))
        elif not batch:
            check(made == [], "%s: no file made (the picture took no closed descriptor): %r" % (name, made))
        if picture_out:
            check(out == expected, "%s: the picture on standard output" % name)
        if batch and expected_status == 0:
            lines = report(out)
            check(len(lines) == 2 and all(l["status"] == "ok" for l in lines), "%s: the report: %r" % (name, out))
            pictures = os.listdir(os.path.join(where, b"pics"))
            check(pictures and all(whole_png(read(os.path.join(where, b"pics", p))) for p in pictures),
                  "%s: whole pictures" % name)


def report_nobody_reads(tmp):
    """| head -1: the batch stops as for SIGTERM, with status 1 and the
    reason; every picture made is whole, and no temporary file is left."""
    words = os.path.join(SAMPLES, b"words22k.voc")
    inputs = copies(os.path.join(tmp, b"head-in"), words, 400)
    for attempt in range(3):
        out = os.path.join(tmp, b"head-%d" % attempt)
        p = subprocess.Popen([BINARY, b"--batch", b"-j", b"8", b"--out", out + b"/{stem}.png"] + inputs,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=environment())
        (first,), fault = read_pipes(p, [p.stdout], LIMIT, lambda out: b"\n" in out)
        first = first.split(b"\n")[0] + b"\n"
        p.stdout.close()  # as head does after its line
        if fault is None:
            (err,), fault = read_pipes(p, [p.stderr], LIMIT)
            fault = fault or wait_for(p, LIMIT)
        if fault is not None:
            check(False, "| head -1: %s" % fault)
            continue
        check(json.loads(first)["status"] == "ok", "| head -1: the first line %r" % first)
        check(p.returncode == 1, "| head -1: status %d, not 1" % p.returncode)
        check(b"UhOh! : Cannot write the standard output: Broken pipe\n" in err, "| head -1: the reason: %r" % err)
        check(not leftovers(out), "| head -1: temporary files left: %r" % leftovers(out))
        made = os.listdir(out)
        check(0 < len(made) < len(inputs), "| head -1: the batch stopped: %d pictures" % len(made))
        check(all(whole_png(read(os.path.join(out, m))) for m in made), "| head -1: every picture whole")


def start_batch(inputs, out, ignore=()):
    """The batch over INPUTS into the folder OUT, its names on standard input;
    the signals IGNORE ignored from its start, as a shell does for a background job."""
    def setup():
        for number in ignore:
            signal.signal(number, signal.SIG_IGN)
    p = subprocess.Popen([BINARY, b"--batch", b"-j", b"2", b"--out", out + b"/{stem}.png", b"-"],
                         stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         env=environment(), preexec_fn=setup)
    p.stdin.write(b"\n".join(inputs) + b"\n")
    p.stdin.close()
    return p


def read_after_signal(p, number, name):
    """The report of the batch P up to its first line, then signal NUMBER
    sent and the rest of the report up to P's end: each within LIMIT seconds."""
    (first,), fault = read_pipes(p, [p.stdout], LIMIT, lambda out: b"\n" in out)
    if fault is None:
        p.send_signal(number)
        (rest,), fault = read_pipes(p, [p.stdout], LIMIT)
        fault = fault or wait_for(p, LIMIT)
    check(fault is None, "%s: %s" % (name, fault))
    return first, rest if fault is None else b""


def ending_signals(tmp):
    """SIGHUP and SIGQUIT end a batch as SIGTERM does: the files begun
    finished, whole report lines, status 128 + the signal's number."""
    inputs = copies(os.path.join(tmp, b"signals-in"), os.path.join(SAMPLES, b"words22k.voc"), 2000)
    for number in (signal.SIGHUP, signal.SIGQUIT, signal.SIGTERM, signal.SIGINT):
        out = os.path.join(tmp, b"signal-%d" % number)
        p = start_batch(inputs, out)
        name = signal.Signals(number).name
        first, rest = read_after_signal(p, number, name)
        check(p.returncode == 128 + number, "%s: status %d, not %d" % (name, p.returncode, 128 + number))
        lines = report(first + rest)
        check(0 < len(lines) < len(inputs), "%s: stopped in the middle: %d lines" % (name, len(lines)))
        check(all(l["status"] == "ok" for l in lines), "%s: every file reported is done" % name)
        made = sorted(os.listdir(out))
        check(made == sorted(os.path.basename(os.fsencode(l["out"])) for l in lines),
              "%s: the pictures made are those reported, no temporary file: %d, %d" % (name, len(made), len(lines)))

    # A background job's SIGINT, ignored by the shell, stays ignored.
    out = os.path.join(tmp, b"ignored")
    p = start_batch(inputs[:300], out, ignore=(signal.SIGINT,))
    first, rest = read_after_signal(p, signal.SIGINT, "an ignored SIGINT")
    check(p.returncode == 0 and len(report(first + rest)) == 300,
          "an ignored SIGINT: status %d, %d lines, not 0 and 300" % (p.returncode, len(report(first + rest))))

    # A second request ends at once, while the first waits for the report to
    # be read (nobody reads it: the pipe is full). A second signal other than
    # the first shows that the end is its own, not the first one's.
    for name, first, second in (
        ("a second Ctrl-C", signal.SIGINT, signal.SIGINT),
        ("SIGTERM after a Ctrl-C", signal.SIGINT, signal.SIGTERM),
    ):
        p = start_batch(inputs, os.path.join(tmp, b"twice-%d-%d" % (first, second)))
        faults = second_request(p, first, second)
        check(not faults, name + ": " + "; ".join(faults))


# write(), by number: the report's writer sleeps in it while nobody reads.
WRITE_CALL = {"x86_64": 1, "aarch64": 64, "riscv64": 64}


def report_blocked(p):
    """Whether the batch P's main thread, the report's writer, sleeps in a
    write(): its pipe is full, and the lines of the files done wait."""
    try:
        with open("/proc/%d/stat" % p.pid) as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
        with open("/proc/%d/syscall" % p.pid) as f:
            call = f.read().split()[0]
    except (OSError, IndexError):
        return False
    return state == "S" and call == str(WRITE_CALL.get(platform.machine()))


def second_request(p, first, second):
    """The batch P is sent FIRST once its report's writer waits for the full
    pipe (so that the stop cannot end), and SECOND once the first was taken:
    SECOND ends it."""
    faults = []
    deadline = time.monotonic() + LIMIT
    waiting = struct.pack("i", 0)
    # Until the pipe is full and the report's writer sleeps in its write: a
    # pipe nearly full may still take the last lines, and the batch would end.
    while p.poll() is None and time.monotonic() < deadline and not (
            struct.unpack("i", fcntl.ioctl(p.stdout.fileno(), termios.FIONREAD, waiting))[0] >= 60000 and
            report_blocked(p)):
        time.sleep(0.01)
    if not report_blocked(p):
        faults.append("the report's writer not waiting in its write after %d s: %r" % (LIMIT, p.poll()))
        p.kill()
        p.wait()
        p.stdout.close()
        return faults
    p.send_signal(first)
    while p.poll() is None and time.monotonic() < deadline and pending_signals(p.pid) & (1 << (first - 1)):
        time.sleep(0.01)
    if p.poll() is not None:
        faults.append("the batch ended at the first %s while its report was not read: %d" %
                      (signal.Signals(first).name, p.returncode))
        p.stdout.close()
        return faults
    if pending_signals(p.pid) & (1 << (first - 1)):
        faults.append("the first %s still not taken after %d s" % (signal.Signals(first).name, LIMIT))
    p.send_signal(second)
    try:
        p.wait(timeout=LIMIT)
    except subprocess.TimeoutExpired:
        faults.append("the batch still runs %d s after the second %s" % (LIMIT, signal.Signals(second).name))
        p.kill()
        p.wait()
    if p.returncode != -second:
        faults.append("status %r, not the end by %s" % (p.returncode, signal.Signals(second).name))
    p.stdout.close()
    return faults


def float_wav(channels, frames):
    """A WAV file of 32-bit float samples (format 3), all silence."""
    data = b"\0" * (4 * channels * frames)
    fmt = struct.pack("<HHIIHH", 3, channels, 8000, 8000 * 4 * channels, 4 * channels, 32)
    return (b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE" + b"fmt " +
            struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data)


def one_file_out_of_memory(tmp):
    """A file that needs more memory than there is: that file's error, and
    every other input tried."""
    if NO_BIG_MEMORY == "none":
        print("out of memory in a batch: not with a sanitizer's malloc, not tested")
        return
    hello = copies(os.path.join(tmp, b"oom-in"), os.path.join(SAMPLES, b"hello.voc"), 20)
    big = os.path.join(tmp, b"wide.wav")
    with open(big, "wb") as f:
        f.write(float_wav(1024, 2000))
    inputs = hello[:10] + [big] + hello[10:]
    status, out, err = run([b"--batch", b"-j", b"1", b"--out", tmp + b"/oom/{stem}.png"] + inputs,
                           env={b"LD_PRELOAD": os.fsencode(NO_BIG_MEMORY)})
    lines = report(out)
    check(status == 1, "out of memory in a batch: status %d, not 1: %r" % (status, err))
    check(len(lines) == len(inputs), "out of memory in a batch: %d lines of %d" % (len(lines), len(inputs)))
    check(b"Out of memory" not in err, "out of memory in a batch: the run's end on standard error: %r" % err)
    for i, line in enumerate(lines):
        wanted = ("error", "Out of memory") if i == 10 else ("ok", None)
        check((line["status"], line.get("error")) == wanted, "out of memory in a batch: line %d: %r" % (i, line))
    # The single run keeps its message and status.
    status, out, _ = run([big], env={b"LD_PRELOAD": os.fsencode(NO_BIG_MEMORY),
                                     b"QUENTAR_DISPLAY": b"png:" + tmp + b"/oom.png"})
    check(status == 1 and out.endswith(b"UhOh! : Out of memory\n"), "out of memory alone: %d %r" % (status, out[-80:]))
    # libsndfile's own open without memory: a WAV it knows is no file of an
    # unknown format, in a batch and alone.
    wav = os.path.join(tmp, b"plain.wav")
    with open(wav, "wb") as f:
        f.write(float_wav(1, 2000))
    starved = {b"LD_PRELOAD": os.fsencode(NO_BIG_MEMORY), b"NO_MEMORY_FOR": b"libsndfile"}
    status, out, err = run([b"--batch", b"--out", tmp + b"/oom-sndfile/{stem}.png", wav] + hello[:1], env=starved)
    lines = report(out)
    check(status == 1 and [(line["status"], line.get("error")) for line in lines] == [("error", "Out of memory"),
                                                                                      ("ok", None)],
          "libsndfile without memory in a batch: status %d, %r %r" % (status, lines, err))
    status, out, _ = run([wav], env={**starved, b"QUENTAR_DISPLAY": b"png:" + tmp + b"/oom-sndfile.png"})
    check(status == 1 and out.endswith(b"UhOh! : Out of memory\n"),
          "libsndfile without memory alone: %d %r" % (status, out[-80:]))
    # No room for the buffer of FLAC's largest block (65535 frames of 4
    # bytes) that libsndfile takes unchecked at a FLAC's first seek, which
    # the load makes to its last frame: out of memory, no crash in libsndfile.
    flac = os.path.join(SOUNDS, b"flac_s24_stereo_44k.flac")
    cramped = {b"LD_PRELOAD": os.fsencode(NO_BIG_MEMORY), b"NO_MEMORY_ABOVE": b"%d" % (65535 * 4 - 1)}
    status, out, err = run([b"--batch", b"--out", tmp + b"/oom-seek/{stem}.png", flac], env=cramped)
    lines = report(out)
    check(status == 1 and [(line["status"], line.get("error")) for line in lines] == [("error", "Out of memory")],
          "no room for a FLAC's seek in a batch: status %d, %r %r" % (status, lines, err))
    status, out, _ = run([flac], env={**cramped, b"QUENTAR_DISPLAY": b"png:" + tmp + b"/oom-seek.png"})
    check(status == 1 and out.endswith(b"UhOh! : Out of memory\n"),
          "no room for a FLAC's seek alone: %d %r" % (status, out[-80:]))


def progress_on_a_terminal(tmp):
    """Standard error a terminal, FLAC files decoding on eight threads: the
    progress line shows, and libsndfile's own complaints never do."""
    inputs = copies(os.path.join(tmp, b"flac-in"), os.path.join(SOUNDS, b"flac_s24_stereo_44k.flac"), 400)
    inputs.insert(200, os.path.join(SOUNDS, b"bad_mp3_truncated.mp3"))  # mpg123 warns of it on standard error
    master, slave = pty.openpty()
    p = subprocess.Popen([BINARY, b"--batch", b"-j", b"8", b"--out", tmp + b"/flac-out/{stem}.png"] + inputs,
                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=slave, env=environment())
    os.close(slave)
    shown = []

    def take_terminal():
        while True:
            try:
                chunk = os.read(master, 65536)
            except OSError:
                return  # the terminal's last writer has gone, and all it wrote was read
            if not chunk:
                return
            shown.append(chunk)
    reader = threading.Thread(target=take_terminal)
    reader.start()
    (out,), fault = read_pipes(p, [p.stdout], LIMIT)  # to its end: the batch is done
    fault = fault or wait_for(p, LIMIT)
    check(fault is None, "progress: %s" % fault)
    reader.join(LIMIT)
    check(not reader.is_alive(), "progress: the terminal still open %d s after the end" % LIMIT)
    shown = b"".join(shown)
    os.close(master)
    lines = report(out)
    check(len(lines) == len(inputs), "progress: %d lines of %d" % (len(lines), len(inputs)))
    check(b"quentar: 0 of 401 files" in shown or b" of 401 files, " in shown, "progress: no progress line: %r" % shown[:200])
    check(shown.endswith(b"\r\x1b[K"), "progress: the line cleared at the end: %r" % shown[-40:])
    check(b"Xing" not in shown and b"Warning" not in shown, "progress: a library's complaint shown: %r" % shown[-300:])
    status, _, err = run([inputs[200]], env={b"QUENTAR_DISPLAY": b"png:" + tmp + b"/mp3.png"})
    check(status == 0 and b"Warning" not in err, "one run: a library's complaint shown: %d %r" % (status, err))


def missing_libsndfile(tmp):
    """libsndfile replaced by an empty file: the loader's reason alone (the
    library is there, so no advice to install it), in a single run and for
    every file of a batch."""
    libraries = os.path.join(tmp, b"empty-libraries")
    os.mkdir(libraries)
    open(os.path.join(libraries, b"libsndfile.so.1"), "wb").close()
    env = {b"LD_LIBRARY_PATH": libraries}
    wav = os.path.join(SOUNDS, b"wav_s16_mono_22k.wav")
    reason = b"Cannot decode the file: cannot load libsndfile.so.1: " + libraries + b"/libsndfile.so.1: file too short"
    status, _, err = run([wav], env=dict(env, QUENTAR_DISPLAY=b"png:" + tmp + b"/nolib.png"))
    check(status == 1 and err.endswith(b"UhOh! : " + reason + b"\n"),
          "no libsndfile, one run, the loader's reason alone (it is there: no advice to install it): %d %r" %
          (status, err))
    status, out, err = run([b"--batch", b"--out", tmp + b"/nolib/{stem}{name}.png", wav,
                            os.path.join(SOUNDS, b"flac_s16_mono_22k.flac")], env=env)
    lines = report(out)
    check(status == 1 and len(lines) == 2, "no libsndfile, a batch: %d, %d lines" % (status, len(lines)))
    for line in lines:
        check(os.fsencode(line.get("error", "")) == reason, "no libsndfile, a batch: %r" % line)


def both_outputs_fail(tmp):
    """The picture and the values both beyond the file size limit (as on a
    full disk): both failures are told, in a single run (two lines) and on
    the batch's line, and neither file is left behind."""
    def limited():
        resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))
    hello = os.path.join(SAMPLES, b"hello.voc")
    png, npy = tmp + b"/full.png", tmp + b"/full.npy"
    p = subprocess.run([BINARY, hello, b"--npy", npy], stdin=subprocess.DEVNULL, capture_output=True,
                       env=environment({b"QUENTAR_DISPLAY": b"png:" + png}), timeout=LIMIT, preexec_fn=limited)
    want = b"UhOh! : Cannot write %s: File too large\nUhOh! : Cannot write %s: File too large\n" % (png, npy)
    check(p.returncode == 1 and p.stderr == want, "both outputs fail, one run: %d %r" % (p.returncode, p.stderr))
    p = subprocess.run([BINARY, b"--batch", b"--out", tmp + b"/{stem}-full.png", b"--npy", tmp + b"/{stem}-full.npy",
                        hello], stdin=subprocess.DEVNULL, capture_output=True, env=environment(None), timeout=LIMIT,
                       preexec_fn=limited)
    lines = report(p.stdout)
    want = "Cannot write %s/hello-full.png: File too large; %s/hello-full.npy: File too large" % (
        os.fsdecode(tmp), os.fsdecode(tmp))
    check(p.returncode == 1 and len(lines) == 1 and lines[0].get("error") == want,
          "both outputs fail, a batch: %d %r" % (p.returncode, lines))
    left = [name for name in os.listdir(tmp) if b"full" in name]
    check(left == [], "both outputs fail: files left %r" % left)


def main():
    tmp = os.fsencode(tempfile.mkdtemp(prefix="quentar-effects-"))
    try:
        modes_under_a_umask(tmp)
        closed_and_full_streams(tmp)
        report_nobody_reads(tmp)
        ending_signals(tmp)
        one_file_out_of_memory(tmp)
        progress_on_a_terminal(tmp)
        missing_libsndfile(tmp)
        both_outputs_fail(tmp)
    finally:
        shutil.rmtree(tmp)
    print("%d failures" % len(FAILURES), flush=True)
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
