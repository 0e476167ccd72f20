#!/usr/bin/env python3
# Threads that the system will not start and workers without memory,
# through the real binary: under an address-space limit and (as root, run
# as a user of its own) a limit of processes, the whole view, the digest and
# the batch go on with the threads that started, down to the calling thread
# alone, and draw what they draw without limits (or, short of memory, report
# it); a worker that cannot have memory ends the run with the out-of-memory
# failure.
# Usage: thread_limits_test.py BINARY SAMPLES_DIR NO_WORKER_MEMORY|none plain|sanitized
# (a sanitizer's build reserves address space of its own: no limit of it there)
import json
import os
import pwd
import resource
import shutil
import struct
import subprocess
import sys
import tempfile

BINARY, SAMPLES = (os.fsencode(a) for a in sys.argv[1:3])
NO_WORKER_MEMORY = sys.argv[3]
SANITIZED = sys.argv[4] == "sanitized"
LIMIT = 120  # seconds that any one run may take
FAILURES = []


def check(ok, what):
    if not ok:
        FAILURES.append(what)
        print("FAILED:", what, flush=True)


def wav(path, seconds, rate, seed):
    """16-bit mono PCM of a tone that wanders, SECONDS long at RATE."""
    frames = seconds * rate
    block = b"".join(struct.pack("<h", ((i * (seed + 7)) % 600 - 300) * 60) for i in range(rate))
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + 2 * frames) + b"WAVEfmt " +
                struct.pack("<IHHIIHH", 16, 1, 1, rate, 2 * rate, 2, 16) + b"data" + struct.pack("<I", 2 * frames))
        for _ in range(seconds):
            f.write(block)


def run(args, env, limits=lambda: None, cwd=None):
    """Status and standard output of the binary with ENV added, LIMITS()
    called in the child before it starts."""
    full = dict(os.environb)
    full.pop(b"QUENTAR_DISPLAY", None)
    full.update(env)
    if SANITIZED:
        full[b"ASAN_OPTIONS"] = b"detect_leaks=0"  # the leak check's thread would not start under a limit of processes
    p = subprocess.run([BINARY] + args, stdin=subprocess.DEVNULL, capture_output=True, env=full, cwd=cwd,
                       timeout=LIMIT, preexec_fn=limits)
    return p.returncode, p.stdout


def read(path):
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return f.read()


def address_space(limit):
    return lambda: resource.setrlimit(resource.RLIMIT_AS, (limit, limit))


def as_user_with_processes(user, processes):
    """The child as USER (uid and gid), allowed PROCESSES processes and threads
    (in a sanitizer's build, its leak check at the end needs a thread of its
    own: it is left out there, see run)."""
    def limits():
        resource.setrlimit(resource.RLIMIT_NPROC, (processes, processes))
        os.setgroups([])
        os.setgid(user)
        os.setuid(user)
    return limits


def pictures_within(tmp, name, limits):
    """The whole view of a long sound (the stamp's digest read by the same
    threads) at 12 threads asked for, under LIMITS: the picture drawn
    without them; a batch at 12 jobs of twenty short sounds and the long
    one: every file drawn as the single run draws it."""
    long_wav = os.path.join(tmp, b"long.wav")
    free = os.path.join(tmp, b"free.png")
    status, _ = run([long_wav, b"--whole"], {b"QUENTAR_DISPLAY": b"png:" + free})
    check(status == 0, "%s: the whole view without limits: status %d" % (name, status))
    for threads in (b"12", b"1"):
        got = os.path.join(tmp, b"limited.png")
        if os.path.exists(got):
            os.unlink(got)
        status, out = run([long_wav, b"--whole"], {b"QUENTAR_DISPLAY": b"png:" + got, b"QUENTAR_THREADS": threads},
                          limits)
        check(status == 0 and read(got) == read(free),
              "%s: the whole view at %s threads: status %d, the picture drawn without limits (%r)" %
              (name, threads.decode(), status, out[-200:]))
    shorts = [os.path.join(tmp, b"short%02d.wav" % i) for i in range(20)]
    out_folder = os.path.join(tmp, b"out")
    shutil.rmtree(out_folder, ignore_errors=True)
    status, report = run([b"--batch", b"-j", b"12", b"--whole", b"--out", out_folder + b"/{stem}.png"] + shorts +
                         [long_wav], {b"QUENTAR_THREADS": b"12"}, limits)
    lines = [json.loads(line) for line in report.decode().splitlines() if line.startswith("{")]
    check(status == 0 and len(lines) == 21 and all(line["status"] == "ok" for line in lines),
          "%s: a batch of 21 files at 12 jobs: status %d, every file drawn (%r)" % (name, status, report[-300:]))
    check(read(os.path.join(out_folder, b"long.png")) == read(free), "%s: the batch's whole view is the single run's" % name)


def under_an_address_space_limit(tmp):
    """Thread stacks (8 MiB each) that do not fit the address space: within
    160 MB the whole view of the long sound at 12 threads asked for is the
    picture drawn without limits; within 500 MB a batch of the twenty short
    sounds at 40 jobs reports every file, drawn or failed with why (short of
    memory in the load or the PNG encoder, libsndfile that cannot be mapped
    in), and ends with its status, never a signal."""
    if SANITIZED:
        return
    long_wav = os.path.join(tmp, b"long.wav")
    free, got = os.path.join(tmp, b"free.png"), os.path.join(tmp, b"limited.png")
    status, _ = run([long_wav, b"--whole"], {b"QUENTAR_DISPLAY": b"png:" + free})
    check(status == 0, "the whole view without limits: status %d" % status)
    status, out = run([long_wav, b"--whole"], {b"QUENTAR_DISPLAY": b"png:" + got, b"QUENTAR_THREADS": b"12"},
                      address_space(160 * 1000 * 1000))
    check(status == 0 and read(got) == read(free),
          "the whole view within 160 MB: status %d, the picture drawn without limits (%r)" % (status, out[-200:]))
    shorts = [os.path.join(tmp, b"short%02d.wav" % i) for i in range(20)]
    out_folder = os.path.join(tmp, b"out")
    for _ in range(5):  # which thread meets the limit first differs from run to run
        shutil.rmtree(out_folder, ignore_errors=True)
        status, report = run([b"--batch", b"-j", b"40", b"--out", out_folder + b"/{stem}.png"] + shorts, {},
                             address_space(500 * 1000 * 1000))
        lines = [json.loads(line) for line in report.decode().splitlines() if line.startswith("{")]
        check(status in (0, 1) and len(lines) == 20 and
              all(line["status"] == "ok" or line.get("error") for line in lines) and
              (status == 1) == any(line["status"] != "ok" for line in lines),
              "a batch of 20 files at 40 jobs within 500 MB: status %d, every file reported (%r)" %
              (status, report[-300:]))


def under_a_process_limit(tmp):
    """As a user of its own (root runs the test) allowed 1, then 2
    processes: no thread beyond the first starts, then one more."""
    if os.geteuid() != 0:
        print("skipped: a limit of processes (RLIMIT_NPROC binds users other than root: needs root to run as one)")
        return
    user = unused_uid()
    os.chmod(tmp, 0o777)
    for processes in (1, 2):
        pictures_within(tmp, "as uid %d allowed %d processes" % (user, processes),
                        as_user_with_processes(user, processes))


def unused_uid():
    """A uid that no account has and no process runs as: the limit of
    processes counts every process of the user, so a shared one (nobody)
    would count whatever else runs as it on the machine."""
    taken = set()
    for pid in os.listdir("/proc"):
        try:
            with open("/proc/%s/status" % pid) as f:
                for line in f:
                    if line.startswith("Uid:"):
                        taken.update(int(u) for u in line.split()[1:])
        except (OSError, ValueError):
            pass
    for uid in range(61000 + os.getpid() % 3000, 65000):
        if uid in taken:
            continue
        try:
            pwd.getpwuid(uid)
        except KeyError:
            return uid
    raise SystemExit("no unused uid from 61000 to 64999")


def a_worker_without_memory(tmp):
    """Every allocation of more than 64 KiB fails on threads other than the
    first: the whole view's workers (each piece's samples) cannot have
    theirs. The run ends with the out-of-memory failure (status 1), no
    picture, from the thread that owns the run."""
    if NO_WORKER_MEMORY == "none":
        return
    got = os.path.join(tmp, b"none.png")
    status, out = run([os.path.join(tmp, b"long.wav"), b"--whole"],
                      {b"QUENTAR_DISPLAY": b"png:" + got, b"QUENTAR_THREADS": b"4",
                       b"LD_PRELOAD": os.fsencode(NO_WORKER_MEMORY)})
    check(status == 1 and out.endswith(b"UhOh! : Out of memory\n") and read(got) is None,
          "a worker without memory: status %d, the failure (%r), no picture" % (status, out[-100:]))


def main():
    tmp = os.fsencode(tempfile.mkdtemp(prefix="quentar-threads-"))
    try:
        # 40 minutes at 8 kHz: long enough for many threads' pieces.
        wav(os.path.join(tmp, b"long.wav"), 2400, 8000, 3)
        for i in range(20):
            wav(os.path.join(tmp, b"short%02d.wav" % i), 2, 22050, i)
        os.chmod(tmp, 0o755)
        for name in os.listdir(tmp):
            os.chmod(os.path.join(tmp, name), 0o644)
        for case in (under_an_address_space_limit, under_a_process_limit, a_worker_without_memory):
            case(tmp)
    finally:
        shutil.rmtree(tmp)
    print("%d failures" % len(FAILURES))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
