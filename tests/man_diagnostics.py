#!/usr/bin/env python3
"""Checks that a tool's man page lists every text the tool prints.

    man_diagnostics.py MAN-PAGE TOOL-FOLDER COMMON-FOLDER

The texts are the string literals of TOOL-FOLDER/messages.h and, for the
shared ones, of COMMON-FOLDER/messages.h. A text of a table whose name ends
in MESSAGES (what went wrong, and warnings) must stand in the page's
DIAGNOSTICS section; any other text of the file (the lines of a run that
went right) in DIAGNOSTICS or OUTPUT. A shared text counts for the tool
when the tool's sources name its row (Shared::ROW) or call what returns it
(PRINTED_BY below).

A format matches the rendered page with each conversion (%s, %d, %lld,
%10.18lf, ...) standing for one word, the page's placeholder or an example
value, and with every run of white space, line ends included, as one blank.
The page is rendered by groff as man(1) renders it; without groff the test
is skipped (exit 77).
"""
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from man_options import render, sections  # noqa: E402

SKIP = 77

# The calls of common/ that return each shared text for a tool's main to
# print; a text the tools make themselves has none.
PRINTED_BY = {
    "INVALID_ARGUMENT": [],
    "OPEN_FOR_READ": ["openInput"],
    "OPEN_FOR_WRITE": ["createOutput"],
    "READ_FAILED": ["readFailure"],
    "CHANGED_WHILE_READ": ["readFailure"],
    # The handler that startTool installs prints it.
    "OUT_OF_MEMORY": ["startTool"],
    "WRITE_FAILED": ["createOutput", "finishOutput"],
    "SAME_FILE": ["createOutput", "finishOutput", "checkNotSameFile", "checkNotSameTarget"],
    "TEMPORARY_LEFT": ["discardOutput", "finishOutput"],
    "TOO_MANY_POINTS": ["tooManyPoints"],
}

# A text is read as conversions, runs of white space and what stands between.
TEXT_PIECE = re.compile(r"(%[-+ #0]*\d*(?:\.\d+)?(?:hh|h|ll|l|L|z|j|t)?[diouxXeEfFgGcsp])|(\s+)|((?:%%|[^%\s])+)")
ESCAPES = {"n": "\n", "t": "\t", "\\": "\\", '"': '"', "'": "'", "0": "\0", "r": "\r"}
LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
COMMENT_OR_LITERAL = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:[^"\\\n]|\\.)*"|\'(?:[^\'\\\n]|\\.)*\'', re.S)


def unescape(body):
    return re.sub(r"\\(.)", lambda m: ESCAPES.get(m.group(1), m.group(1)), body)


def read_texts(path):
    """[(table, id, text)] of a messages.h, table None outside a MESSAGES
    table; adjacent literals are one text. id is the row's enumerator."""
    with open(path, encoding="utf-8") as f:
        source = f.read()
    # Comments go; each literal becomes @N@, so braces inside texts cannot
    # confuse the search for a table's extent.
    literals = []

    def keep(match):
        token = match.group(0)
        if token.startswith("/"):
            return " "
        if token.startswith("'"):
            return "' '"
        literals.append(unescape(LITERAL.fullmatch(token).group(1)))
        return "@%d@" % (len(literals) - 1)

    code = COMMENT_OR_LITERAL.sub(keep, source)
    tables = []
    for match in re.finditer(r"(\w*MESSAGES)\s*\[\s*\]\s*=\s*\{", code):
        depth = 1
        at = match.end()
        while depth and at < len(code):
            depth += {"{": 1, "}": -1}.get(code[at], 0)
            at += 1
        tables.append((match.group(1), match.start(), at))
    texts = []
    for match in re.finditer(r"(?:@\d+@\s*)+", code):
        numbers = [int(n) for n in re.findall(r"@(\d+)@", match.group(0))]
        text = "".join(literals[n] for n in numbers)
        table = next((name for name, start, end in tables if start <= match.start() < end), None)
        row = re.search(r"\{\s*\w+::(\w+)\s*,[^{}@]*$", code[:match.start()])
        texts.append((table, row.group(1) if table and row else None, text))
    return texts


def pattern(text):
    """A regular expression for the text as the rendered page shows it."""
    expression = ""
    for match in TEXT_PIECE.finditer(text.strip()):
        conversion, blanks, other = match.groups()
        if conversion:
            expression += r"\S+?"
        elif blanks:
            expression += r"\s+"
        else:
            expression += re.escape(other.replace("%%", "%"))
    return re.compile(expression)


def flatten(lines):
    text = " ".join(lines)
    text = text.translate({0x2018: "`", 0x2019: "'", 0x201C: '"', 0x201D: '"'})
    return re.sub(r"\s+", " ", text)


def sources_in(folder):
    text = ""
    for entry in sorted(os.listdir(folder)):
        if entry.endswith((".cpp", ".h")) and entry != "messages.h":
            with open(os.path.join(folder, entry), encoding="utf-8") as f:
                text += f.read()
    return text


def calls_in(folder):
    return set(re.findall(r"\b(\w+)\s*\(", sources_in(folder)))


def main():
    if len(sys.argv) != 4:
        print(__doc__.strip())
        return 2
    page, tool_folder, common_folder = sys.argv[1:]
    tool = os.path.basename(os.path.normpath(tool_folder))
    if shutil.which("groff") is None:
        print("groff is not installed")
        return SKIP
    problems = []
    own = read_texts(os.path.join(tool_folder, "messages.h"))
    shared = read_texts(os.path.join(common_folder, "messages.h"))
    if not any(table for table, _, _ in own):
        problems.append(f"{tool_folder}/messages.h has no MESSAGES table with texts")
    # A renamed call would silently drop the texts it prints from the check.
    common_calls = calls_in(common_folder)
    for row, calls in PRINTED_BY.items():
        if not any(row == shared_id for _, shared_id, _ in shared):
            problems.append(f"PRINTED_BY names {row}, which common/messages.h has no row for")
        for call in calls:
            if call not in common_calls:
                problems.append(f"PRINTED_BY names {call}, which common/ does not define")
    for _, shared_id, _ in shared:
        if shared_id is not None and shared_id not in PRINTED_BY:
            problems.append(f"the shared text {shared_id} has no entry in PRINTED_BY")
    tool_calls = calls_in(tool_folder)
    tool_rows = set(re.findall(r"\bShared::(\w+)", sources_in(tool_folder)))
    wanted = [(table, text) for table, _, text in own]
    wanted += [(table, text) for table, shared_id, text in shared
               if table and (shared_id in tool_rows
                             or any(call in tool_calls for call in PRINTED_BY.get(shared_id, [])))]

    found = sections(render(page))
    diagnostics = flatten(found.get("DIAGNOSTICS", []))
    output = flatten(found.get("OUTPUT", []))
    if not diagnostics:
        problems.append(f"{page} has no DIAGNOSTICS section")
    for table, text in wanted:
        expression = pattern(text)
        if expression.search(diagnostics) or (table is None and expression.search(output)):
            continue
        where = "DIAGNOSTICS" if table else "DIAGNOSTICS or OUTPUT"
        problems.append(f"{text!r} is not in the {where} of {os.path.basename(page)}")
    for problem in problems:
        print(f"{tool}: {problem}")
    if problems:
        return 1
    print(f"{tool}: the man page lists all {len(wanted)} texts")
    return 0


if __name__ == "__main__":
    sys.exit(main())
