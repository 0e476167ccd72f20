#!/usr/bin/env python3
# The batch mode against single runs, xargs -P and a shell loop of sox's
# spectrogram, on 1000 distinct 3-second speech files in several formats made
# here; prints the report's "Batch mode" section (Markdown) on standard output.
# Usage: bench/batch.py QUENTAR WORK_DIR
import os
import statistics
import subprocess
import sys
import time

QUENTAR, WORK = sys.argv[1], sys.argv[2]
FILES = 1000
SOX_FILES = 100  # sox's spectrogram takes tens of ms a file: a tenth of them
SINGLE_FILES = 200  # single runs timed one by one
# Formats, one file in four each: (extension, sox output options)
FORMATS = [("voc", ["-b", "8", "-e", "unsigned-integer"]), ("wav", ["-b", "16"]), ("flac", ["-b", "16"]),
           ("ogg", ["-C", "3"])]
RATES = [11025, 16000, 22050]
TEXT = ("The quick brown fox jumps over the lazy dog. A spectrogram shows how the strength of each "
        "frequency changes over time, one column after another, from left to right. ") * 4


def make_inputs():
    """Each file a different stretch of the speech, at one of three rates, in one of four formats."""
    speech = os.path.join(WORK, "speech.wav")
    subprocess.run(["espeak-ng", "-w", speech, "-v", "en", "-s", "150", TEXT], check=True)
    os.makedirs(os.path.join(WORK, "in"), exist_ok=True)
    names = []
    for i in range(FILES):
        ext, options = FORMATS[i % len(FORMATS)]
        name = os.path.join(WORK, "in", "s%04d.%s" % (i, ext))
        start = (i * 0.037) % 20
        subprocess.run(["sox", "-R", "-D", speech, "-c", "1", "-r", str(RATES[i % 3])] + options +
                       [name, "trim", "%.3f" % start, "3"], check=True)
        names.append(name)
    return names


def wall(command, stdin=None, env=None):
    start = time.perf_counter()
    subprocess.run(command, input=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env,
                   check=False)
    return time.perf_counter() - start


def peak_rss_kib(command, stdin):
    p = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, input=stdin, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE)
    return int(p.stderr.split()[-1])


def main():
    names = make_inputs()
    listing = ("\n".join(names) + "\n").encode()
    env = dict(os.environ)
    out = os.path.join(WORK, "out")
    cores = os.cpu_count() or 1
    jobs = [n for n in (1, 2, 4, 8) if n <= cores]
    # Single runs, one process a file, as a loop of them would run.
    singles = []
    for name in names[:SINGLE_FILES]:
        env["QUENTAR_DISPLAY"] = "png:" + os.path.join(WORK, "single.png")
        singles.append(wall([QUENTAR, name], env=env))
    single = statistics.median(singles)
    env.pop("QUENTAR_DISPLAY")
    batch = {}
    rss = {}
    for n in jobs:
        command = [QUENTAR, "--batch", "-j", str(n), "--out", out + "/{stem}.png", "-"]
        batch[n] = min(wall(command, listing) for _ in range(3)) / FILES  # best of three, a file
        rss[n] = peak_rss_kib(command, listing)
    xargs = {}
    for n in jobs:
        command = ["xargs", "-P", str(n), "-I{}", "env", "QUENTAR_DISPLAY=png:{}.png", QUENTAR, "{}"]
        xargs[n] = wall(command, listing) / FILES
    sox_list = " ".join("'%s'" % n for n in names[:SOX_FILES])
    sox = wall(["sh", "-c", "for f in %s; do sox \"$f\" -n spectrogram -o \"$f.sox.png\"; done" % sox_list])
    sox /= SOX_FILES
    one = batch[1]
    print("## Batch mode")
    print()
    print("%d distinct 3-second speech files made here (espeak-ng through sox: a different stretch" % FILES)
    print("of the speech each, at 11025, 16000 or 22050 Hz, as classic voice files, 16-bit WAV, FLAC and")
    print("Ogg Vorbis in turn), named on standard input. Times are whole processes' wall times: the batch")
    print("the best of three runs, the single runs the median of %d runs one at a time, the" % SINGLE_FILES)
    print("sox loop one `sox FILE -n spectrogram -o PNG` a file over %d files in one shell." % SOX_FILES)
    print()
    print("| Run | ms a file | Files a second | Against | Ratio |")
    print("|---|---|---|---|---|")
    print("| single runs, one after another | %.2f | %.0f | | |" % (single * 1000, 1 / single))
    for n in jobs:
        ratio = (1 / batch[n]) / (n * (1 / one))
        print("| `--batch -j %d` | %.3f | %.0f | %d × `-j 1`'s throughput | %.2f |" %
              (n, batch[n] * 1000, 1 / batch[n], n, ratio))
    print("| `--batch -j 1` per file | %.3f | | the median single run | %.2f |" % (one * 1000, one / single))
    for n in jobs:
        print("| `xargs -P %d` of single runs | %.3f | %.0f | `--batch -j %d` | %.2f × slower |" %
              (n, xargs[n] * 1000, 1 / xargs[n], n, xargs[n] / batch[n]))
    print("| sox spectrogram, shell loop | %.2f | %.1f | `--batch -j 1` | %.1f × slower |" %
          (sox * 1000, 1 / sox, sox / one))
    print()
    print("Peak resident memory of the whole batch (`/usr/bin/time`), against 32 MiB + 8 MiB a job:")
    print()
    print("| Jobs | Peak RSS (MiB) | Allowance (MiB) |")
    print("|---|---|---|")
    for n in jobs:
        print("| %d | %.1f | %d |" % (n, rss[n] / 1024, 32 + 8 * n))


main()
