#!/usr/bin/env python3
# The batch mode's report and ends, and the pipelines, through the real binary:
# every report line parsed by Python's json (awkward names: spaces, newlines,
# quotes, control characters, bytes that are not UTF-8; their stamps valid
# text, checked with pngcheck -t), the names on standard input with --null,
# SIGTERM and SIGINT in the middle of a batch and in a FIFO that stalls, a file
# size limit, and a sound from standard input or a FIFO with the PNG on
# standard output; the shards and their places in the list.
# Usage: batch_test.py BINARY SAMPLES_DIR SOUNDS_DIR
import json
import os
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unicodedata
import zlib

from bounded_reads import read_pipes, signal_taken, wait_for

BINARY, SAMPLES, SOUNDS = (os.fsencode(a) for a in sys.argv[1:4])
FAILURES = []
LIMIT = 120  # seconds for a run, and for any other wait


def check(ok, what):
    if not ok:
        FAILURES.append(what)
        print("FAILED:", what)


def run(args, stdin=b"", env=None, cwd=None):
    full = {k: v for k, v in os.environ.items() if k != "QUENTAR_DISPLAY" and not k.startswith("SLURM_ARRAY_")}
    full.update(env or {})
    p = subprocess.run([BINARY] + args, input=stdin, capture_output=True, env=full, cwd=cwd, timeout=LIMIT)
    return p.returncode, p.stdout, p.stderr


def report(out):
    """The report's lines, each parsed by json; the text must end with a newline."""
    check(out == b"" or out.endswith(b"\n"), "the report ends with a whole line")
    return [json.loads(line.decode("utf-8")) for line in out.split(b"\n")[:-1]]


def png_chunks(data):
    """The chunks of a whole, valid PNG file (every CRC checked), or None."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    chunks, at = [], 8
    while at + 12 <= len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        if len(body) != length or zlib.crc32(kind + body) != crc:
            return None
        chunks.append((kind, body))
        at += 12 + length
        if kind == b"IEND":
            return chunks if at == len(data) else None
    return None


# The stamp's Source: an iTXt chunk, uncompressed (flag and method 0), with
# no language and no translated keyword.
SOURCE_ITXT = b"Source\0\0\0\0\0"


def source_text(data):
    for kind, body in png_chunks(data) or []:
        if kind == b"iTXt" and body.startswith(SOURCE_ITXT):
            return body[len(SOURCE_ITXT):]
    return None


def check_stamp_text(path):
    """The stamp of the picture at PATH is valid text: pngcheck -t passes it, and
    Source is UTF-8 with no control character but the newlines between its lines."""
    if shutil.which("pngcheck"):
        p = subprocess.run(["pngcheck", "-t", path], capture_output=True, timeout=LIMIT)
        check(p.returncode == 0, "pngcheck -t %r: %r" % (path, p.stdout + p.stderr))
    source = source_text(read(path))
    try:
        text = source.decode("utf-8")
    except (AttributeError, UnicodeDecodeError) as e:
        check(False, "the Source of %r is no UTF-8: %r (%s)" % (path, source, e))
        return
    bad = [c for c in text if unicodedata.category(c) == "Cc" and c != "\n"]
    check(not bad, "control characters in the Source of %r: %r" % (path, bad))


def single_png(path, switches, tmp):
    out = os.path.join(tmp, b"single.png")
    status, _, err = run([path] + switches, env={b"QUENTAR_DISPLAY": b"png:" + out})
    check(status == 0, "single run of %r: %r" % (path, err))
    with open(out, "rb") as f:
        return f.read()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def awkward_names(tmp):
    """Names with spaces, a newline, quotes, a backslash and bytes that are not UTF-8:
    each line is JSON, its "in" gives the name's bytes back, its picture is the single run's."""
    hello = read(os.path.join(SAMPLES, b"hello.voc"))
    folder = os.path.join(tmp, b"awk ward")
    os.mkdir(folder)
    names = [b"two  spaces.voc", b'say "hi".voc', b"back\\slash.voc", b"caf\xc3\xa9.voc", b"latin\xe9\xff.voc",
             b"tab\there.voc", b"new\nline.voc", b"esc\x1b[1m.voc", b"cr\r.voc", b"one\x01.voc", b"del\x7f.voc",
             b"emoji\xf0\x9f\x98\x80.voc", b"line\xe2\x80\xa8sep.voc", b"bad.voc", b"missing.voc"]
    for n in names[:-1]:
        with open(os.path.join(folder, n), "wb") as f:
            f.write(b"not a sound" * 10 if n == b"bad.voc" else hello)
    paths = [os.path.join(folder, n) for n in names]
    # With newlines in names, only --null can carry them on standard input.
    status, out, err = run([b"--batch", b"--null", b"-j", b"3", b"-"], stdin=b"\0".join(paths) + b"\0")
    check(status == 1, "awkward names: status 1 for the bad and the missing file, not %d: %r" % (status, err))
    lines = report(out)
    check(len(lines) == len(paths), "a line for each name")
    for path, line in zip(paths, lines):
        check(os.fsencode(line["in"]) == path, "the name's bytes back from %r" % line["in"])
        base = os.path.basename(path)
        if base in (b"bad.voc", b"missing.voc"):
            check(line["status"] == "error" and line["error"], "an error for %r: %r" % (base, line))
            check(line["rate"] is None and line["seconds"] is None, "no rate for %r" % base)
            continue
        check(line["status"] == "ok" and line["rate"] == 10989, "ok for %r: %r" % (base, line))
        check(abs(line["seconds"] - 26213 / 10989) < 0.001, "the length of %r" % base)
        check(read(os.fsencode(line["out"])) == single_png(path, [], tmp), "the picture of %r" % base)
        check_stamp_text(os.fsencode(line["out"]))
    errors = {os.path.basename(os.fsencode(l["in"])): l.get("error") for l in lines}
    check(errors[b"bad.voc"] == "Unrecognized file format", "the bad file's error: %r" % errors[b"bad.voc"])
    check(errors[b"missing.voc"] == "No such file or directory", "the missing file's error")
    # One a line: the same files but the one with a newline.
    plain = [p for p in paths if b"\n" not in p]
    status, out, _ = run([b"--batch", b"-", b"/N"], stdin=b"\n".join(plain) + b"\n")
    lines = report(out)
    check([os.fsencode(l["in"]) for l in lines] == plain, "names one a line, in their order")
    check(read(os.fsencode(lines[0]["out"])) == single_png(plain[0], [b"/N"], tmp), "a switch applies to all")


def stopped_in_the_middle(tmp):
    """SIGTERM and SIGINT in the middle: the pictures finished are whole and reported, none
    half-written, no temporary file, complete lines, status 143 or 130."""
    words = read(os.path.join(SAMPLES, b"words22k.voc"))
    for number, expected in ((signal.SIGTERM, 143), (signal.SIGINT, 130)):
        folder = os.path.join(tmp, b"stop%d" % number)
        os.mkdir(folder)
        paths = []
        for i in range(3000):
            paths.append(os.path.join(folder, b"s%04d.voc" % i))
            with open(paths[-1], "wb") as f:
                f.write(words)
        full = dict(os.environ)
        full.pop("QUENTAR_DISPLAY", None)
        p = subprocess.Popen([BINARY, b"--batch", b"-j", b"2", b"--out", folder + b"/pics/{stem}.png", b"-"],
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=full)
        p.stdin.write(b"\n".join(paths) + b"\n")
        p.stdin.close()
        # One file is done: the run is in the middle.
        (first,), fault = read_pipes(p, [p.stdout], LIMIT, lambda out: b"\n" in out)
        check(fault is None, "the first report line: %s" % fault)
        p.send_signal(number)
        (rest, _), fault = read_pipes(p, [p.stdout, p.stderr], LIMIT)
        check(fault is None, "the report after signal %d: %s" % (number, fault))
        fault = wait_for(p, LIMIT)
        check(fault is None, "the end after signal %d: %s" % (number, fault))
        check(p.returncode == expected, "status %d after signal %d, not %d" % (expected, number, p.returncode))
        lines = report(first + rest)
        check(0 < len(lines) < len(paths), "stopped in the middle: %d lines" % len(lines))
        check([os.fsencode(l["in"]) for l in lines] == paths[:len(lines)], "the lines in the order of the inputs")
        check(all(l["status"] == "ok" for l in lines), "every file reported is done")
        made = sorted(os.listdir(folder + b"/pics"))
        check(made == sorted(os.path.basename(os.fsencode(l["out"])) for l in lines),
              "the pictures made are those reported, and no temporary file: %d %d" % (len(made), len(lines)))
        whole = read(os.path.join(folder, b"pics", made[-1]))
        check(png_chunks(whole) is not None, "the last picture is a whole PNG")


def without_times(lines):
    return [{k: v for k, v in line.items() if k != "ms"} for line in lines]


def shards_and_index(tmp):
    """Every line's "index" is its input's place in the whole list, with and without --shard,
    so that the shards' reports sorted on it are the unsharded report; --shard slurm takes K
    and N from the job array's task, and refuses a run outside an array or with other indexes."""
    folder = os.path.join(tmp, b"shards")
    os.mkdir(folder)
    names = [os.path.join(SAMPLES, n) for n in (b"hello.voc", b"sweep.voc", b"words22k.voc", b"extended.voc")]
    names += [os.path.join(SOUNDS, n) for n in (b"wav_s16_mono_22k.wav", b"flac_s16_mono_22k.flac")]
    names += [os.path.join(folder, b"missing.voc"), os.path.join(SAMPLES, b"hello.voc")]  # an error, a collision
    args = [b"--batch", b"-j", b"2", b"--out", folder + b"/{stem}.png"]
    stdin = b"\n".join(names) + b"\n"
    status, out, err = run(args + [b"-"], stdin=stdin)
    whole = report(out)
    check(status == 1 and [l["index"] for l in whole] == list(range(len(names))), "unsharded: %r" % err)
    merged = []
    for k in range(3):
        status, out, err = run(args + [b"--shard", b"%d/3" % k, b"-"], stdin=stdin)
        lines = report(out)
        check([l["index"] for l in lines] == list(range(k, len(names), 3)), "the indexes of shard %d/3" % k)
        merged += lines
    check(without_times(sorted(merged, key=lambda l: l["index"])) == without_times(whole),
          "the shards' reports sorted by index are the unsharded report")
    array = {"SLURM_ARRAY_TASK_ID": "4", "SLURM_ARRAY_TASK_MIN": "0", "SLURM_ARRAY_TASK_MAX": "6",
             "SLURM_ARRAY_TASK_STEP": "2", "SLURM_ARRAY_TASK_COUNT": "4"}
    CASES = [  # (what, the task's variables, the shard it is, or the refusal's message after "--shard slurm: ")
        ("--array=0-3, task 2", dict(array, SLURM_ARRAY_TASK_ID="2", SLURM_ARRAY_TASK_MAX="3",
                                     SLURM_ARRAY_TASK_STEP="1"), b"2/4"),
        ("--array=1-4, task 1", dict(array, SLURM_ARRAY_TASK_ID="1", SLURM_ARRAY_TASK_MIN="1",
                                     SLURM_ARRAY_TASK_STEP="1", SLURM_ARRAY_TASK_MAX="4"), b"0/4"),
        ("--array=0-6:2, task 4", array, b"2/4"),
        ("--array=7, its one task", dict(array, SLURM_ARRAY_TASK_ID="7", SLURM_ARRAY_TASK_MIN="7",
                                         SLURM_ARRAY_TASK_MAX="7", SLURM_ARRAY_TASK_COUNT="1"), b"0/1"),
        ("outside an array", {}, b"SLURM_ARRAY_TASK_ID is not set: this is not a task of a job array"),
        ("no count", {k: v for k, v in array.items() if k != "SLURM_ARRAY_TASK_COUNT"},
         b"SLURM_ARRAY_TASK_COUNT is not set"),
        ("a count that is no number", dict(array, SLURM_ARRAY_TASK_COUNT="four"),
         b'SLURM_ARRAY_TASK_COUNT is "four", not a number'),
        ("a negative index", dict(array, SLURM_ARRAY_TASK_MIN="-2"), b'SLURM_ARRAY_TASK_MIN is "-2", not a number'),
        ("an index beyond a long", dict(array, SLURM_ARRAY_TASK_ID="99999999999999999999"),
         b'SLURM_ARRAY_TASK_ID is "99999999999999999999", not a number'),
        ("--array=1,3,7: not a range", dict(array, SLURM_ARRAY_TASK_ID="3", SLURM_ARRAY_TASK_MIN="1",
                                           SLURM_ARRAY_TASK_MAX="7", SLURM_ARRAY_TASK_STEP="1",
                                           SLURM_ARRAY_TASK_COUNT="3"), b"the array's indexes are not a range"),
        ("an index off the step", dict(array, SLURM_ARRAY_TASK_ID="3"), b"the array's indexes are not a range"),
    ]
    for what, variables, expected in CASES:
        status, out, err = run(args + [b"--shard", b"slurm", b"-"], stdin=stdin, env=variables)
        if b" " not in expected:
            shard_status, shard_out, _ = run(args + [b"--shard", expected, b"-"], stdin=stdin)
            check(status == shard_status and without_times(report(out)) == without_times(report(shard_out)),
                  "--shard slurm in %s is --shard %r: %r" % (what, expected, err))
        else:
            check(status == 2 and out == b"" and err.startswith(b"quentar: --shard slurm: " + expected) and
                  b"\nusage: quentar --batch" in err, "--shard slurm %s: status %d, %r" % (what, status, err))


def stalled_input(tmp):
    """A FIFO that gives a header and then nothing, its writer holding it open: SIGTERM,
    SIGINT and SIGINT twice end the batch within seconds, the picture before it made, the
    FIFO abandoned (no picture, no temporary file), every line whole, no input after it begun."""
    hello = read(os.path.join(SAMPLES, b"hello.voc"))
    for numbers, expected in (((signal.SIGTERM,), (143,)), ((signal.SIGINT,), (130,)),
                              ((signal.SIGINT, signal.SIGINT), (130, -signal.SIGINT))):
        folder = os.path.join(tmp, b"stall%d-%d" % (numbers[0], len(numbers)))
        os.mkdir(folder)
        before, fifo, after = (os.path.join(folder, n) for n in (b"before.voc", b"stall.voc", b"after.voc"))
        for name in (before, after):
            with open(name, "wb") as f:
                f.write(hello)
        os.mkfifo(fifo)
        writer = os.open(fifo, os.O_RDWR)  # held open by a writer from before the batch opens it
        os.write(writer, hello[:100])
        full = dict(os.environ)
        full.pop("QUENTAR_DISPLAY", None)
        p = subprocess.Popen([BINARY, b"--batch", b"-j", b"1", before, fifo, after], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, env=full)
        # The file before is done: with one thread, the FIFO is next.
        (first,), fault = read_pipes(p, [p.stdout], LIMIT, lambda out: b"\n" in out)
        check(fault is None, "signals %r: the first report line: %s" % (numbers, fault))
        # Each signal once the one before it was taken: two at once would be one.
        for number in numbers:
            p.send_signal(number)
            fault = signal_taken(p, number, LIMIT)
            check(fault is None, "signals %r: %s" % (numbers, fault))
        (out,), fault = read_pipes(p, [p.stdout], 10)
        check(fault is None, "signals %r: the report after them, the FIFO held open: %s" % (numbers, fault))
        fault = wait_for(p, 10)
        check(fault is None, "signals %r: the end, the FIFO held open: %s" % (numbers, fault))
        os.close(writer)
        check(p.returncode in expected, "signals %r: status %d, not %r" % (numbers, p.returncode, expected))
        lines = report(first + out)
        check([os.fsencode(l["in"]) for l in lines] in ([before], [before, fifo]),
              "signals %r: the file before the FIFO, and the FIFO at most: %r" % (numbers, lines))
        check(lines and lines[0]["status"] == "ok", "signals %r: the file before it is done" % (numbers,))
        check(all(l["status"] == "error" for l in lines[1:]), "signals %r: the FIFO is no picture" % (numbers,))
        made = sorted(n for n in os.listdir(folder) if n.endswith(b".png") or n.startswith(b".quentar-"))
        check(made == [b"before.png"], "signals %r: the pictures and temporary files: %r" % (numbers, made))


def size_limit(tmp):
    """Under a file size limit (ulimit -f) that no picture fits, SIGXFSZ at its default: each
    picture is its file's error, the run ends with status 1, and no temporary file is left."""
    folder = os.path.join(tmp, b"limit")
    os.mkdir(folder)
    hello = read(os.path.join(SAMPLES, b"hello.voc"))
    paths = [os.path.join(folder, b"%d.voc" % i) for i in range(4)]
    for name in paths:
        with open(name, "wb") as f:
            f.write(hello)
    full = dict(os.environ)
    full.pop("QUENTAR_DISPLAY", None)

    def limited():
        resource.setrlimit(resource.RLIMIT_FSIZE, (8192, resource.RLIM_INFINITY))
        signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
    p = subprocess.run([BINARY, b"--batch", b"-j", b"2"] + paths, capture_output=True, env=full,
                       preexec_fn=limited, timeout=LIMIT)
    check(p.returncode == 1, "size limit: status 1, not %d: %r" % (p.returncode, p.stderr))
    lines = report(p.stdout)
    check(len(lines) == len(paths), "size limit: a line for each file: %r" % p.stdout)
    for line in lines:
        check(line["status"] == "error" and line["error"].endswith(": File too large"),
              "size limit: the file's error: %r" % line)
    check(sorted(os.listdir(folder)) == sorted(os.path.basename(n) for n in paths),
          "size limit: nothing but the inputs in the folder: %r" % os.listdir(folder))


def pipelines(tmp):
    """A sound from standard input, the PNG on standard output and the banner on standard
    error; a FIFO given as the file gives the bytes that the file gives."""
    hello = os.path.join(SAMPLES, b"hello.voc")
    status, out, err = run([b"-"], stdin=read(hello), env={b"QUENTAR_DISPLAY": b"png:-"})
    check(status == 0 and png_chunks(out) is not None, "png:- writes a whole PNG: %r" % err)
    check(b"PC QUENTAR" in err, "the banner on standard error")
    from_file = single_png(hello, [], tmp)
    source = source_text(out)
    check(source is not None and source.endswith(b"\ncaption: -"), "the caption of standard input is -")
    check(source.rsplit(b"\n", 1)[0] == source_text(from_file).rsplit(b"\n", 1)[0],
          "the stamp of standard input is the file's but for the caption")
    target = os.path.join(tmp, b"to-stdout.png")
    with open(target, "wb") as f:  # standard output is the PNG file itself
        subprocess.run([BINARY, b"-"], stdin=open(hello, "rb"), stdout=f, stderr=subprocess.PIPE,
                       env=dict(os.environ, QUENTAR_DISPLAY=b"png:" + target), timeout=60)
    check(read(target) == out, "png:FILE that is standard output: the same PNG, no text in it")
    formats = [os.path.join(SAMPLES, b"words22k.voc"), os.path.join(SAMPLES, b"extended.voc")]
    formats += [os.path.join(SOUNDS, n) for n in (b"voc_blocks_mono.voc", b"wav_s16_mono_22k.wav",
                                                  b"flac_s24_stereo_44k.flac", b"mp3_cbr_mono_22k.mp3",
                                                  b"ogg_vorbis_mono_22k.ogg", b"aiff_s16_mono_22k.aiff")]
    for sound in formats:
        name = os.path.join(tmp, b"fifo-" + os.path.basename(sound))
        shutil.copyfile(sound, name)
        expected = single_png(name, [b"/W"], tmp)
        os.unlink(name)
        os.mkfifo(name)
        data = read(sound)
        # The FIFO has its writer before the run opens it: a reader of the
        # test's own lets the writer open at once, and is closed after the
        # run, so that a writer that the run left with bytes unread ends.
        keeper = os.open(name, os.O_RDONLY | os.O_NONBLOCK)
        fifo = os.open(name, os.O_WRONLY)
        fed = []

        def feed():
            try:
                for at in range(0, len(data), 1000):  # in small pieces, as a pipe gives them
                    os.write(fifo, data[at:at + 1000])
                fed.append(len(data))
            except BrokenPipeError:
                fed.append(at)
            finally:
                os.close(fifo)
        writer = threading.Thread(target=feed)
        writer.start()
        got = single_png(name, [b"/W"], tmp)
        os.close(keeper)
        writer.join(LIMIT)
        check(not writer.is_alive() and fed == [len(data)],
              "the FIFO of %r took %r of its %d bytes" % (sound, fed or "not all", len(data)))
        check(got == expected, "a FIFO gives the file's picture: %r" % sound)
        status, out, _ = run([b"-", b"/W"], stdin=data, env={b"QUENTAR_DISPLAY": b"png:-"})
        check(png_chunks(out) is not None and source_text(out).rsplit(b"\n", 1)[0] ==
              source_text(expected).rsplit(b"\n", 1)[0], "standard input gives the file's stamp: %r" % sound)
    status, out, err = run([b"-"], stdin=b"\0" * 200000, env={b"QUENTAR_DISPLAY": b"png:-"})
    check(status == 1 and out == b"" and b"Unrecognized file format" in err, "no sound on standard input")


def thread_counts(tmp):
    """QUENTAR_THREADS that is not plain digits from 1 to 1024 refuses the single run and the
    batch before any picture: status 2, why, and the usage line; one that is draws."""
    hello = os.path.join(SAMPLES, b"hello.voc")
    out = os.path.join(tmp, b"threads.png")
    for value in (b" 4", b"+8", b"4 ", b"0", b"1025", b"99999999999999999999", b"four"):
        why = b'quentar: QUENTAR_THREADS is "' + value + b'", not a number from 1 to 1024\n'
        for args, env in (([hello, b"--whole"], {b"QUENTAR_DISPLAY": b"png:" + out}),
                          ([b"--batch", b"--out", out, b"--whole", hello], {})):
            status, _, err = run(args, env=dict(env, QUENTAR_THREADS=value))
            check(status == 2 and why + b"usage: quentar " in err and not os.path.exists(out),
                  "QUENTAR_THREADS=%r, %r: status %d, %r" % (value, args[0], status, err))
    for value in (b"1", b"1024", b""):
        status, _, err = run([b"--batch", b"--out", out, b"--whole", hello], env={b"QUENTAR_THREADS": value})
        check(status == 0 and os.path.exists(out), "QUENTAR_THREADS=%r: status %d, %r" % (value, status, err))
        if os.path.exists(out):
            os.unlink(out)


def main():
    tmp = os.fsencode(tempfile.mkdtemp(prefix="quentar-batch-"))
    try:
        awkward_names(tmp)
        stopped_in_the_middle(tmp)
        shards_and_index(tmp)
        stalled_input(tmp)
        size_limit(tmp)
        pipelines(tmp)
        thread_counts(tmp)
    finally:
        shutil.rmtree(tmp)
    print("%d failures" % len(FAILURES))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
