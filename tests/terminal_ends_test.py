#!/usr/bin/env python3
# The terminal given back by the terminal display at every end: after the last
# key, after Esc in the plot, on signals, with its output gone, around Ctrl-Z.
# Usage: terminal_ends_test.py BINARY SAMPLES_DIR
import os
import signal
import struct
import sys
import tempfile

from terminal_support import ENTER, LEAVE, Run, output_blocked, run_cases
from terminal_test import state

SIZE = (200, 70, 0, 0)
SHOWN = b"\x1b[2J"  # each picture in half blocks starts so
LONG_GIB = 1  # a sparse sound of 1 GiB keeps the plot going for a fifth of a second or more

# Steps, done in order: "shown" waits for the wait for the last key (the
# picture shown), "plotting" for the screen taken while the plot goes on,
# "stopped" for the job stopped, "output-gone" closes the reader of the
# output, "output-blocked" reads nothing of the terminal from the start
# to the end and waits for the program to sit in a write that cannot go
# on; bytes are typed, a number is a signal sent.
# name, run (see RUNS), typed ahead, steps, status, standard output a pipe
CASES = [
    ("key", "hello", b"", ["shown", b"x"], 0, False),
    ("esc-in-the-plot", "long", b"", ["plotting", b"\x1b", "shown", b"x"], 0, False),
    ("esc-typed-ahead", "long", b"\x1b", ["shown", b"x"], 0, False),
    ("sigint-while-shown", "hello", b"", ["shown", signal.SIGINT], -signal.SIGINT, False),
    ("sigterm-while-shown", "hello", b"", ["shown", signal.SIGTERM], -signal.SIGTERM, False),
    ("sighup-while-shown", "hello", b"", ["shown", signal.SIGHUP], -signal.SIGHUP, False),
    ("sigpipe-while-shown", "hello", b"", ["shown", signal.SIGPIPE], -signal.SIGPIPE, False),
    ("sigterm-in-the-plot", "long", b"", ["plotting", signal.SIGTERM], -signal.SIGTERM, False),
    # the output's reader gone while the picture shows: the key's
    # give-back meets the broken pipe
    ("output-gone-while-shown", "hello", b"", ["shown", "output-gone", b"x"], -signal.SIGPIPE, True),
    # nobody reads the terminal, so the picture's write waits: a signal
    # still ends the run, the terminal's mode given back (the screen
    # cannot be: nothing more goes through)
    ("sigterm-output-blocked", "hello", b"", ["output-blocked", signal.SIGTERM], -signal.SIGTERM, False),
    ("sigint-output-blocked", "hello", b"", ["output-blocked", signal.SIGINT], -signal.SIGINT, False),
    ("sighup-output-blocked", "hello", b"", ["output-blocked", signal.SIGHUP], -signal.SIGHUP, False),
    ("sigquit-output-blocked", "hello", b"", ["output-blocked", signal.SIGQUIT], -signal.SIGQUIT, False),
    # Ctrl-Z: the screen given back while stopped, taken and shown again
    # once the job goes on
    ("stop-and-go-on-while-shown", "hello", b"",
     ["shown", signal.SIGTSTP, "stopped", signal.SIGCONT, "shown-again", b"x"], 0, False),
    # the readable view: a key once it shows, Esc and a signal while it is
    # worked out, Ctrl-Z while it shows
    ("readable-key", "readable", b"", ["shown", b"x"], 0, False),
    # no pointer, so no browsing: an arrow key ends the run as any key does
    ("readable-arrow-key", "readable", b"", ["shown", b"\x1b[C"], 0, False),
    ("readable-esc-in-the-plot", "long-readable", b"", ["plotting", b"\x1b", "shown", b"x"], 0, False),
    ("readable-sigterm-in-the-plot", "long-readable", b"", ["plotting", signal.SIGTERM], -signal.SIGTERM, False),
    ("readable-stop-and-go-on", "readable", b"",
     ["shown", signal.SIGTSTP, "stopped", signal.SIGCONT, "shown-again", b"x"], 0, False),
]


def run_case(binary, sounds, name, sound, before, steps, status, output_pipe):
    faults = []
    args = sounds[sound]
    job = signal.SIGTSTP in steps
    blocked = "output-blocked" in steps
    with Run(binary, args, "terminal:blocks", SIZE, before=before, job=job, output_pipe=output_pipe) as run:
        for step in steps:
            if step == "output-blocked":
                if not run.wait_until(lambda: output_blocked(run.pid), "the output never blocked", pump=False):
                    break
            elif step == "shown":
                if not run.wait_for_last_key():
                    break
            elif step == "plotting":
                if not run.wait_until(lambda: ENTER in run.output, "the screen was never taken"):
                    break
                if SHOWN in run.output:
                    faults.append("the plot was over before the test could act in it")
            elif step == "stopped":
                if not run.wait_until(lambda: run.child.poll() is None and state(run.pid) == "T", "did not stop"):
                    break
                if not run.output.endswith(LEAVE):
                    faults.append("the screen was not given back while stopped")
                if not run.mode_given_back():
                    faults.append("the terminal's mode was not given back while stopped")
                stopped_at = len(run.output)
            elif step == "shown-again":
                again = lambda: (run.output[stopped_at:].startswith(ENTER) and
                                 SHOWN in run.output[stopped_at:])
                if not run.wait_until(again, "the screen was not taken and shown again"):
                    break
                if not run.wait_for_last_key():
                    break
            elif step == "output-gone":
                run.close_output()
            elif isinstance(step, bytes):
                run.write(step)
            else:
                run.send(step)
        faults += run.end_faults(status, screen_given_back=not output_pipe and not blocked, pump=not blocked)
    return faults


def main():
    binary, samples = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as work:
        long = os.path.join(work, "long.voc")
        with open(os.path.join(samples, "hello.voc"), "rb") as f, open(long, "wb") as out:
            out.write(f.read(32))  # the header and the first block's start: the rest is the sound
            out.truncate(LONG_GIB << 30)
        # the readable view reads a voice file's blocks alone: a WAV's data of 1 GiB
        long_wav = os.path.join(work, "long.wav")
        with open(long_wav, "wb") as out:
            data = (LONG_GIB << 30) - 44
            out.write(b"RIFF" + struct.pack("<I", data + 36) + b"WAVEfmt " +
                      struct.pack("<IHHIIHH", 16, 1, 1, 11025, 11025, 1, 8) + b"data" + struct.pack("<I", data))
            out.truncate(LONG_GIB << 30)
        hello = os.path.join(samples, "hello.voc")
        # each run's sound and switches
        sounds = {"hello": [hello], "long": [long, "/W", "/H"], "readable": [hello, "--readable"],
                  "long-readable": [long_wav, "--readable"]}
        return run_cases(CASES, lambda *case: run_case(binary, sounds, *case))


if __name__ == "__main__":
    sys.exit(main())
