#!/usr/bin/env python3
# Sounds through pipes and sounds that claim a vast length, through the real
# binary: a FIFO gives the file's PNG byte for byte (headers far beyond the
# first 64 KiB included), 1 GiB through a pipe stays within 64 MiB of memory
# (in the whole view too, which reads every sample)
# and leaves no temporary file, the whole view of files beyond 64 MiB in every
# reader (a voice file of few big blocks and one of many small ones, WAV,
# FLAC, MP3, FLAC through a pipe) stays within 64 MiB at one thread and at
# many (1024 included), as does the first screen of the voice file of small
# blocks, a voice file of silence blocks that claims 32.8 G samples is drawn within 1 GiB of address space, and a
# temporary file that cannot be made or written is named in the message.
# Usage: pipes_test.py BINARY SAMPLES_DIR SOUNDS_DIR plain|sanitized
# (a sanitizer's build holds buffers on its heap and reserves address space
# of its own: there the pictures are compared, the memory is not measured)
import os
import random
import resource
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading

from terminal_support import CAPTION_ROWS, caption_tops, decode_png

BINARY, SAMPLES, SOUNDS = (os.fsencode(a) for a in sys.argv[1:4])
SANITIZED = sys.argv[4] == "sanitized"
FAILURES = []
MIB = 1 << 20


def check(ok, what):
    if not ok:
        FAILURES.append(what)
        print("FAILED:", what)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def chunks(png):
    """(kind, body) of each chunk of a PNG file."""
    out, at = [], 8
    while at + 12 <= len(png):
        (length,) = struct.unpack(">I", png[at:at + 4])
        out.append((png[at + 4:at + 8], png[at + 8:at + 8 + length]))
        at += 12 + length
    return out


def same_picture(png, expected):
    """Whether PNG shows EXPECTED's picture but for the upper caption (the
    file's name, "-" for standard input), the rows where EXPECTED has it."""
    if png is None or expected is None:
        return False
    shown, wanted = decode_png(png), decode_png(expected)
    top = caption_tops(wanted)[0]
    band = lambda rows: rows[:top] + rows[top + CAPTION_ROWS:]
    return shown[:3] == wanted[:3] and band(shown[3]) == band(wanted[3])


class Run:
    """One run of the binary with QUENTAR_DISPLAY=png:OUT and TMPDIR=TMP, the
    pieces that FEED() yields fed (in a thread) to the FIFO named FIFO or else to
    its standard input (null without FEED); under a limit of ADDRESS_SPACE bytes,
    killed once KILL_AFTER bytes are fed. Its status, what it printed
    (both streams), peak resident set (KiB) and the PNG it wrote (None if none)."""

    def __init__(self, args, out, tmp, feed=None, fifo=None, address_space=None, kill_after=None):
        env = dict(os.environ, QUENTAR_DISPLAY=b"png:" + out, TMPDIR=tmp)
        if os.path.exists(out):
            os.unlink(out)

        def limits():
            if address_space:
                resource.setrlimit(resource.RLIMIT_AS, (address_space, address_space))

        stdin = subprocess.PIPE if feed and not fifo else subprocess.DEVNULL
        # The FIFO has a writer before the process opens it (with none it
        # would be an empty file): this descriptor, closed at the end of the feed.
        fifo_fd = os.open(fifo, os.O_RDWR | os.O_NONBLOCK) if fifo else -1
        p = subprocess.Popen([BINARY] + args, stdin=stdin, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, env=env, preexec_fn=limits)
        self.fed = 0
        writer = None
        if feed:
            def run_feed():
                try:
                    for piece in feed():
                        if fifo:
                            if not write_fifo(fifo_fd, piece, p):
                                return
                        else:
                            p.stdin.write(piece)
                        self.fed += len(piece)
                        if kill_after and self.fed >= kill_after:
                            p.kill()
                            return
                except BrokenPipeError:
                    pass
                finally:
                    if fifo:
                        opened_by(p, fifo)
                        os.close(fifo_fd)  # its bytes are kept while the process has it open
                    else:
                        try:
                            p.stdin.close()
                        except BrokenPipeError:
                            pass
            writer = threading.Thread(target=run_feed)
            writer.start()
        err = []
        reader = threading.Thread(target=lambda: err.append(p.stdout.read()))
        reader.start()
        try:
            _, status, usage = os.wait4(p.pid, 0)
        finally:
            if writer:
                writer.join(timeout=120)
            reader.join(timeout=120)
        p.returncode = os.waitstatus_to_exitcode(status)
        self.status = p.returncode
        self.err = err[0] if err else b""
        self.peak_kib = usage.ru_maxrss
        self.png = read(out) if os.path.exists(out) else None


def ended(process):
    """Whether PROCESS has ended (not reaped: wait4 takes its usage)."""
    try:
        return os.waitid(os.P_PID, process.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT) is not None
    except ChildProcessError:
        return True


def opened_by(process, fifo):
    """Waits (60 seconds at most) until PROCESS has FIFO open or has ended."""
    target = os.path.realpath(fifo)
    folder = "/proc/%d/fd" % process.pid
    for _ in range(6000):
        if ended(process):
            return
        try:
            if any(os.fsencode(os.path.realpath(os.path.join(folder, fd))) == target for fd in os.listdir(folder)):
                return
        except OSError:
            pass
        threading.Event().wait(0.01)
    print("FAILED: the program never opened the FIFO")


def write_fifo(fd, data, process):
    """Writes DATA to the FIFO's descriptor FD (opened for reading and writing,
    not blocking) while PROCESS lasts; False when it ended first."""
    view = memoryview(data)
    while view:
        try:
            view = view[os.write(fd, view):]
        except BlockingIOError:
            if ended(process):
                return False
            select.select([], [fd], [], 0.05)
    return True


def pieces(data, size=1000):
    """DATA in small pieces, as a pipe gives them."""
    return lambda: (data[at:at + size] for at in range(0, len(data), size))


# --- sounds made here ---------------------------------------------------------

def flac_with_picture(flac, size):
    """FLAC with a PICTURE block of SIZE bytes of image data behind its STREAMINFO."""
    last, n = flac[4] & 0x80, int.from_bytes(flac[5:8], "big")
    streaminfo = bytes([flac[4] & 0x7f]) + flac[5:8 + n]
    mime = b"image/png"
    body = struct.pack(">II", 3, len(mime)) + mime + struct.pack(">I", 0)
    body += struct.pack(">IIIII", 600, 600, 24, 0, size) + bytes((i * 7) & 255 for i in range(size))
    return b"fLaC" + streaminfo + bytes([6 | last]) + len(body).to_bytes(3, "big") + body + flac[8 + n:]


def syncsafe(n):
    return bytes([(n >> 21) & 127, (n >> 14) & 127, (n >> 7) & 127, n & 127])


def mp3_with_tag(mp3, size):
    """MP3 behind an ID3v2.4 tag of SIZE bytes (padding), in place of its own tag."""
    if mp3[:3] == b"ID3":
        s = mp3[6:10]
        mp3 = mp3[10 + ((s[0] << 21) | (s[1] << 14) | (s[2] << 7) | s[3]):]
    return b"ID3\x04\x00\x00" + syncsafe(size) + bytes(size) + mp3


def wav_header(data_bytes, claim=None):
    """16-bit stereo 44.1 kHz PCM; CLAIM: the data chunk's size field."""
    fmt = struct.pack("<IHHIIHH", 16, 1, 2, 44100, 44100 * 4, 4, 16)
    claim = data_bytes if claim is None else claim
    return b"RIFF" + struct.pack("<I", min(36 + claim, 0xffffffff)) + b"WAVEfmt " + fmt + \
        b"data" + struct.pack("<I", claim)


def tone_block():
    """1 MiB of 16-bit stereo frames: two tones, one a channel."""
    frames = []
    for i in range(MIB // 4):
        frames.append(struct.pack("<hh", ((i * 37) % 400 - 200) * 100, ((i * 11) % 1000 - 500) * 50))
    return b"".join(frames)


def silence_voc(blocks):
    """A voice file of BLOCKS type-3 silence blocks of 65536 frames at 10000 Hz."""
    head = b"Creative Voice File\x1a" + bytes([26, 0, 0x14, 0x01, 0x1f, 0x11])
    return head + bytes([3, 3, 0, 0, 0xff, 0xff, 156]) * blocks + b"\0"


def plain_voc(samples):
    """A classic voice file of SAMPLES bytes of 128 (silence) at 10000 Hz."""
    head = b"Creative Voice File\x1a" + bytes([26, 0, 0x14, 0x01, 0x1f, 0x11])
    return head + bytes([1]) + (samples + 2).to_bytes(3, "little") + bytes([156, 0]) + bytes([128]) * samples


# --- the cases ------------------------------------------------------------------

def same_as_the_file(tmp):
    """Each sound through a FIFO of its own name gives the file's PNG byte for
    byte, and through standard input the same picture; headers beyond 64 KiB
    included. A tag that claims more than the stream holds is no sound either way."""
    flac = read(os.path.join(SOUNDS, b"flac_s16_mono_22k.flac"))
    mp3 = read(os.path.join(SOUNDS, b"mp3_cbr_mono_22k.mp3"))
    cases = [
        # name, bytes, status from the file
        (b"art.flac", flac_with_picture(flac, 300000), 0),       # 300 KB of cover art before the sound
        (b"art4m.flac", flac_with_picture(flac, 4 * MIB), 0),    # a picture block of 4 MiB
        (b"tag.mp3", mp3_with_tag(mp3, 300000), 0),              # an ID3v2 tag of 300 KB
        (b"plain.flac", flac, 0),
        (b"plain.mp3", mp3, 0),
        (b"hello.voc", read(os.path.join(SAMPLES, b"hello.voc")), 0),  # the classic reader
        (b"blocks.voc", read(os.path.join(SOUNDS, b"voc_blocks_mono.voc")), 0),
        (b"vorbis.ogg", read(os.path.join(SOUNDS, b"ogg_vorbis_mono_22k.ogg")), 0),
        (b"stereo.wav", read(os.path.join(SOUNDS, b"wav_s16_stereo_44k.wav")), 0),
        (b"lying.mp3", mp3_with_tag(b"", 300000)[:1000], 1),     # a tag of 300 KB cut after 1000 bytes
    ]
    for name, data, status in cases:
        path = os.path.join(tmp, name)
        write(path, data)
        from_file = Run([path, b"/W"], os.path.join(tmp, b"file.png"), tmp)
        check(from_file.status == status, "%r from the file: status %d (%r)" % (name, from_file.status, from_file.err))
        os.unlink(path)
        os.mkfifo(path)
        through_fifo = Run([path, b"/W"], os.path.join(tmp, b"fifo.png"), tmp, feed=pieces(data), fifo=path)
        os.unlink(path)
        check(through_fifo.status == status and through_fifo.png == from_file.png,
              "%r through a FIFO: status %d, the file's PNG: %s (%r)" %
              (name, through_fifo.status, through_fifo.png == from_file.png, through_fifo.err))
        through_stdin = Run([b"-", b"/W"], os.path.join(tmp, b"stdin.png"), tmp, feed=pieces(data, 65536))
        check(through_stdin.status == status and
              (status != 0 or same_picture(through_stdin.png, from_file.png)),
              "%r through standard input: status %d, the file's picture (%r)" %
              (name, through_stdin.status, through_stdin.err))
        if status != 0:
            check(b"Unrecognized file format" in through_stdin.err, "%r: no sound, said" % name)
    check(os.listdir(tmp) == [], "no file left behind: %r" % os.listdir(tmp))


def a_gib_through_a_pipe(tmp):
    """1 GiB of WAV through standard input and a FIFO: the file's PNG, within
    64 MiB of peak memory, in the classic view and in the whole view (which
    reads every sample); the temporary folder is empty after the runs and after
    a run killed in the middle of the stream. Its header claims the true length,
    or 0xffffffff as a writer to a pipe gives it."""
    size = 64 * MIB if SANITIZED else 1 << 30
    block = tone_block()
    for claim in (None, 0xffffffff):
        header = wav_header(size - 44, claim)

        def stream():
            yield header
            left = size - len(header)
            while left > 0:
                yield block[:min(left, len(block))]
                left -= len(block)
        path = os.path.join(tmp, b"big.wav")
        with open(path, "wb") as f:
            for piece in stream():
                f.write(piece)
        spool = os.path.join(tmp, b"spool")
        os.mkdir(spool)
        for view in ([], [b"--whole"]):
            name = "1 GiB%s" % (" in the whole view" if view else "")
            from_file = Run([path] + view, os.path.join(tmp, b"file.png"), spool)
            check(from_file.status == 0, "%s from the file: %r" % (name, from_file.err))
            through_stdin = Run([b"-"] + view, os.path.join(tmp, b"stdin.png"), spool, feed=stream)
            check(through_stdin.status == 0 and through_stdin.fed == size and
                  same_picture(through_stdin.png, from_file.png),
                  "%s through standard input: status %d, the file's picture (%r)" %
                  (name, through_stdin.status, through_stdin.err))
            kept = path + b".kept"  # the FIFO under the file's name, the file kept aside
            os.rename(path, kept)
            os.mkfifo(path)
            through_fifo = Run([path] + view, os.path.join(tmp, b"fifo.png"), spool, feed=stream, fifo=path)
            os.unlink(path)
            os.rename(kept, path)
            check(through_fifo.status == 0 and through_fifo.png == from_file.png,
                  "%s through a FIFO: status %d, the file's PNG (%r)" % (name, through_fifo.status, through_fifo.err))
            if not SANITIZED:
                for what, run in (("the file", from_file), ("standard input", through_stdin),
                                  ("a FIFO", through_fifo)):
                    check(run.peak_kib <= 64 * 1024, "%s through %s: peak memory %.1f MiB, at most 64" %
                          (name, what, run.peak_kib / 1024))
        os.unlink(path)
        check(os.listdir(spool) == [], "no temporary file after the runs: %r" % os.listdir(spool))
        killed = Run([b"-"], os.path.join(tmp, b"killed.png"), spool, feed=stream, kill_after=size // 2)
        check(killed.status == -signal.SIGKILL and killed.png is None, "the run killed: %d" % killed.status)
        check(os.listdir(spool) == [], "no temporary file after SIGKILL: %r" % os.listdir(spool))
        os.rmdir(spool)


def vast_silence(tmp):
    """A 3.5 MB voice file of silence blocks that claims 32.8 G samples, within
    1 GiB of address space in three modes: the picture of a plain file of the
    same silence (the stamp aside), from the file and through a pipe."""
    path = os.path.join(tmp, b"silence.voc")
    data = silence_voc(500000)
    write(path, data)
    plain = os.path.join(tmp, b"plain.voc")
    write(plain, plain_voc(200000))
    limit = None if SANITIZED else 1 << 30
    for mode in ([], [b"/H"], [b"/N", b"/H"], [b"/W", b"/T"]):
        expected = Run([plain] + mode, os.path.join(tmp, b"plain.png"), tmp)
        check(expected.status == 0, "the plain silence %r: %r" % (mode, expected.err))
        got = Run([path] + mode, os.path.join(tmp, b"vast.png"), tmp, address_space=limit)
        check(got.status == 0 and got.png is not None and same_picture(got.png, expected.png),
              "the vast silence %r within 1 GiB: status %d, the plain one's picture (%r)" %
              (mode, got.status, got.err))
        piped = Run([b"-"] + mode, os.path.join(tmp, b"piped.png"), tmp, feed=pieces(data, 65536),
                    address_space=limit)
        check(piped.status == 0 and piped.png is not None and same_picture(piped.png, expected.png),
              "the vast silence %r through a pipe within 1 GiB: status %d (%r)" % (mode, piped.status, piped.err))
        stamp = b"".join(body for kind, body in chunks(got.png or b"") if kind in (b"tEXt", b"iTXt"))
        check(b"\nsamples: %d\n" % (500000 * 65536) in stamp, "the stamp counts every claimed sample: %r" % stamp)


def every_reader_within_64_mib(tmp):
    """The whole view reads every sample, each reader letting the file's
    pages go behind it: files of about 100 MiB, read by each kind of reader,
    at 1, 8 and 1024 threads, within 64 MiB of peak memory; the voice file of
    small blocks, whose walk at the load reads a header on every page, in its
    first screen too."""
    if SANITIZED:
        return
    noise = random.Random(31).randbytes(MIB)  # a MiB, as each run's fork holds what this process holds
    size = 100 * MIB
    voc = os.path.join(tmp, b"blocks.voc")  # 8-bit blocks of type 9 at 192 kHz: the block reader
    with open(voc, "wb") as f:
        f.write(b"Creative Voice File\x1a" + bytes([26, 0, 0x14, 0x01, 0x1f, 0x11]))
        per = 15 * MIB
        for first in range(0, size, per):
            n = min(per, size - first)
            f.write(bytes([9]) + struct.pack("<I", 12 + n)[:3] + struct.pack("<IBBHI", 192000, 8, 1, 0, 0))
            for at in range(0, n, MIB):
                f.write(noise[:min(MIB, n - at)])
        f.write(b"\0")
    # ffmpeg's kind: one type-9 block of 16-bit samples at 44.1 kHz, then
    # continuation blocks (type 2) of 4096 bytes each, a block header on every page.
    small = os.path.join(tmp, b"small_blocks.voc")
    with open(small, "wb") as f:
        f.write(b"Creative Voice File\x1a" + bytes([26, 0, 0x14, 0x01, 0x1f, 0x11]))
        f.write(bytes([9]) + struct.pack("<I", 12 + 4096)[:3] + struct.pack("<IBBHI", 44100, 16, 1, 4, 0) +
                noise[:4096])
        run = b"".join(bytes([2, 0, 16, 0]) + noise[at:at + 4096] for at in range(0, MIB, 4096))
        for _ in range(size // MIB):
            f.write(run)
        f.write(b"\0")
    wav = os.path.join(tmp, b"noise.wav")
    with open(wav, "wb") as f:
        f.write(wav_header(size))
        for _ in range(size // MIB):
            f.write(noise)
    flac = os.path.join(tmp, b"noise.flac")
    made = subprocess.run(["sox", wav, flac], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    check(made.returncode == 0 and os.path.getsize(flac) > 64 * MIB,
          "sox made a FLAC beyond 64 MiB: %r" % made.stderr)
    sounds = [("a voice file of blocks", voc), ("a voice file of small blocks", small), ("WAV", wav), ("FLAC", flac)]
    # MP3: ten seconds of noise at 320 kbps from sox, its frames repeated
    # (its tag and the encoder's Info frame left out, so nothing claims a length).
    ten = os.path.join(tmp, b"ten.wav")
    with open(ten, "wb") as f:
        f.write(wav_header(10 * 44100 * 4) + (noise * 2)[:10 * 44100 * 4])
    mp3 = os.path.join(tmp, b"ten.mp3")
    made = subprocess.run(["sox", ten, "-C", "320", mp3], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if made.returncode != 0:
        print("skipped: the MP3 within 64 MiB (sox cannot write MP3: %r)" % made.stderr)
    else:
        frames = mp3_frames(read(mp3))
        long_mp3 = os.path.join(tmp, b"noise.mp3")
        with open(long_mp3, "wb") as f:
            for _ in range(80 * MIB // len(frames) + 1):
                f.write(frames)
        sounds.append(("MP3", long_mp3))
    out = os.path.join(tmp, b"whole.png")
    for name, path in sounds:
        for threads in (b"1", b"8", b"1024"):  # 1024: no more threads than processors start
            os.environ["QUENTAR_THREADS"] = threads.decode()
            run = Run([path, b"--whole"], out, tmp)
            check(run.status == 0 and run.png is not None and run.peak_kib <= 64 * 1024,
                  "the whole view of %s of %.0f MiB at %s threads: status %d, peak memory %.1f MiB, "
                  "at most 64 (%r)" % (name, os.path.getsize(path) / MIB, threads.decode(), run.status,
                                        run.peak_kib / 1024, run.err))
        if name == "a voice file of small blocks":  # its first screen alone reads every block's header
            run = Run([path], out, tmp)
            check(run.status == 0 and run.png is not None and run.peak_kib <= 64 * 1024,
                  "the first screen of %s of %.0f MiB: status %d, peak memory %.1f MiB, at most 64 (%r)" %
                  (name, os.path.getsize(path) / MIB, run.status, run.peak_kib / 1024, run.err))
        if name == "FLAC":
            def from_file():  # read as it is fed: what this process holds, the run's fork holds too
                with open(path, "rb") as f:
                    for piece in iter(lambda: f.read(MIB), b""):
                        yield piece
            piped = Run([b"-", b"--whole"], out, tmp, feed=from_file)
            check(piped.status == 0 and piped.peak_kib <= 64 * 1024,
                  "the whole view of FLAC through a pipe: status %d, peak memory %.1f MiB, at most 64 (%r)" %
                  (piped.status, piped.peak_kib / 1024, piped.err))
        del os.environ["QUENTAR_THREADS"]


def mp3_frames(mp3):
    """The audio frames of MP3: its ID3v2 tag and a first frame that holds
    the encoder's Xing or Info header left out."""
    if mp3[:3] == b"ID3":
        s = mp3[6:10]
        mp3 = mp3[10 + ((s[0] << 21) | (s[1] << 14) | (s[2] << 7) | s[3]):]
    # MPEG-1 layer III: the frame's bytes from its bit rate and sample rate.
    rates = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320]
    header = mp3[:4]
    size = 144000 * rates[header[2] >> 4] // [44100, 48000, 32000][(header[2] >> 2) & 3] + ((header[2] >> 1) & 1)
    if b"Xing" in mp3[:size] or b"Info" in mp3[:size]:
        mp3 = mp3[size:]
    return mp3


def temporary_file_refused(tmp):
    """A stream whose temporary file cannot be made or written: the message
    names what failed, the folder and the variable that chose it, and the
    system's reason (a file size limit stands for a full disk)."""
    sound = read(os.path.join(SAMPLES, b"hello.voc"))
    a_file = os.path.join(tmp, b"a-file")
    write(a_file, b"x")
    cases = [
        (b"/nonexistent", None,
         b"UhOh! : Cannot make a temporary file in /nonexistent (TMPDIR): No such file or directory\n"),
        (a_file, None, b"UhOh! : Cannot make a temporary file in " + a_file + b" (TMPDIR): Not a directory\n"),
        (tmp, 4096, b"UhOh! : Cannot write the temporary file in " + tmp + b" (TMPDIR): File too large\n"),
    ]
    for folder, size_limit, message in cases:
        def limits():
            if size_limit:
                resource.setrlimit(resource.RLIMIT_FSIZE, (size_limit, size_limit))
        env = dict(os.environ, QUENTAR_DISPLAY=b"png:" + os.path.join(tmp, b"out.png"), TMPDIR=folder)
        p = subprocess.run([BINARY, b"-"], input=sound, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                           env=env, preexec_fn=limits, timeout=60)
        check(p.returncode == 1 and p.stderr == message,
              "TMPDIR %r: status %d, %r (wanted %r)" % (folder, p.returncode, p.stderr, message))
    os.unlink(a_file)


def main():
    for case in (same_as_the_file, a_gib_through_a_pipe, every_reader_within_64_mib, vast_silence,
                 temporary_file_refused):
        tmp = os.fsencode(tempfile.mkdtemp(prefix="quentar-pipes-"))
        try:
            case(tmp)
        finally:
            shutil.rmtree(tmp)
    print("%d failures" % len(FAILURES))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
