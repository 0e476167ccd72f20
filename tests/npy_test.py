#!/usr/bin/env python3
# The plotted values as numpy reads them: np.load gives an array of unsigned
# bytes, (rows - 3) x the view's columns, in C order, whose every value is
# coloured by the classic scale into the picture's pixel at its place.
# Usage: npy_test.py BINARY SAMPLES_DIR
import os
import subprocess
import sys
import tempfile

import numpy as np

from terminal_support import read_png

# The first intensity level of each colour 0 to 15.
FIRST_LEVEL = [0, 1, 4, 7, 9, 11, 13, 16, 19, 22, 27, 35, 45, 60, 80, 99]

# sample, switches, the rows, the first column drawn, how many columns
CASES = [
    ("words22k.voc", ["--whole"], 200, 3, 637),
    ("words22k.voc", ["--whole", "/N", "/H", "/R80"], 400, 5, 635),
    ("words22k.voc", ["--whole", "/W", "/T", "/V150", "--to", "1:00"], 150, 3, 637),
    ("hello.voc", ["--whole"], 200, None, None),  # fits: the classic picture's columns
    ("words22k.voc", [], 200, 3, 637),           # the classic first screen
]


def colour(value, dynamic_range):
    level = value * 100 // (dynamic_range + 20) - dynamic_range // 10
    level = min(max(level, 0), 99)
    return max(c for c in range(16) if FIRST_LEVEL[c] <= level)


def check(binary, samples, work, name, switches, rows, x_first, count):
    png, npy = os.path.join(work, "v.png"), os.path.join(work, "v.npy")
    env = dict(os.environ, QUENTAR_DISPLAY="png:" + png)
    subprocess.run([binary, os.path.join(samples, name), "--npy", npy] + switches, env=env,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True, timeout=60)
    values = np.load(npy)
    _, _, _, pixels = read_png(png)
    faults = []
    if values.dtype != np.uint8 or values.ndim != 2 or not values.flags["C_CONTIGUOUS"]:
        return [f"{values.dtype}, {values.ndim} dimensions"]
    if values.shape[0] != rows - 3 or (count is not None and values.shape[1] != count):
        return [f"shape {values.shape}"]
    dynamic_range = next((int(s[2:]) for s in switches if s.startswith("/R")), 50)
    base = (479 + rows) // 2
    if x_first is None:  # the first lit column of the plot's bottom row; the sound is loud there
        x_first = min(x for x in range(640) if any(pixels[base - 3 - i][x] for i in range(rows - 3)))
    for i in range(rows - 3):
        for t in range(values.shape[1]):
            want = colour(int(values[i, t]), dynamic_range)
            if pixels[base - 3 - i][x_first + t] != want:
                faults.append(f"row {i}, column {t}: pixel {pixels[base - 3 - i][x_first + t]}, value "
                              f"{values[i, t]} is colour {want}")
                return faults
    return faults


def main():
    binary, samples = sys.argv[1], sys.argv[2]
    failed = 0
    with tempfile.TemporaryDirectory() as work:
        for name, switches, rows, x_first, count in CASES:
            faults = check(binary, samples, work, name, switches, rows, x_first, count)
            for fault in faults:
                print(f"FAILED: {name} {' '.join(switches)}: {fault}")
            failed += bool(faults)
    print(f"{len(CASES) - failed} of {len(CASES)} cases passed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
