#!/usr/bin/env python3
# How the terminal display asks the terminal: fake terminals on a pseudo-terminal
# answer (or not), and the picture comes as sixel, kitty graphics or half blocks.
# Usage: terminal_detect_test.py BINARY SAMPLES_DIR SLOW_QUESTION_LIBRARY
import base64
import os
import re
import sys
import tempfile
import time

from terminal_support import (ATTRIBUTES_QUERY, ENTER, HALF_BLOCK, KITTY_QUERY, Run,
                              caption_texts, decode_png, lower_caption, png_picture, run_cases, scaled_rows)

VT340 = b"\x1b[?63;1;2;4;6;9;15;22c"   # xterm -ti vt340: 4 is sixel
XTERM = b"\x1b[?64;1;2;6;9;15;18;21;22c"  # xterm as it starts: no 4, though 64
KITTY_OK = b"\x1b_Gi=31;OK\x1b\\"
KITTY_ATTRIBUTES = b"\x1b[?62;c"
TMUX_ATTRIBUTES = b"\x1b[?1;2c"          # what tmux itself answers
PASS_START = b"\x1bPtmux;"
SIXEL_START = re.compile(rb"\x1bP[0-9;]*q")
PIECE_GAP = 0.05  # seconds between the pieces of an answer that comes split


def through_tmux(data):
    """(what reaches tmux itself, what its passthrough hands to the terminal
    around it), from the program's output."""
    outside, inside, at = bytearray(), bytearray(), 0
    while True:
        start = data.find(PASS_START, at)
        if start < 0:
            outside += data[at:]
            return bytes(outside), bytes(inside)
        outside += data[at:start]
        at = start + len(PASS_START)
        while at < len(data):
            if data[at] == 0x1b and data[at + 1:at + 2] == b"\x1b":
                inside.append(0x1b)
                at += 2
            elif data[at] == 0x1b and data[at + 1:at + 2] == b"\\":
                at += 2
                break
            else:
                inside.append(data[at])
                at += 1


class Terminal:
    """The terminal's side: ANSWERS maps each question to the answer it
    gets, written in PIECES pieces. PASSTHROUGH: the terminal runs tmux, and
    only questions that come through tmux's passthrough reach it; tmux
    answers the device attributes asked of it with its own."""

    def __init__(self, answers, pieces=1, passthrough=False):
        self.answers = answers
        self.pieces = pieces
        self.passthrough = passthrough
        self.asked = {}
        self.written = []

    def __call__(self, run):
        outside, inside = through_tmux(run.output)
        heard = [(inside, self.answers), (outside, {ATTRIBUTES_QUERY: TMUX_ATTRIBUTES})] \
            if self.passthrough else [(run.output, self.answers)]
        for where, (data, answers) in enumerate(heard):
            for question, answer in answers.items():
                count = data.count(question)
                while self.asked.get((where, question), 0) < count:
                    self.asked[(where, question)] = self.asked.get((where, question), 0) + 1
                    self.say(run, answer)

    def say(self, run, answer):
        self.written.append(answer)
        size = -(-len(answer) // self.pieces)
        for at in range(0, len(answer), size):
            if at:
                time.sleep(PIECE_GAP)
            run.write(answer[at:at + size])


def percent(value):
    return (value * 100 + 127) // 255


UNSET = 255  # a pixel that no sixel set


def sixel_pixels(data):
    """A sixel picture (from ESC P to ESC \\): its raster size, its colour
    registers as percentages, and its rows of registers (UNSET where none)."""
    start = SIXEL_START.search(data)
    body = data[start.end():data.index(b"\x1b\\", start.end())]
    fields = re.compile(rb'"([0-9;]*)|#([0-9;]*)|!([0-9]+)([?-~])|([?-~]+)|(\$)|(-)')
    registers, rows = {}, []
    size = None
    x = y = 0
    colour = 0
    at = 0
    while at < len(body):
        match = fields.match(body, at)
        if not match:
            raise ValueError(f"sixel data {body[at:at + 20]!r}")
        at = match.end()
        raster, register, count, repeated, sixels, back, down = match.groups()
        if raster is not None:
            values = [int(v) for v in raster.split(b";")]
            size = (values[2], values[3])
            rows = [bytearray([UNSET]) * values[2] for _ in range(values[3])]
        elif register is not None:
            values = [int(v) for v in register.split(b";")]
            colour = values[0]
            if len(values) > 1:
                if values[1] != 2 or len(values) != 5:
                    raise ValueError(f"colour register {colour} is not RGB")
                registers[colour] = tuple(values[2:])
        elif back:
            x = 0
        elif down:
            x, y = 0, y + 6
        else:
            runs = [(int(count), repeated[0])] if count else [(1, c) for c in sixels]
            for n, c in runs:
                for bit in range(6):
                    if (c - 63) >> bit & 1:
                        if y + bit >= len(rows) or x + n > len(rows[y + bit]):
                            raise ValueError(f"a sixel at ({x + n - 1}, {y + bit}) beyond the raster")
                        rows[y + bit][x:x + n] = bytes([colour]) * n
                x += n
    return size, registers, rows


def same_colours(got_rows, got_colours, want_rows, want_colours, what):
    """The first pixel whose colour differs, or None: rows of indices into
    GOT_COLOURS and WANT_COLOURS (index: (r, g, b))."""
    ids = {}
    tables = []
    for colours in (got_colours, want_colours):
        table = bytearray([UNSET - 1]) * 256  # a register without a colour
        table[UNSET] = UNSET
        for index, rgb in colours.items():
            table[index] = ids.setdefault(rgb, len(ids))
        tables.append(bytes(table))
    if len(ids) >= UNSET - 1:
        return "too many colours"
    for y, (got, want) in enumerate(zip(got_rows, want_rows)):
        if bytes(got).translate(tables[0]) != want.translate(tables[1]):
            x = next(x for x in range(len(want)) if tables[0][got[x]] != tables[1][want[x]])
            return f"{what} pixel ({x}, {y}) is {got_colours.get(got[x])}, not {want_colours[want[x]]}"
    return None


def shown_size(picture, factor):
    """The picture's size at FACTOR (negative: reduced as many times)."""
    if factor < 0:
        return -(-picture[0] // -factor), -(-picture[1] // -factor)
    return picture[0] * factor, picture[1] * factor


def compare_sixel(data, picture, factor):
    width, height, palette, _ = picture
    try:
        size, registers, rows = sixel_pixels(data)
    except (ValueError, KeyError, IndexError) as error:
        return f"no sixel picture: {error!r}"
    if size != shown_size(picture, factor):
        return f"a sixel picture of {size}, not {shown_size(picture, factor)}"
    want = {i: tuple(percent(v) for v in rgb) for i, rgb in enumerate(palette)}
    return same_colours(rows, registers, scaled_rows(picture, factor), want, "sixel")


def compare_kitty(data, picture, factor):
    width, height, palette, _ = picture
    commands = re.findall(rb"\x1b_G([^;\x1b]*)(?:;([^\x1b]*))?\x1b\\", data)
    # not the question, nor the deletion of the picture shown before
    shown = [(keys, payload) for keys, payload in commands if not {b"a=q", b"a=d"} & set(keys.split(b","))]
    if not shown or not shown[0][0].startswith(b"a=T,"):
        return "no kitty command that shows a picture"
    first = dict(field.split(b"=") for field in shown[0][0].split(b","))
    want = {b"a": b"T", b"f": b"100", b"q": b"2", b"C": b"1"}
    if {k: first.get(k) for k in want} != want or set(first) - set(want) - {b"m"}:
        return f"kitty keys {shown[0][0]}, not a=T,f=100,q=2,C=1 alone with m"
    for n, (keys, payload) in enumerate(shown):
        more = dict(field.split(b"=") for field in keys.split(b",")).get(b"m")
        if more != (b"0" if n == len(shown) - 1 else b"1"):
            return f"kitty chunk {n} of {len(shown)} has m={more}"
        if len(payload) > 4096 or (n < len(shown) - 1 and len(payload) != 4096):
            return f"kitty chunk {n} holds {len(payload)} bytes"
    shown_width, shown_height, shown_palette, shown_rows = decode_png(
        base64.b64decode(b"".join(payload for _, payload in shown)))
    if (shown_width, shown_height) != shown_size(picture, factor):
        return f"a kitty picture of {shown_width} x {shown_height}, not {shown_size(picture, factor)}"
    return same_colours(shown_rows, dict(enumerate(shown_palette)), scaled_rows(picture, factor),
                        dict(enumerate(palette)), "kitty")


def vt340(pieces=1):
    return Terminal({ATTRIBUTES_QUERY: VT340}, pieces)


def kitty(pieces=1):
    return Terminal({KITTY_QUERY: KITTY_OK, ATTRIBUTES_QUERY: KITTY_ATTRIBUTES}, pieces)


NO_DESKTOP = {"DISPLAY": None, "WAYLAND_DISPLAY": None, "TMUX": None}
IN_TMUX = dict(NO_DESKTOP, TMUX="/tmp/tmux-0/default,4242,0")
# The program held for a moment right after its questions (see
# slow_question.cpp), so that the answers are there before it reads them.
HELD = dict(NO_DESKTOP, LD_PRELOAD="{slow_question}",
            ASAN_OPTIONS=":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0"])))

# name, terminal, QUENTAR_DISPLAY (None: unset), environment, (columns,
# rows, x pixels, y pixels), what it shows, the factor of the pixels[, keys
# typed before the program starts[, switches after the sound]]
CASES = [
    ("xterm-vt340", vt340, "terminal", NO_DESKTOP, (80, 24, 0, 0), "sixel", 1),
    # 2000 x 1440 pixels hold three times 640 x 480, but not with a row of
    # cells (30 pixels) left free below
    ("xterm-vt340-large", vt340, "terminal", NO_DESKTOP, (100, 48, 2000, 1440), "sixel", 2),
    ("kitty", kitty, "terminal", NO_DESKTOP, (160, 50, 1920, 1000), "kitty", 2),
    # 800 x 480 pixels in cells of 10 x 20: halved, the captions as text
    ("kitty-small", kitty, "terminal", NO_DESKTOP, (80, 24, 800, 480), "kitty", -2),
    ("vt340-small", vt340, "terminal", NO_DESKTOP, (80, 24, 480, 312), "sixel", -2),
    ("vt340-tiny", vt340, "terminal", NO_DESKTOP, (64, 20, 384, 260), "sixel", -3),
    # a claim of 65535 x 65535 pixels: eight times at most
    ("kitty-huge-claim", kitty, "terminal", NO_DESKTOP, (80, 24, 65535, 65535), "kitty", 8),
    ("kitty-and-sixel", lambda: Terminal({KITTY_QUERY: KITTY_OK, ATTRIBUTES_QUERY: VT340}), "terminal",
     NO_DESKTOP, (80, 24, 0, 0), "kitty", 1),
    ("plain-xterm", lambda: Terminal({ATTRIBUTES_QUERY: XTERM}), "terminal", NO_DESKTOP,
     (640, 240, 0, 0), "blocks", 1),
    ("tmux-in-vt340", lambda: Terminal({ATTRIBUTES_QUERY: VT340}, passthrough=True), "terminal", IN_TMUX,
     (80, 24, 0, 0), "sixel", 1),
    ("tmux-in-kitty", lambda: Terminal({KITTY_QUERY: KITTY_OK, ATTRIBUTES_QUERY: KITTY_ATTRIBUTES},
                                       passthrough=True), "terminal", IN_TMUX, (80, 24, 0, 0), "kitty", 1),
    ("never-answers", lambda: Terminal({}), "terminal", NO_DESKTOP, (640, 240, 0, 0), "blocks", 1),
    ("vt340-answer-split", lambda: vt340(pieces=3), "terminal", NO_DESKTOP, (80, 24, 0, 0), "sixel", 1),
    ("kitty-answers-split", lambda: kitty(pieces=4), "terminal", NO_DESKTOP, (80, 24, 0, 0), "kitty", 1),
    # answers that come before the program looks for them: neither echoed
    # by the terminal nor kept from the program
    ("vt340-answers-at-once", vt340, "terminal", HELD, (80, 24, 0, 0), "sixel", 1),
    ("kitty-answers-at-once", kitty, "terminal", HELD, (80, 24, 0, 0), "kitty", 1),
    # no desktop, and both standard input and output a terminal: the
    # terminal display by itself, unset or empty alike
    ("default-display", vt340, None, NO_DESKTOP, (80, 24, 0, 0), "sixel", 1),
    ("empty-display", kitty, "", NO_DESKTOP, (80, 24, 0, 0), "kitty", 1),
    # a desktop that cannot be reached: the same
    ("unreachable-desktop", vt340, None, dict(NO_DESKTOP, DISPLAY="{unserved}"), (80, 24, 0, 0), "sixel", 1),
    # forced: nothing is asked
    ("forced-sixel", lambda: Terminal({}), "terminal:sixel", NO_DESKTOP, (80, 24, 0, 0), "sixel", 1),
    ("forced-kitty", lambda: Terminal({}), "terminal:kitty", NO_DESKTOP, (80, 24, 0, 0), "kitty", 1),
    # Esc typed before the program asks is a key all the same: the plot
    # stops at its first step, as the PNG display's does with Esc on its input
    ("esc-typed-ahead-forced", lambda: Terminal({}), "terminal:sixel", NO_DESKTOP, (80, 24, 0, 0), "sixel", 1,
     b"\x1b"),
    ("esc-typed-ahead", vt340, "terminal", NO_DESKTOP, (80, 24, 0, 0), "sixel", 1, b"\x1b"),
    # the readable view: the same screen as the PNG display's, enlarged, or
    # reduced with its upper and lower captions as text
    ("vt340-readable", vt340, "terminal", NO_DESKTOP, (100, 48, 2000, 1440), "sixel", 2, b"", ["--readable"]),
    ("vt340-readable-small", vt340, "terminal", NO_DESKTOP, (80, 24, 480, 312), "sixel", -2, b"", ["--readable"]),
    ("kitty-readable", kitty, "terminal", NO_DESKTOP, (80, 24, 0, 0), "kitty", 1, b"", ["--log"]),
    ("kitty-readable-tiny", kitty, "terminal", NO_DESKTOP, (64, 20, 384, 260), "kitty", -3, b"",
     ["--readable", "--dbfs"]),
]


def caption_faults(data, sample, size, factor, switches):
    """Reduced: the captions as red text on the rows above and below the
    picture, centred on it; else none."""
    texts = caption_texts(data[data.rfind(b"\x1b[2J"):])
    if factor > 0:
        return [f"captions as text: {texts}"] if texts else []
    columns, rows, x_pixels, y_pixels = size
    cell_width, cell_height = x_pixels // columns, y_pixels // rows
    width, height = -(-640 // -factor), -(-480 // -factor)
    centre = -(-width // cell_width) // 2
    lower_row = 2 + -(-height // cell_height)
    if len(texts) != 2:
        return [f"captions {texts}, not two"]
    faults = []
    for (row, column, rgb, text), want_row, want in zip(texts, (1, lower_row), (sample, None)):
        if (want is not None and text != want) or (want is None and not lower_caption(switches).match(text)):
            faults.append(f"caption {text!r}")
        if (row, column, rgb) != (want_row, max(0, centre - len(text) // 2) + 1, (255, 0, 0)):
            faults.append(f"caption {text!r} at ({row}, {column}) in {rgb}, not ({want_row}, ...) in red")
    if lower_row >= rows:
        faults.append(f"the lower caption on row {lower_row} of {rows}: no row left free")
    return faults


def kinds(data):
    """The encodings DATA holds."""
    found = set()
    if SIXEL_START.search(data):
        found.add("sixel")
    if b"\x1b_Ga=T," in data:
        found.add("kitty")
    if HALF_BLOCK.encode() in data:
        found.add("blocks")
    return found


def unserved_display():
    """An X display that no server serves."""
    number = 4000
    while os.path.exists(f"/tmp/.X11-unix/X{number}") or os.path.exists(f"/tmp/.X{number}-lock"):
        number += 1
    return f":{number}"


def run_case(binary, sample, places, pictures, name, terminal, display, env, size, kind, factor, before=b"",
             switches=()):
    faults = []
    fake = terminal()
    picture = pictures(before, switches)
    env = {key: value and value.format(**places) for key, value in env.items()}
    with Run(binary, [sample] + list(switches), display, size, env=env, answer=fake, before=before) as run:
        run.wait_for_last_key()
        # the picture came at the wait; the answers reached no key
        data = run.output
        outside, inside = through_tmux(data)
        picture_part = inside if fake.passthrough else data
        if ENTER not in data:
            faults.append("the alternate screen was never entered")
        if kinds(picture_part) != {kind}:
            faults.append(f"shown as {sorted(kinds(picture_part))}, not {kind}")
        if fake.passthrough and kinds(outside) & {"sixel", "kitty"}:
            faults.append("pixels went to tmux, not through it")
        asked = display == "terminal" or not display
        for question in (KITTY_QUERY, ATTRIBUTES_QUERY):
            if picture_part.count(question) != (1 if asked else 0):
                faults.append(f"asked {question!r} {picture_part.count(question)} times")
        if fake.passthrough and (KITTY_QUERY in outside or ATTRIBUTES_QUERY in outside):
            faults.append("asked tmux, not the terminal around it")
        for answer in fake.written:  # with echo on, the terminal would show it back
            if answer[1:].split(b"\x1b")[0] in data:
                faults.append(f"the answer {answer!r} was echoed")
        if kinds(picture_part) == {kind} == {"sixel"}:
            difference = compare_sixel(picture_part, picture, factor)
            if difference:
                faults.append(difference)
        if kinds(picture_part) == {kind} == {"kitty"}:
            difference = compare_kitty(picture_part, picture, factor)
            if difference:
                faults.append(difference)
        faults += caption_faults(data, sample, size, factor, switches)
        if not run.faults:
            run.write(b"x")
        faults += run.end_faults()
    return faults


def main():
    binary, samples, slow_question = sys.argv[1:4]
    sample = os.path.join(samples, "hello.voc")
    places = {"slow_question": slow_question, "unserved": unserved_display()}
    with tempfile.TemporaryDirectory() as work:
        made = {}

        def pictures(keys, switches):
            if (keys, tuple(switches)) not in made:
                made[keys, tuple(switches)] = png_picture(binary, [sample] + list(switches),
                                                          os.path.join(work, f"wanted-{len(made)}.png"), keys)
            return made[keys, tuple(switches)]

        return run_cases(CASES, lambda *case: run_case(binary, sample, places, pictures, *case))


if __name__ == "__main__":
    sys.exit(main())
