#!/usr/bin/env python3
# The batch at the machine's limit: 2000 and 100,000 distinct 3-second voice
# files made here, drawn into one folder at 1, 8 and every core's jobs, against
# one job, against single runs (every picture the same bytes) and against BASE
# (the program before the batch kept its blocks from file to file); prints the
# report's "Batch at the machine's limit" section, its goals as ratios.
# Usage: bench/batch_limit.py QUENTAR BASE_QUENTAR WORK_DIR
import os
import subprocess
import sys
import time

QUENTAR, BASE, WORK = sys.argv[1], sys.argv[2], sys.argv[3]
SMALL, LARGE = 2000, 100000
RUNS = 3  # of each 2000-file batch, the best kept; the 100,000 files once for each build
SECONDS = 3
RATE = 11025
TEXT = ("The quick brown fox jumps over the lazy dog. A spectrogram shows how the strength of each "
        "frequency changes over time, one column after another, from left to right, and from the "
        "lowest pitch at the bottom to the highest at the top. ") * 3
# The goals: 15 jobs (or every core) at least 10 x one job, 8 jobs at least 0.7 x 8, the
# 100,000 files within 10 s, a file's CPU time at most 1.15 x one job's, peak memory no more than BASE's
# (within the 2% by which one build's peak differs from run to run).
ALL_JOBS_RATIO, EIGHT_JOBS_SHARE, LARGE_SECONDS, CPU_RATIO, RSS_RATIO = 10.0, 0.7, 10.0, 1.15, 1.02


def make_inputs():
    """A long speech as one 8-bit voice file (espeak-ng, then sox); each input is a 3-second
    stretch of its samples from its own offset behind the header of sox's own 3-second file."""
    speech = os.path.join(WORK, "speech.wav")
    subprocess.run(["espeak-ng", "-w", speech, "-v", "en", "-s", "150", TEXT], check=True)
    sox = ["sox", "-R", "-D", speech, "-c", "1", "-r", str(RATE), "-b", "8", "-e", "unsigned-integer"]
    subprocess.run(sox + [os.path.join(WORK, "long.voc")], check=True)
    subprocess.run(sox + [os.path.join(WORK, "three.voc"), "trim", "0", str(SECONDS)], check=True)
    three = open(os.path.join(WORK, "three.voc"), "rb").read()
    long_voc = open(os.path.join(WORK, "long.voc"), "rb").read()
    # 26 bytes of file header, then one sound data block (type 1, 24-bit length, rate byte,
    # codec) of the samples, then the terminator: the header is the same for every input.
    count = len(three) - 33
    assert three[26] == 1 and int.from_bytes(three[27:30], "little") == count + 2 and three[-1] == 0
    assert long_voc[26] == 1 and long_voc[-1] == 0
    header, samples = three[:32], long_voc[32:-1]
    room = len(samples) - count
    step = 7  # offsets 7 i modulo ROOM, all different while 7 does not divide ROOM
    assert room % step != 0 and room > LARGE
    names = []
    folder = os.path.join(WORK, "in")
    os.makedirs(folder)
    for i in range(LARGE):
        at = i * step % room
        name = os.path.join(folder, "v%06d.voc" % i)
        with open(name, "wb") as f:
            f.write(header + samples[at:at + count] + b"\0")
        names.append(name)
    return names, len(header) + count + 1


def run(command, names, env=None):
    """Wall seconds, user + system CPU seconds, peak RSS (KiB) and voluntary context switches
    of COMMAND, the names on its input."""
    listing = ("\n".join(names) + "\n").encode()
    start = time.perf_counter()
    p = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                         env=env)
    p.stdin.write(listing)
    p.stdin.close()
    _, status, usage = os.wait4(p.pid, 0)
    p.returncode = os.waitstatus_to_exitcode(status)
    wall = time.perf_counter() - start
    assert p.returncode == 0, command
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss, usage.ru_nvcsw


def system_calls(program, names, jobs, out):
    """The calls of the mappings and the locks that a batch makes (strace -f -c), a file each."""
    subprocess.run(["rm", "-rf", out], check=True)
    counts = os.path.join(WORK, "strace.txt")
    run(["strace", "-f", "-c", "-o", counts, program, "--batch", "-j", str(jobs), "--out", out + "/{stem}.png", "-"],
        names)
    calls = {}
    for line in open(counts):
        fields = line.split()
        if len(fields) >= 5 and fields[-1] in ("mmap", "munmap", "mprotect", "futex"):
            calls[fields[-1]] = int(fields[3])
    return {name: calls.get(name, 0) / len(names) for name in ("mmap", "munmap", "mprotect", "futex")}


def batch(program, names, jobs, out):
    subprocess.run(["rm", "-rf", out], check=True)
    return run([program, "--batch", "-j", str(jobs), "--out", out + "/{stem}.png", "-"], names)


def best(program, names, jobs, out):
    runs = [batch(program, names, jobs, out) for _ in range(RUNS)]
    return min(runs, key=lambda r: r[0])


def single_pictures(names, cores):
    """Each input drawn by a single run of its own into INPUT.png, every core busy."""
    run(["xargs", "-P", str(cores), "-I{}", "env", "QUENTAR_DISPLAY=png:{}.png", QUENTAR, "{}"], names)


def same_pictures(names, out):
    same = 0
    for name in names:
        stem = os.path.splitext(os.path.basename(name))[0]
        with open(name + ".png", "rb") as a, open(os.path.join(out, stem + ".png"), "rb") as b:
            same += a.read() == b.read()
    return same


def tlb_shootdowns():
    for line in open("/proc/interrupts"):
        if line.split()[:1] == ["TLB:"]:
            return sum(int(v) for v in line.split()[1:] if v.isdigit())
    return 0


def main():
    names, size = make_inputs()
    small = names[:SMALL]
    cores = os.cpu_count() or 1
    most = min(15, cores)
    jobs = sorted({1, min(8, cores), most})
    out = os.path.join(WORK, "out")
    rows = {}
    for program, label in ((BASE, "before"), (QUENTAR, "now")):
        for n in jobs:
            before = tlb_shootdowns()
            rows[label, n] = best(program, small, n, out) + ((tlb_shootdowns() - before) / RUNS,)
    calls = {label: system_calls(program, small, most, out) for program, label in ((BASE, "before"), (QUENTAR, "now"))}
    single_pictures(small, cores)
    small_same = same_pictures(small, out)  # the last run's: QUENTAR's at every core's jobs
    large = {label: batch(program, names, most, out) for program, label in ((BASE, "before"), (QUENTAR, "now"))}
    single_pictures(names, cores)
    large_same = same_pictures(names, out)
    up = subprocess.run(["uptime"], stdout=subprocess.PIPE, text=True).stdout.strip()

    print("## Batch at the machine's limit")
    print()
    print("%d distinct %d-second voice files of %d bytes (espeak-ng's speech made an 8-bit voice file at" %
          (SMALL, SECONDS, size))
    print("%d Hz by sox; each input its own stretch of those samples behind the header of sox's own" % RATE)
    print("3-second file), named on standard input, the classic pictures into one folder; %d cores." % cores)
    print("\"Before\" is the program before a batch thread kept its blocks from one file to the next and")
    print("the report wrote its lines with the lock let go; \"now\" is this build. Wall times are the best")
    print("of %d runs; CPU is user + system time of the whole process; shootdowns are the TLB" % RUNS)
    print("shootdown interrupts of the whole machine during a run (`/proc/interrupts`), the mean of the runs.")
    print("The machine's load at the end: `%s`." % up)
    print()
    print("| Run | Wall (s) before | Wall (s) now | CPU a file (ms) before | CPU a file (ms) now "
          "| Waits a file before | Waits a file now | Shootdowns before | Shootdowns now |")
    print("|---|---|---|---|---|---|---|---|---|")
    for n in jobs:
        b, w = rows["before", n], rows["now", n]
        print("| `--batch -j %d` | %.3f | %.3f | %.3f | %.3f | %.2f | %.2f | %.0f | %.0f |" %
              (n, b[0], w[0], b[1] / SMALL * 1000, w[1] / SMALL * 1000, b[3] / SMALL, w[3] / SMALL, b[4], w[4]))
    print()
    print("Waits are the process's voluntary context switches (a thread that blocked: on a lock, the")
    print("mappings' lock, the report's). The calls a file of `--batch -j %d` on the %d files" % (most, SMALL))
    print("(`strace -f -c`):")
    print()
    print("| Build | mmap | munmap | mprotect | futex |")
    print("|---|---|---|---|---|")
    for label in ("before", "now"):
        c = calls[label]
        print("| %s | %.2f | %.2f | %.2f | %.2f |" % (label, c["mmap"], c["munmap"], c["mprotect"], c["futex"]))
    print()
    print("What the jobs of one process shared, and separate processes did not: each file's sound and")
    print("the block of its spectrum history were mapped and removed again. Each removal, in a process")
    print("whose threads run on many cores, interrupts every one of those cores to flush its cached")
    print("addresses (the shootdowns), and every change of the mappings, and every page fault, takes")
    print("the process's one mapping lock, on which the threads waited; the report wrote its lines")
    print("with its lock held and was woken for every file. Now a batch thread keeps those blocks (up")
    print("to 1 MiB each) from one file to the next and reads a small file into its block, and the")
    print("report writes with the lock let go and is woken only for the file it waits for.")
    print()
    one = rows["now", 1]
    print("| Goal | Measured | Goal's ratio | Met |")
    print("|---|---|---|---|")
    ratio = one[0] / rows["now", most][0]
    print("| `-j %d` against `-j 1`, throughput | %.2f × | at least %.1f × | %s |" %
          (most, ratio, ALL_JOBS_RATIO, "yes" if ratio >= ALL_JOBS_RATIO else "no"))
    eight = min(8, cores)
    ratio = one[0] / rows["now", eight][0]
    print("| `-j %d` against `-j 1`, throughput | %.2f × | at least %.1f × | %s |" %
          (eight, ratio, EIGHT_JOBS_SHARE * eight, "yes" if ratio >= EIGHT_JOBS_SHARE * eight else "no"))
    for n in jobs[1:]:
        ratio = rows["now", n][1] / one[1]
        print("| a file's CPU time at `-j %d` against `-j 1` | %.2f × | at most %.2f × | %s |" %
              (n, ratio, CPU_RATIO, "yes" if ratio <= CPU_RATIO else "no"))
    print("| %d files at `-j %d`, wall | %.2f s | within %.0f s | %s |" %
          (LARGE, most, large["now"][0], LARGE_SECONDS, "yes" if large["now"][0] <= LARGE_SECONDS else "no"))
    ratio = large["now"][2] / large["before"][2]
    print("| their peak RSS against before's | %.1f MiB / %.1f MiB = %.3f | at most %.2f | %s |" %
          (large["now"][2] / 1024, large["before"][2] / 1024, ratio, RSS_RATIO, "yes" if ratio <= RSS_RATIO else "no"))
    print("| pictures the same bytes as single runs' | %d of %d, %d of %d | all | %s |" %
          (small_same, SMALL, large_same, LARGE, "yes" if small_same == SMALL and large_same == LARGE else "no"))
    print()
    print("The %d files before: %.2f s wall, %.1f s of CPU; now: %.2f s wall, %.1f s of CPU." %
          (LARGE, large["before"][0], large["before"][1], large["now"][0], large["now"][1]))


main()
