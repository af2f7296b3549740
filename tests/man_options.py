#!/usr/bin/env python3
"""Checks a tool's man page against the usage text the built tool prints.

    man_options.py TOOL MAN-PAGE

TOOL is run without arguments (standard input not a terminal, so nothing
waits for a key). Its usage text must start with "Usage: NAME" and the run
must exit with 255. Every option the usage text names (-o, -f, ...) must be
a tagged entry of the page's OPTIONS section and stand in its SYNOPSIS; and
the OPTIONS section must tag no option that the usage text does not name.
The page is rendered by groff as man(1) renders it; without groff the test
is skipped (exit 77).
"""
import os
import re
import shutil
import subprocess
import sys

SKIP = 77

# An option is a dash and one lower-case letter standing alone: "-o" in
# "[-o]" or "parameter -o outputs", but not "-or-" nor "00-34".
OPTION = re.compile(r"(?<![\w-])-([a-z])(?![\w-])")
HEADING = re.compile(r"^[A-Z][A-Z ]*[A-Z]$")


def usage_options(tool):
    name = os.path.basename(tool)
    run = subprocess.run([tool], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, timeout=30)
    text = run.stdout.decode("utf-8", "replace")
    problems = []
    if run.returncode != 255:
        problems.append(f"{name} without arguments exited with {run.returncode}, not 255")
    first = text.split("\n", 1)[0]
    if not first.startswith(f"Usage: {name} "):
        problems.append(f"{name} without arguments printed {first!r} first, not its usage line")
    return name, {"-" + letter for letter in OPTION.findall(text)}, problems


def render(page):
    env = dict(os.environ, GROFF_NO_SGR="1", LC_ALL="C.UTF-8")
    run = subprocess.run(["groff", "-man", "-Tutf8", page], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, env=env, timeout=60, check=True)
    text = run.stdout.decode("utf-8", "replace")
    text = re.sub(r"\x1b\[[0-9;]*m", "", text)  # SGR, where grotty uses it
    text = re.sub(r".\x08", "", text)  # overstruck bold and underline
    # Hyphen and minus glyphs, as some systems render "-" and "\-".
    return text.translate({0x2010: "-", 0x2011: "-", 0x2212: "-"})


def sections(text):
    found = {}
    current = None
    for line in text.split("\n"):
        if HEADING.match(line):
            current = line
            found[current] = []
        elif current is not None:
            found[current].append(line)
    return found


def option_tags(lines):
    """The options that open a tagged paragraph: at the indent of the
    section's first line, after an empty line, followed by nothing or by a
    blank."""
    body = [line for line in lines if line.strip()]
    if not body:
        return set()
    indent = len(body[0]) - len(body[0].lstrip(" "))
    tag = re.compile(r"^ {%d}(-[a-z])(?=\s|$)" % indent)
    tags = set()
    previous = ""
    for line in lines:
        match = tag.match(line)
        if match and not previous.strip():
            tags.add(match.group(1))
        previous = line
    return tags


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip())
        return 2
    tool, page = sys.argv[1], sys.argv[2]
    if shutil.which("groff") is None:
        print("groff is not installed")
        return SKIP
    name, options, problems = usage_options(tool)
    found = sections(render(page))
    for needed in ("NAME", "SYNOPSIS", "OPTIONS"):
        if needed not in found:
            problems.append(f"{page} has no {needed} section")
    if not problems:
        tags = option_tags(found["OPTIONS"])
        synopsis = " ".join(found["SYNOPSIS"])
        synopsis_options = {"-" + letter for letter in OPTION.findall(synopsis)}
        for option in sorted(options - tags):
            problems.append(f"{option} of the usage text is no entry of the OPTIONS section")
        for option in sorted(options - synopsis_options):
            problems.append(f"{option} of the usage text is not in the SYNOPSIS")
        for option in sorted(tags - options):
            problems.append(f"the OPTIONS section has {option}, which the usage text does not name")
    for problem in problems:
        print(f"{name}: {problem}")
    if problems:
        return 1
    listed = " ".join(sorted(options)) or "no options"
    print(f"{name}: usage text and man page agree ({listed})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
