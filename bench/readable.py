#!/usr/bin/env python3
# The readable view against sox's spectrogram with its defaults (what a user
# would type, `sox FILE -n spectrogram -o x.png`): an hour of 44.1 kHz FLAC
# with every core, with two and with one thread, its peak memory, 3 seconds
# of speech, and the classic first screen of the hour against BASE (the
# program before the readable view); prints the report's "Readable view" section.
# Usage: bench/readable.py QUENTAR BASE_QUENTAR WORK_DIR
import os
import statistics
import subprocess
import sys
import time

QUENTAR, BASE, WORK = sys.argv[1], sys.argv[2], sys.argv[3]
RUNS = 5  # timed runs of each command, taken in turns, after one warm-up round
HOUR = 3600
TWO_CORES = ["taskset", "-c", "0,1"]
HOUR_RATIO, TWO_CORE_RATIO, SPEECH_RATIO, RSS_MIB = 0.15, 0.5, 0.2, 64
TEXT = ("The quick brown fox jumps over the lazy dog. A spectrogram shows how the strength of each "
        "frequency changes over time, one column after another, from left to right. ") * 4


def make_inputs():
    """3 s of speech at 44.1 kHz, and an hour of it over pink noise and a slow sweep as FLAC."""
    speech = os.path.join(WORK, "speech.wav")
    subprocess.run(["espeak-ng", "-w", speech, "-v", "en", "-s", "150", TEXT], check=True)
    subprocess.run(["sox", "-R", speech, "-r", "44100", "-c", "1", "-b", "16", os.path.join(WORK, "speech3.wav"),
                    "trim", "0", "3"], check=True)
    hour_speech = os.path.join(WORK, "hour_speech.wav")
    subprocess.run(["sox", "-R", speech, "-r", "44100", "-c", "1", "-b", "16", hour_speech, "repeat", "200",
                    "trim", "0", str(HOUR)], check=True)
    subprocess.run(["sox", "-R", "-m", hour_speech, "|sox -R -n -r 44100 -c 1 -p synth %d pinknoise vol 0.1 "
                    "synth %d sine mix 200-4000 vol 0.5" % (HOUR, HOUR), "-b", "16",
                    os.path.join(WORK, "hour.flac")], check=True)
    os.remove(hour_speech)


def wall(command, env):
    start = time.perf_counter()
    with open(os.devnull, "rb") as null:
        subprocess.run(command, stdin=null, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env,
                       check=False)
    return time.perf_counter() - start


def peak_rss_kib(command, env):
    p = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, env=env)
    return int(p.stderr.split()[-1])


def main():
    make_inputs()
    flac, speech = os.path.join(WORK, "hour.flac"), os.path.join(WORK, "speech3.wav")
    out = os.path.join(WORK, "out")
    os.makedirs(out, exist_ok=True)
    env = dict(os.environ, QUENTAR_DISPLAY="png:" + os.path.join(out, "q.png"))
    one_thread = dict(env, QUENTAR_THREADS="1")
    sox_png = os.path.join(out, "x.png")
    # (name, command, environment), timed in turns so that the machine's load falls on all alike
    commands = [
        ("quentar --readable, every core", [QUENTAR, flac, "--readable"], env),
        ("quentar --readable, two cores", TWO_CORES + [QUENTAR, flac, "--readable"], env),
        ("quentar --readable, one thread", [QUENTAR, flac, "--readable"], one_thread),
        ("sox spectrogram (defaults)", ["sox", flac, "-n", "spectrogram", "-o", sox_png], env),
        ("quentar --readable, 3 s of speech", [QUENTAR, speech, "--readable"], env),
        ("sox spectrogram of the speech", ["sox", speech, "-n", "spectrogram", "-o", sox_png], env),
        ("quentar, classic first screen of the hour", [QUENTAR, flac], env),
        ("quentar before the readable view, the same", [BASE, flac], env),
    ]
    times = {name: [] for name, _, _ in commands}
    load_before = os.getloadavg()[0]
    for round_ in range(RUNS + 1):
        for name, command, environment in commands:
            t = wall(command, environment)
            if round_ > 0:
                times[name].append(t)
    load_after = os.getloadavg()[0]
    median = {name: statistics.median(values) for name, values in times.items()}
    rss = {name: peak_rss_kib(command, environment) for name, command, environment in commands}
    sox, sox_speech = median["sox spectrogram (defaults)"], median["sox spectrogram of the speech"]
    every, two = median["quentar --readable, every core"], median["quentar --readable, two cores"]
    speech_time = median["quentar --readable, 3 s of speech"]
    every_rss = rss["quentar --readable, every core"] / 1024

    def mark(ok):
        return "met" if ok else "NOT met"

    print("## Readable view")
    print()
    print("An hour of 44.1 kHz mono, 16-bit (espeak-ng's speech repeated over pink noise and a slow")
    print("sweep, mixed by sox) as FLAC (%.0f MB), and its first 3 s of speech as WAV; each time the median"
          % (os.path.getsize(flac) / 1e6))
    print("of %d runs taken in turns with the other commands after one warm-up round (a shared machine: its"
          % RUNS)
    print("load average was %.1f before and %.1f after); peak RSS from one more run under"
          % (load_before, load_after))
    print("`/usr/bin/time`. `--readable` goes to a PNG with /dev/null as input; sox is")
    print("`sox FILE -n spectrogram -o x.png`; two cores are `taskset -c 0,1`; one thread is")
    print("`QUENTAR_THREADS=1`. %d processors." % (os.cpu_count() or 1))
    print()
    print("| Command | Median (s) | Against sox | Peak RSS (MiB) |")
    print("|---|---|---|---|")
    for name, _, _ in commands:
        peer = sox_speech if "speech" in name else sox
        print("| %s | %.3f | %.2f | %.1f |" % (name, median[name], median[name] / peer, rss[name] / 1024))
    print()
    print("- Goal: the hour's readable view within %g × sox's time with every core: %.2f × (%s)."
          % (HOUR_RATIO, every / sox, mark(every <= HOUR_RATIO * sox)))
    print("- Goal: within %g × with two cores: %.2f × (%s)." % (TWO_CORE_RATIO, two / sox,
                                                         mark(two <= TWO_CORE_RATIO * sox)))
    print("- Goal: peak RSS of the hour's readable view at most %d MiB: %.1f MiB (%s)."
          % (RSS_MIB, every_rss, mark(every_rss <= RSS_MIB)))
    print("- Goal: 3 s of speech within %g × sox's time: %.2f × (%s)."
          % (SPEECH_RATIO, speech_time / sox_speech, mark(speech_time <= SPEECH_RATIO * sox_speech)))
    classic = median["quentar, classic first screen of the hour"]
    base = median["quentar before the readable view, the same"]
    print("- Goal: the classic first screen as fast as before the readable view: %.3f s against %.3f s (%.2f ×)."
          % (classic, base, classic / base))
    print()


main()
