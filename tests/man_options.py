#!/usr/bin/env python3
"""Checks a tool's option table, as the build dumped it, against the built
tool and its man page.

    man_options.py TOOL MAN-PAGE OPTIONS-JSON

TOOL is run without arguments (standard input not a terminal, so nothing
waits for a key). Its usage text must start with "Usage: NAME", the run
must exit with 255, and the text must hold each option's lines of the table
and name no option that the table lacks. The parser must take each option
of the table (with a value of its kind where it takes one) and refuse every
other letter, and an option without its value, with "invalid argument" and
the usage text. Every option of the table must be a tagged entry of the
page's OPTIONS section and stand in its SYNOPSIS; and the OPTIONS section
must tag no option that the table lacks. The page is rendered by groff as
man(1) renders it; without groff the test is skipped (exit 77).
"""
import json
import os
import re
import shutil
import string
import subprocess
import sys

SKIP = 77

# An option is a dash and one lower-case letter standing alone: "-o" in
# "[-o]" or "parameter -o outputs", but not "-or-" nor "00-34".
OPTION = re.compile(r"(?<![\w-])-([a-z])(?![\w-])")
HEADING = re.compile(r"^[A-Z][A-Z ]*[A-Z]$")


# A value of each kind that the tools take.
SAMPLE_VALUES = {"material": "Gold", "integer": "2", "real": "1.5"}


def run_tool(tool, args):
    run = subprocess.run([tool, *args], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, timeout=30)
    return run.returncode, run.stdout.decode("utf-8", "replace")


def check_usage(tool, name, table):
    """The usage text as the tool prints it, and what is wrong with it."""
    status, text = run_tool(tool, [])
    problems = []
    if status != 255:
        problems.append(f"{name} without arguments exited with {status}, not 255")
    first = text.split("\n", 1)[0]
    if not first.startswith(f"Usage: {name} "):
        problems.append(f"{name} without arguments printed {first!r} first, not its usage line")
    for option in table:
        if option["usage"] not in text:
            problems.append(f"the usage text lacks the lines of -{option['letter']}: {option['usage']!r}")
    letters = {option["letter"] for option in table}
    for letter in sorted(set(OPTION.findall(text)) - letters):
        problems.append(f"the usage text names -{letter}, which the table lacks")
    return text, problems


def check_parser(tool, table, usage):
    """Each option of the table is taken, every other letter refused."""
    problems = []
    selecting = set()
    for option in table:
        value = SAMPLE_VALUES.get(option["kind"], "")
        if option["value"] == "rest":
            args = [f"-{value}"]
        elif option["value"] == "next":
            args = [f"-{option['letter']}", value]
            selecting.add(option["letter"])
            # The last argument cannot be a value.
            refused = (255, f"invalid argument: -{option['letter']}\n\n{usage}")
            if run_tool(tool, args[:1]) != refused:
                problems.append(f"-{option['letter']} without its value is not refused")
        else:
            args = [f"-{option['letter']}"]
            selecting.add(option["letter"])
        # Taken, with no file named: the usage text alone.
        if run_tool(tool, args) != (255, usage):
            problems.append(f"{' '.join(args)} is not taken as an option of the table")
    for letter in sorted(set(string.ascii_lowercase) - selecting):
        if run_tool(tool, [f"-{letter}"]) != (255, f"invalid argument: -{letter}\n\n{usage}"):
            problems.append(f"-{letter}, which the table lacks, is not refused")
    return problems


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
    if len(sys.argv) != 4:
        print(__doc__.strip())
        return 2
    tool, page, dump = sys.argv[1], sys.argv[2], sys.argv[3]
    if shutil.which("groff") is None:
        print("groff is not installed")
        return SKIP
    name = os.path.splitext(os.path.basename(tool))[0]
    with open(dump, encoding="utf-8") as tables:
        table = json.load(tables)[name]["options"]
    options = {"-" + option["letter"] for option in table}
    usage, problems = check_usage(tool, name, table)
    problems += check_parser(tool, table, usage)
    found = sections(render(page))
    for needed in ("NAME", "SYNOPSIS", "OPTIONS"):
        if needed not in found:
            problems.append(f"{page} has no {needed} section")
    if "OPTIONS" in found and "SYNOPSIS" in found:
        tags = option_tags(found["OPTIONS"])
        synopsis = " ".join(found["SYNOPSIS"])
        synopsis_options = {"-" + letter for letter in OPTION.findall(synopsis)}
        for option in sorted(options - tags):
            problems.append(f"{option} of the table is no entry of the OPTIONS section")
        for option in sorted(options - synopsis_options):
            problems.append(f"{option} of the table is not in the SYNOPSIS")
        for option in sorted(tags - options):
            problems.append(f"the OPTIONS section has {option}, which the table lacks")
    for problem in problems:
        print(f"{name}: {problem}")
    if problems:
        return 1
    listed = " ".join(sorted(options)) or "no options"
    print(f"{name}: table, usage text, parser and man page agree ({listed})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
