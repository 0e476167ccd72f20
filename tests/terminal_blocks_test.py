#!/usr/bin/env python3
# Half blocks as a terminal shows them: every cell of a pyte screen fed the
# program's output against the PNG display's picture, reduced to the terminal
# and centred in its columns.
# Usage: terminal_blocks_test.py BINARY SAMPLES_DIR
import os
import sys
import tempfile

import pyte

from terminal_support import (CAPTION_COLOUR, CAPTION_ROWS, ENTER, HALF_BLOCK, Run, caption_tops, lower_caption,
                              png_picture, reduced_rows, run_cases, set_size)

# name, sample and switches, terminal (columns, rows), the size it is
# resized to once the picture shows (None: none), the factor at each size
CASES = [
    # every pixel: 640 x 480 in 640 x 240 cells
    ("whole-screen", ["hello.voc"], (640, 240), None, [1]),
    # a terminal larger than the picture: 30 columns blank each side, the rows below blank
    ("larger-terminal", ["sweep.voc", "/N"], (700, 250), None, [1]),
    # 160 x 120 pixels in 200 x 60 cells: 20 columns free each side
    ("centred", ["hello.voc"], (200, 60), None, [4]),
    # 160 x 120 pixels in 160 x 60 cells: factor 3 would need 214 columns
    ("reduced-by-4", ["hello.voc", "/H"], (200, 70), None, [4]),
    # 92 x 69 pixels: blocks cut at the right and at the bottom, and an odd
    # count of rows, whose last lower half is the screen's colour 0
    ("odd-size", ["words22k.voc", "/W"], (92, 35), None, [7]),
    # shown again at the new size after a resize
    ("resized", ["hello.voc"], (200, 70), (92, 35), [4, 7]),
    # the whole view, in full and reduced, and of a span
    ("whole-view", ["words22k.voc", "--whole"], (640, 240), None, [1]),
    ("whole-view-span-reduced", ["words22k.voc", "/T", "--whole", "--from", "0:00.4"], (200, 70), None, [4]),
    # the readable view: every pixel; halved and reduced by 4, its upper and
    # lower captions as text, its ticks' labels and units reduced with the
    # plot, the frame and the colour bar (8 x 8 glyphs as 4 x 4 or 2 x 2
    # pixels), and shown again after a resize
    ("readable", ["hello.voc", "--readable"], (640, 240), None, [1]),
    ("readable-halved", ["hello.voc", "--readable"], (320, 125), None, [2]),
    ("readable-log-reduced-resized", ["hello.voc", "--log", "--dbfs"], (200, 70), (92, 35), [4, 7]),
]


def factor_for(width, height, columns, rows):
    factor = 1
    while -(-width // factor) > columns or -(-(-(-height // factor)) // 2) > rows:
        factor += 1
    return factor


def hex_colour(rgb):
    return "%02x%02x%02x" % tuple(rgb)


def compare(screen, picture, factor, upper, lower):
    """The first difference between the pyte screen and the picture at
    FACTOR, or None. Reduced, the captions' rows are left out of the picture
    and the captions written as text (UPPER the upper one, LOWER the lower
    one's pattern) over the cells
    of their middle rows, centred. The picture has as many columns free on
    its left as on its right (one more there when their count is odd)."""
    width, height, palette, rows = picture
    shown_width, shown_height = -(-width // factor), -(-height // factor)
    free = (screen.columns - shown_width) // 2
    tops = caption_tops(picture) if factor > 1 else []
    reduced = reduced_rows(picture, factor, tops)
    cell_rows = (shown_height + 1) // 2
    texts = {}
    for top in tops:
        row = (top + CAPTION_ROWS // 2) // factor // 2
        line = screen.buffer[row]
        cells = [line[free + x].data for x in range(shown_width)]
        shown = "".join(cells).strip(HALF_BLOCK)
        if shown != (upper if top == tops[0] else None) and not (top != tops[0] and lower.match(shown)):
            return f"caption {shown!r} on row {row}"
        left = max(0, shown_width // 2 - len(shown) // 2)
        if cells[left:left + len(shown)] != list(shown):
            return f"caption {shown!r} on row {row} not centred"
        for n, c in enumerate(shown):
            texts[(free + left + n, row)] = (c, hex_colour(palette[CAPTION_COLOUR]), hex_colour(palette[0]))
    if len(texts) and len(set(y for _, y in texts)) != 2:
        return "not two captions"
    for y in range(screen.lines):
        line = screen.buffer[y]
        for x in range(screen.columns):
            cell = line[x]
            if (x, y) in texts:
                want = texts[(x, y)]
            elif y < cell_rows and free <= x < free + shown_width:
                want = (HALF_BLOCK, hex_colour(palette[reduced[2 * y][x - free]]),
                        hex_colour(palette[reduced[2 * y + 1][x - free]]))
            else:
                want = (" ", "default", "default")
            got = (cell.data, cell.fg, cell.bg)
            if got != want:
                return f"cell ({x}, {y}) is {got}, not {want}"
    return None


def run_case(binary, samples, work, name, args, size, resize, factors):
    faults = []
    paths = [os.path.join(samples, args[0])] + args[1:]
    picture = png_picture(binary, paths, os.path.join(work, name + ".png"))
    width, height = picture[0], picture[1]
    sizes = [size] + ([resize] if resize else [])
    for (columns, rows), factor in zip(sizes, factors):
        if factor_for(width, height, columns, rows) != factor:
            return [f"the test's own factor at {columns} x {rows} is not {factor}"]
    screen = pyte.Screen(*size)
    stream = pyte.ByteStream(screen)
    with Run(binary, paths, "terminal:blocks", size) as run:
        fed = 0

        def feed():
            nonlocal fed
            data = run.output
            stream.feed(data[fed:])
            fed = len(data)

        for index, ((columns, rows), factor) in enumerate(zip(sizes, factors)):
            if index > 0:
                set_size(run.slave, columns, rows)  # the kernel sends SIGWINCH
                screen.resize(rows, columns)
                run.wait_until(lambda: run.output.count(b"\x1b[2J") > index, "not shown again after the resize")
            if not run.wait_for_last_key():
                break
            feed()
            if ENTER not in run.output:
                faults.append("the alternate screen was never entered")
            difference = compare(screen, picture, factor, paths[0], lower_caption(args))
            if difference:
                faults.append(f"at {columns} x {rows}: {difference}")
        run.write(b"x")
        faults += run.end_faults()
    return faults


def main():
    binary, samples = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as work:
        return run_cases(CASES, lambda *case: run_case(binary, samples, work, *case))


if __name__ == "__main__":
    sys.exit(main())
