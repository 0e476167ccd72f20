#!/usr/bin/env python3
# The whole view of one hour against sox's spectrogram of the same hour, with
# every core and with two, its peak memory, the hour as MP3, a 1 GiB WAV
# through a pipe, and the classic first screen of the hour against BASE (the
# program as main builds it); prints the report's "Whole view" section.
# Usage: bench/whole.py QUENTAR BASE_QUENTAR WORK_DIR
import os
import statistics
import struct
import subprocess
import sys
import time

QUENTAR, BASE, WORK = sys.argv[1], sys.argv[2], sys.argv[3]
RUNS = 7  # timed runs of each command, taken in turns, after one warm-up round
HOUR = 3600
TWO_CORES = ["taskset", "-c", "0,1"]
WHOLE_RATIO, TWO_CORE_RATIO, RSS_MIB = 0.15, 0.5, 64
TEXT = ("The quick brown fox jumps over the lazy dog. A spectrogram shows how the strength of each "
        "frequency changes over time, one column after another, from left to right. ") * 4


def make_inputs():
    """An hour at 44.1 kHz mono of speech over noise and a slow sweep: FLAC, MP3, and 1 GiB of WAV."""
    speech = os.path.join(WORK, "speech.wav")
    subprocess.run(["espeak-ng", "-w", speech, "-v", "en", "-s", "150", TEXT], check=True)
    hour_speech = os.path.join(WORK, "hour_speech.wav")
    subprocess.run(["sox", "-R", speech, "-r", "44100", "-c", "1", "-b", "16", hour_speech, "repeat", "200",
                    "trim", "0", str(HOUR)], check=True)
    hour = os.path.join(WORK, "hour.wav")
    subprocess.run(["sox", "-R", "-m", hour_speech, "|sox -R -n -r 44100 -c 1 -p synth %d pinknoise vol 0.1 "
                    "synth %d sine mix 200-4000 vol 0.5" % (HOUR, HOUR), "-b", "16", hour], check=True)
    os.remove(hour_speech)
    subprocess.run(["flac", "-s", "-f", "-o", os.path.join(WORK, "hour.flac"), hour], check=True)
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", hour, "-c:a", "libmp3lame", "-b:a", "128k",
                    os.path.join(WORK, "hour.mp3")], check=True)
    # 1 GiB of 16-bit 44.1 kHz mono (three hours and a half): 1 MiB of noise again and again
    data = (1 << 30) - 44
    block = bytes(subprocess.run(["sox", "-R", "-n", "-r", "44100", "-c", "1", "-b", "16", "-t", "raw", "-",
                                  "synth", "%ds" % (1 << 19), "pinknoise", "vol", "0.3"],
                                 check=True, stdout=subprocess.PIPE).stdout)
    with open(os.path.join(WORK, "huge.wav"), "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", data + 36) + b"WAVEfmt " +
                struct.pack("<IHHIIHH", 16, 1, 1, 44100, 88200, 2, 16) + b"data" + struct.pack("<I", data))
        for at in range(0, data, len(block)):
            f.write(block[:min(len(block), data - at)])
    os.remove(hour)


def wall(command, stdin, env):
    start = time.perf_counter()
    subprocess.run(command, stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env,
                   check=False)
    return time.perf_counter() - start


def peak_rss_kib(command, env):
    p = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, env=env)
    return int(p.stderr.split()[-1])


def main():
    make_inputs()
    flac, mp3, huge = (os.path.join(WORK, name) for name in ("hour.flac", "hour.mp3", "huge.wav"))
    out = os.path.join(WORK, "out")
    os.makedirs(out, exist_ok=True)
    env = dict(os.environ, QUENTAR_DISPLAY="png:" + os.path.join(out, "q.png"))
    one_thread = dict(env, QUENTAR_THREADS="1")
    # (name, command, environment), timed in turns so that the machine's load falls on all alike
    commands = [
        ("quentar --whole, every core", [QUENTAR, flac, "--whole"], env),
        ("quentar --whole, two cores", TWO_CORES + [QUENTAR, flac, "--whole"], env),
        ("quentar --whole, one thread", [QUENTAR, flac, "--whole"], one_thread),
        ("sox spectrogram -x 640", ["sox", flac, "-n", "spectrogram", "-x", "640", "-o",
                                    os.path.join(out, "sox.png")], env),
        ("flac -d (decoding alone)", ["flac", "-s", "-d", "-f", "-c", flac], env),
        ("quentar --whole of the MP3, every core", [QUENTAR, mp3, "--whole"], env),
        ("quentar --whole of the MP3, one thread", [QUENTAR, mp3, "--whole"], one_thread),
        ("ffmpeg decoding the MP3 alone", ["ffmpeg", "-nostdin", "-v", "error", "-i", mp3, "-f", "null", "-"], env),
        ("quentar, classic first screen", [QUENTAR, flac], env),
        ("quentar of main, classic first screen", [BASE, flac], env),
    ]
    times = {name: [] for name, _, _ in commands}
    load_before = os.getloadavg()[0]
    for round_ in range(RUNS + 1):
        for name, command, environment in commands:
            with open(os.devnull, "rb") as null:
                t = wall(command, null, environment)
            if round_ > 0:
                times[name].append(t)
    load_after = os.getloadavg()[0]
    median = {name: statistics.median(values) for name, values in times.items()}
    rss = {name: peak_rss_kib(command, environment) for name, command, environment in commands}
    # 1 GiB of WAV through a pipe, and the file itself: the same plotted values (the
    # pictures differ in the caption's name alone), the memory it takes
    pipe_npy, file_npy = os.path.join(out, "pipe.npy"), os.path.join(out, "file.npy")
    pipe = subprocess.run(["/usr/bin/time", "-f", "%M", "sh", "-c", 'cat "$1" | "$2" - --whole --npy "$3"', "sh",
                           huge, QUENTAR, pipe_npy],
                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    pipe_rss = int(pipe.stderr.split()[-1])
    subprocess.run([QUENTAR, huge, "--whole", "--npy", file_npy], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, env=env)
    same = os.path.exists(pipe_npy) and open(pipe_npy, "rb").read() == open(file_npy, "rb").read()

    sox = median["sox spectrogram -x 640"]
    every, two = median["quentar --whole, every core"], median["quentar --whole, two cores"]
    whole_rss = rss["quentar --whole, every core"] / 1024

    def mark(ok):
        return "met" if ok else "NOT met"

    print("## Whole view")
    print()
    print("An hour of 44.1 kHz mono, 16-bit (espeak-ng's speech repeated over pink noise and a slow")
    print("sweep, mixed by sox), as FLAC (%.0f MB) and as a 128 kbit/s MP3; each time the median of %d"
          % (os.path.getsize(flac) / 1e6, RUNS))
    print("runs taken in turns with the other commands after one warm-up round (a shared machine: its")
    print("load average was %.1f before and %.1f after); peak RSS from one more run under"
          % (load_before, load_after))
    print("`/usr/bin/time`. `--whole` goes to a PNG with /dev/null as input; two cores are `taskset -c 0,1`;")
    print("one thread is `QUENTAR_THREADS=1`. %d processors." % (os.cpu_count() or 1))
    print()
    print("| Command | Median (s) | Against sox | Peak RSS (MiB) |")
    print("|---|---|---|---|")
    for name, _, _ in commands:
        print("| %s | %.3f | %.2f | %.1f |" % (name, median[name], median[name] / sox, rss[name] / 1024))
    print()
    print("- Goal: the hour's whole view within %g × sox's time with every core: %.2f × (%s)."
          % (WHOLE_RATIO, every / sox, mark(every <= WHOLE_RATIO * sox)))
    print("- Goal: within %g × with two cores: %.2f × (%s)." % (TWO_CORE_RATIO, two / sox,
                                                         mark(two <= TWO_CORE_RATIO * sox)))
    print("- Goal: peak RSS of the whole view at most %d MiB: %.1f MiB (%s)."
          % (RSS_MIB, whole_rss, mark(whole_rss <= RSS_MIB)))
    classic, base = median["quentar, classic first screen"], median["quentar of main, classic first screen"]
    print("- Goal: the classic first screen of the hour as fast as main's: %.3f s against %.3f s (%.2f ×)."
          % (classic, base, classic / base))
    print("- Goal: `cat` of a 1 GiB WAV through a pipe, `quentar - --whole`, within %d MiB and the file's"
          % RSS_MIB)
    print("  picture: %.1f MiB, %s (%s)." % (pipe_rss / 1024, "the file's plotted values (NPY)" if same else
                                          "NOT the file's plotted values", mark(pipe_rss <= RSS_MIB * 1024 and same)))
    print()


main()
