#!/usr/bin/env python3
# The long options of --help against the manual page: each is in the page's
# synopsis and has an entry of its own (a tagged paragraph), and the page
# names no option of the program that --help leaves out. Another program's
# options, which --help names in parentheses, are not the program's.
# Usage: manual_options_test.py BINARY PAGE
import re
import subprocess
import sys

OPTION = re.compile(r"(?<![\w-])--[a-z][a-z0-9]*(?:-[a-z0-9]+)*")


def page_lines(page):
    """The page's source lines with its minus signs and font changes plain."""
    with open(page, encoding="utf-8") as source:
        text = source.read()
    text = text.replace("\\-", "-").replace("\\c\n", "")
    text = re.sub(r"\\f[BIRP]", "", text)
    return text.splitlines()


def synopsis_options(lines):
    """The long options of the SYNOPSIS section."""
    start = lines.index(".SH SYNOPSIS")
    end = next(n for n in range(start + 1, len(lines)) if lines[n].startswith(".SH "))
    return set(OPTION.findall("\n".join(lines[start:end])))


def entry_options(lines):
    """The long options that tag a paragraph (the line after .TP) outside
    the synopsis."""
    found = set()
    for n, line in enumerate(lines[:-1]):
        if line.strip() == ".TP":
            found.update(OPTION.findall(lines[n + 1]))
    return found


def main():
    binary, page = sys.argv[1], sys.argv[2]
    try:
        run = subprocess.run([binary, "--help"], capture_output=True, timeout=60, check=False)
    except subprocess.TimeoutExpired:
        print(f"{binary} --help did not end within 60 s")
        return 1
    if run.returncode != 0:
        print(f"{binary} --help ended with status {run.returncode}")
        return 1
    # Another program's options are named in parentheses, as "(sbatch --array)".
    text = re.sub(r"\([^()]*\)", "", run.stdout.decode("utf-8", "replace"))
    help_options = set(OPTION.findall(text))
    if not help_options:
        print(f"{binary} --help names no long option")
        return 1
    lines = page_lines(page)
    synopsis = synopsis_options(lines)
    entries = entry_options(lines)
    faults = []
    for option in sorted(help_options - synopsis):
        faults.append(f"{option} is in --help but not in the page's synopsis")
    for option in sorted(synopsis - help_options):
        faults.append(f"{option} is in the page's synopsis but not in --help")
    for option in sorted(help_options - entries):
        faults.append(f"{option} is in --help but has no entry of its own in the page")
    for option in sorted(entries - help_options):
        faults.append(f"the page has an entry for {option}, which --help does not name")
    for fault in faults:
        print(fault)
    if not faults:
        print(f"manual_options_test: {len(help_options)} long options, each in the synopsis and with an entry")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
