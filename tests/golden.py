#!/usr/bin/env python3
"""Runs one golden case: a folder holding a `case` file and its data.

The `case` file has one key per line:
  note: what fault the case guards against (required)
  copy: PATH [NAME]   a file of the repository copied into the work folder
  setup: SHELL        run before the inputs are recorded (links, folders, FIFOs)
  needs: SHELL        run after the set-up: when it fails, the case is skipped
                      with what it printed as the reason (a capability this
                      machine or user lacks, such as root or an attribute)
  run: SHELL          a command line, run by bash in the work folder with the
                      tools first on PATH, expected to exit with 0; several
                      run lines run in order (`lf-text FILE` prints a file
                      that a tool wrote with its line ends as the Linux build
                      writes them, for a run line that compares it with bytes
                      of its own)
  run N: SHELL        the same, expected to exit with N (run 255: ...)
  not-vrml: NAME ...  files that are meant not to be valid VRML
  not-off: NAME ...   files named .off that are meant not to be OFF files
  platforms: NAME ... where the case can exist (linux, windows, wasm; default
                      all)
  builds: plain       registered only in a build without the sanitizers
  labels: NAME ...    CTest labels of the case (slow: left out by ctest -LE slow)
Beside it: in/ (input files), out/ (every file the runs create or change,
byte for byte), stdout/N (the console bytes of the Nth run line, counted
from 1; absent means none), so that a failure names its run line.

Afterwards the work folder must hold exactly the inputs and out/, every input
not in out/ must be unchanged (bytes and modification time), every .wrl file
must parse in a real VRML 97 parser and every .off file in a real OFF reader;
every .wrl file that a skinwrap case writes must also keep its structure
(check_skinwrap_structure).

A Windows build (a tools folder of .exe files, or --platform windows) runs
each tool under an emulator (wine64) through a wrapper of the tool's name.
Its files and console bytes must end every line in "\r\n"; with those
turned into "\n" they must equal the expected data, which stays as the
Linux build writes it.

A WebAssembly build (a tools folder of .wasm files, or --platform wasm) runs
each tool under node through a wrapper of the tool's name (wasm_run.mjs),
which hands the work folder's files to runTool, as a page does, and writes
back the files the run created or wrote.

Each tool's test build TOOL-faults (tests/fault_calls.cpp) runs through the
same wrappers, and POLYTOOLS_FAULT reaches it on every platform: a run line
such as `run 255: POLYTOOLS_FAULT="rename 13" facetblend-faults cube.wrl
out.wrl` makes that call fail at its exact point (the plans are listed at
the top of tests/fault_calls.cpp).

Exit 0 passed, 1 failed, 77 skipped (a needed client is missing).
"""

import argparse
import bisect
import difflib
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

import wine

SKIP = 77
PLATFORMS = ("linux", "windows", "wasm")
RUN_KEY = re.compile(r"run(?: ([0-9]+))?")  # "run:" expects 0, "run N:" N


def parse_case(path):
    """The case's keys; its run lines as (command, expected status) in order."""
    case = {"note": None, "copy": [], "setup": [], "needs": [], "run": [], "not-vrml": set(), "not-off": set(),
            "platforms": set(), "builds": None, "labels": set()}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            key, sep, value = line.partition(":")
            value = value.strip()
            run = RUN_KEY.fullmatch(key)
            if not sep or (key not in case and not run):
                raise SystemExit(f"{path}:{number}: unknown line {line!r}")
            if run:
                case["run"].append((value, int(run.group(1) or 0)))
            elif key == "note":
                case["note"] = value
            elif key == "copy":
                case["copy"].append(shlex.split(value))
            elif key in ("not-vrml", "not-off", "labels"):
                case[key].update(value.split())
            elif key == "builds":
                # "plain": the case needs a build without the sanitizers
                # (their shadow memory cannot start under ulimit -v); CMake
                # registers it only in such a build.
                if value != "plain":
                    raise SystemExit(f"{path}:{number}: builds: plain is the only value")
                case[key] = value
            elif key == "platforms":
                unknown = set(value.split()) - set(PLATFORMS)
                if unknown:
                    raise SystemExit(f"{path}:{number}: unknown platform {' '.join(sorted(unknown))}")
                case[key].update(value.split())
            else:
                case[key].append(value)
    if not case["note"]:
        raise SystemExit(f"{path}: a case needs a note")
    case["platforms"] = case["platforms"] or set(PLATFORMS)
    return case


def snapshot(root):
    files = {}
    for folder, _, names in os.walk(root):
        for name in names:
            full = os.path.join(folder, name)
            rel = os.path.relpath(full, root)
            st = os.lstat(full)
            if os.path.islink(full):
                files[rel] = ("link", os.readlink(full), st.st_mtime_ns)
            elif os.path.isfile(full):
                with open(full, "rb") as f:
                    files[rel] = ("file", f.read(), st.st_mtime_ns)
            else:
                files[rel] = ("other", b"", st.st_mtime_ns)
    return files


def check_vrml(path, tovrmlx3d):
    result = subprocess.run([tovrmlx3d, path], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=120)
    bad = [l for l in result.stderr.decode(errors="replace").splitlines() if "Warning" in l or "Error" in l]
    return bad


def vrml_tokens(text):
    """(token, start, end) of the VRML text outside comments and strings."""
    for m in re.finditer(r'"(?:\\.|[^"\\])*"|#[^\n]*|[{}\[\]]|[^\s,{}\[\]"#]+', text):
        if m.group()[0] not in '"#':
            yield m.group(), m.start(), m.end()


def check_skinwrap_structure(data):
    """What a VRML file that skinwrap wrote must keep, though a reader may
    not say so: braces and brackets of the text outside comments in balance,
    every USE after its DEF, and no face set whose colour index list became
    a comment left with a live colour field, which a viewer would take the
    faces' colours from (or draw black) instead of the material."""
    text = data.decode(errors="replace")
    line_starts = [0] + [m.end() for m in re.finditer(r"\n", text)]
    lines = text.split("\n")
    tokens = [(token, bisect.bisect_right(line_starts, start)) for token, start, _ in vrml_tokens(text)]
    problems = []
    stack = []
    defined = set()
    face_sets = []  # [depth inside, first line, last line, line of a live colour field]
    for i, (token, line) in enumerate(tokens):
        following = tokens[i + 1][0] if i + 1 < len(tokens) else ""
        if token in "{[":
            stack.append((token, line))
            if token == "{" and i > 0 and tokens[i - 1][0] == "IndexedFaceSet":
                face_sets.append([len(stack), line, None, None])
        elif token in "}]":
            if not stack or stack[-1][0] != {"}": "{", "]": "["}[token]:
                problems.append(f"line {line}: {token!r} closes nothing open")
                continue
            for face_set in face_sets:
                if face_set[0] == len(stack) and face_set[2] is None:
                    face_set[2] = line
            stack.pop()
        elif token == "DEF":
            defined.add(following)
        elif token == "USE" and following not in defined:
            problems.append(f"line {line}: USE {following} has no DEF before it")
        elif token == "color" and following != "NULL":
            for face_set in face_sets:
                if face_set[0] == len(stack) and face_set[2] is None:
                    face_set[3] = line
    for opener, line in stack:
        problems.append(f"line {line}: {opener!r} is never closed")
    for _, first, last, colour in face_sets:
        commented = any(l.startswith("#comment by skinwrap ;") and "colorIndex" in l
                        for l in lines[first - 1:last or len(lines)])
        if commented and colour:
            problems.append(f"line {colour}: the face set of line {first} keeps a colour field "
                            "though its colour index list is a comment")
    return problems


def off_counts(data):
    """Vertex count, triangle count and triangle colours that the OFF file implies."""
    lines = [l for l in data.decode(errors="replace").split("\n") if not l.startswith("#")]
    v, f, _ = (int(x) for x in lines[1].split()[:3])
    triangles = 0
    colours = []
    for line in lines[2 + v:2 + v + f]:
        numbers = line.split()
        n = int(numbers[0])
        colour = tuple(int(x) for x in numbers[1 + n:4 + n])
        triangles += max(n - 2, 0)
        if colour:
            colours += [colour] * max(n - 2, 0)
    return v, triangles, colours


def check_off(path, offcheck):
    with open(path, "rb") as f:
        v, triangles, colours = off_counts(f.read())
    result = subprocess.run([offcheck, path], capture_output=True, timeout=300)
    if result.returncode != 0:
        return [f"OFF reader failed on {path}: {result.stdout.decode(errors='replace')}{result.stderr.decode(errors='replace')}"]
    report = result.stdout.decode().split("\n")
    seen = re.match(r"vertices (\d+) faces (\d+)", report[0])
    problems = []
    if not seen or (int(seen.group(1)), int(seen.group(2))) != (v, triangles):
        problems.append(f"OFF reader saw {report[0]!r}; the file implies vertices {v} faces {triangles} (as triangles)")
    seen_colours = [tuple(int(x) for x in l.split()) for l in report[1:] if l.strip()]
    if seen_colours != colours:
        problems.append(f"OFF reader saw face colours {seen_colours[:6]}..., the file states {colours[:6]}...")
    return problems


def tool_names(repo):
    """The tools, as the repository lists them (tools.txt, one a line)."""
    with open(os.path.join(repo, "tools.txt"), encoding="utf-8") as f:
        return [line.strip() for line in f if line.strip() and not line.startswith("#")]


def test_builds(names):
    """The tools and their test builds (TOOL-faults, tests/fault_calls.cpp)."""
    return names + [f"{tool}-faults" for tool in names]


def make_wasm_wrappers(folder, tools, names, node):
    """A script of each tool's name (and each test build's) that runs its
    WebAssembly build under node on the files of the folder it is called in."""
    os.makedirs(folder)
    runner = os.path.join(os.path.dirname(os.path.abspath(__file__)), "wasm_run.mjs")
    for tool in test_builds(names):
        if not os.path.exists(os.path.join(tools, tool + ".wasm")):
            continue
        script = os.path.join(folder, tool)
        with open(script, "w", encoding="utf-8") as f:
            f.write("#!/bin/sh\n"
                    f"exec {shlex.quote(node)} {shlex.quote(runner)} {shlex.quote(tools)} {tool} \"$@\"\n")
        os.chmod(script, 0o755)


# The Windows build's helper beside the tools that acts at an exact moment
# of a tool's run (tests/moments.cpp), run through a wrapper as they are.
WINDOWS_HELPERS = ["moments"]


def make_wrappers(folder, tools, names, emulator, consoles):
    """A script of each tool's name (and each test build's and helper's)
    that runs TOOL.exe under the emulator and keeps the console bytes of
    every run in a file of `consoles`, whatever the run line does with them."""
    os.makedirs(folder)
    for tool in test_builds(names) + WINDOWS_HELPERS:
        exe = os.path.join(tools, tool + ".exe")
        if not os.path.exists(exe):
            continue
        script = os.path.join(folder, tool)
        # A run that Wine itself failed (wine.START_FAILED, wine.LOADER_FAILED)
        # is made again, twice at most, and said on standard error.
        with open(script, "w", encoding="utf-8") as f:
            f.write("#!/bin/bash\n"
                    f"console=$(mktemp -p {shlex.quote(consoles)} {tool}.XXXXXX)\n"
                    "errors=$(mktemp)\n"
                    "for attempt in 1 2 3; do\n"
                    f"    LC_ALL={wine.LOCALE} {shlex.quote(emulator)} {shlex.quote(exe)} \"$@\" > \"$console\" 2> \"$errors\"\n"
                    "    status=$?\n"
                    f"    if [ $status -eq {wine.START_FAILED} ] && [ ! -s \"$console\" ]; then :\n"
                    f"    elif grep -qF {shlex.quote(wine.LOADER_FAILED)} \"$errors\"; then :\n"
                    "    else break; fi\n"
                    f"    echo \"{tool}: Wine failed on its own (status $status); run again\" >&2\n"
                    "done\n"
                    "cat \"$errors\" >&2; rm -f \"$errors\"\n"
                    "cat \"$console\"\n"
                    "exit $status\n")
        os.chmod(script, 0o755)


LF_TEXT = """#!/usr/bin/env python3
import re, sys
for name in sys.argv[1:]:
    data = open(name, "rb").read()
    if WINDOWS:
        bare = re.search(rb"(?<!\\r)\\n", data)
        if bare:
            print(f"lf-text: {name} has a line end without \\\\r at byte {bare.start()}")
            sys.exit(1)
        data = data.replace(b"\\r\\n", b"\\n")
    sys.stdout.buffer.write(data)
"""


def windows_text(data):
    """The bytes with "\r\n" turned into "\n", and where a bare "\n" first ends a line (or None)."""
    bare = re.search(rb"(?<!\r)\n", data)
    return data.replace(b"\r\n", b"\n"), bare.start() if bare else None


DIFF_LINES = 200      # of a difference shown, at most
SHOWN_LINE = 400      # characters of one line shown, at most


def shown_lines(data):
    """The lines of `data` as text for a diff: control characters and bytes
    that are not UTF-8 escaped (so "\r", a tab or a NUL can be seen), a
    last line without a line end marked so."""
    lines = []
    for line in data.split(b"\n"):
        text = line.decode("utf-8", errors="backslashreplace")
        text = "".join(c if c.isprintable() else repr(c)[1:-1] for c in text)
        if len(text) > SHOWN_LINE:
            text = text[:SHOWN_LINE] + f"... ({len(text) - SHOWN_LINE} characters more)"
        lines.append(text + "\n")
    if lines[-1] == "\n":
        lines.pop()
    elif data:
        lines[-1] = lines[-1][:-1] + " [no line end]\n"
    return lines


def difference(what, expected, got):
    """A unified diff of the expected and the actual bytes, cut to DIFF_LINES lines."""
    diff = list(difflib.unified_diff(shown_lines(expected), shown_lines(got),
                                     f"expected {what}", f"actual {what}", n=2))
    if not diff:
        # Only what the escaping hides, as a long line cut short.
        at = next((k for k, (a, b) in enumerate(zip(expected, got)) if a != b), min(len(expected), len(got)))
        return f"{what} differs from byte {at}: expected {expected[at:at + 40]!r}, got {got[at:at + 40]!r}"
    if len(diff) > DIFF_LINES:
        diff = diff[:DIFF_LINES] + [f"... ({len(diff) - DIFF_LINES} lines of the diff more)\n"]
    return "".join(diff).rstrip("\n")


def parse_arguments():
    parser = argparse.ArgumentParser()
    parser.add_argument("case_dir")
    parser.add_argument("--tools", required=True, help="folder of the built tools")
    parser.add_argument("--repo", required=True)
    parser.add_argument("--offcheck", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "offcheck.sh"))
    parser.add_argument("--update", action="store_true", help="write what the tools did as the expected data")
    parser.add_argument("--platform", choices=PLATFORMS,
                        help="what the tools were built for (default: windows when the tools folder holds meshport.exe"
                             " etc., wasm when it holds meshport.wasm etc.)")
    parser.add_argument("--emulator", help="the program that runs a Windows tool here (default: wine64),"
                        " or the WebAssembly tools (default: node)")
    args = parser.parse_args()
    args.case_dir = os.path.abspath(args.case_dir)
    args.tools = os.path.abspath(args.tools)
    args.names = tool_names(args.repo)
    args.platform = args.platform or next((name for name, suffix in (("windows", ".exe"), ("wasm", ".wasm"))
                                           if any(os.path.exists(os.path.join(args.tools, t + suffix))
                                                  for t in args.names)),
                                          "linux")
    return args


def prepare(case, args, work, aside):
    """The run lines' environment, with the helpers (and for a Windows or
    WebAssembly build the tools' wrappers) first on PATH, and the work
    folder filled with the inputs and the set-up's doing. Returns the
    environment and the folder that the Windows wrappers keep the console
    bytes in (None for another build)."""
    env = dict(os.environ, LC_ALL="C", PATH=args.tools + os.pathsep + os.environ.get("PATH", ""))
    # The preloaded library of exact moments (tests/faults.cpp), built beside the tools.
    env["FAULTS"] = os.path.join(args.tools, "libfaults.so")
    # A sanitized tool would refuse to start with it preloaded ahead of its runtime.
    env["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
    windows = args.platform == "windows"
    consoles = os.path.join(aside, "consoles") if windows else None
    helpers = os.path.join(aside, "bin")
    if windows:
        emulator = wine.find_emulator(args.emulator)
        if not emulator:
            raise SystemExit(f"no emulator for the Windows tools: {args.emulator or 'wine64'} not found")
        os.makedirs(consoles)
        make_wrappers(helpers, args.tools, args.names, emulator, consoles)
        # A prefix of the build's own, made by the suite's set-up or on first use.
        env = wine.environment(env, os.path.join(os.path.dirname(args.tools), "wine-prefix"))
        wine.keep_server(emulator, env)
    elif args.platform == "wasm":
        node = shutil.which(args.emulator or "node")
        if not node:
            raise SystemExit(f"no node for the WebAssembly tools: {args.emulator or 'node'} not found")
        make_wasm_wrappers(helpers, args.tools, args.names, node)
    os.makedirs(helpers, exist_ok=True)
    with open(os.path.join(helpers, "lf-text"), "w", encoding="utf-8") as f:
        f.write(LF_TEXT.replace("WINDOWS", str(windows), 1))
    os.chmod(os.path.join(helpers, "lf-text"), 0o755)
    env["PATH"] = helpers + os.pathsep + env["PATH"]

    in_dir = os.path.join(args.case_dir, "in")
    if os.path.isdir(in_dir):
        shutil.copytree(in_dir, work, dirs_exist_ok=True, symlinks=True)
    for item in case["copy"]:
        source = os.path.join(args.repo, item[0])
        shutil.copyfile(source, os.path.join(work, item[1] if len(item) > 1 else os.path.basename(source)))
    for line in case["setup"]:
        subprocess.run(["bash", "-c", line], cwd=work, env=env, check=True)
    return env, consoles


def run(case, work, env):
    """Each run line in order: the console bytes of each, and its status."""
    outs = []
    statuses = []
    for line, _ in case["run"]:
        result = subprocess.run(["bash", "-c", line], cwd=work, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, timeout=300)
        outs.append(result.stdout)
        statuses.append(result.returncode)
    return outs, statuses


def written(before, after):
    """The files that the runs created or changed."""
    return {rel for rel, entry in after.items()
            if entry[0] == "file" and (rel not in before or before[rel][1] != entry[1])}


def windows_line_ends(before, after, consoles, outs):
    """A Windows build's files and console bytes with "\r\n" turned into
    "\n" (`after` is changed in place), and a failure for each that ends a
    line without "\r"."""
    failures = []
    for rel in sorted(written(before, after)):
        text, at = windows_text(after[rel][1])
        after[rel] = ("file", text, after[rel][2])
        if at is not None:
            failures.append(f"{rel} has a line end without \\r at byte {at}")
    for name in sorted(os.listdir(consoles)):
        with open(os.path.join(consoles, name), "rb") as f:
            at = windows_text(f.read())[1]
        if at is not None:
            failures.append(f"a console output of {name.split('.')[0]} has a line end without \\r at byte {at}")
    return failures, [out.replace(b"\r\n", b"\n") for out in outs]


def expected_stdout(case_dir, number):
    """The console bytes that the run line `number` (from 1) must print."""
    path = os.path.join(case_dir, "stdout", str(number))
    if not os.path.exists(path):
        return b""
    with open(path, "rb") as f:
        return f.read()


def update(case_dir, before, after, outs):
    """What the tools did, written as the case's expected data."""
    stdout_dir = os.path.join(case_dir, "stdout")
    out_dir = os.path.join(case_dir, "out")
    shutil.rmtree(stdout_dir, ignore_errors=True)
    for number, out in enumerate(outs, 1):
        if out:
            os.makedirs(stdout_dir, exist_ok=True)
            with open(os.path.join(stdout_dir, str(number)), "wb") as f:
                f.write(out)
    shutil.rmtree(out_dir, ignore_errors=True)
    for rel in written(before, after):
        os.makedirs(os.path.dirname(os.path.join(out_dir, rel)), exist_ok=True)
        with open(os.path.join(out_dir, rel), "wb") as f:
            f.write(after[rel][1])


def compare(case, case_dir, before, after, outs, statuses):
    """The statuses, each run line's console bytes and the work folder
    against what the case expects: out/ byte for byte, the other inputs
    untouched, nothing else."""
    failures = []
    for number, ((line, expected), status, out) in enumerate(zip(case["run"], statuses, outs), 1):
        if status != expected:
            failures.append(f"run line {number}: exit status {status}, expected {expected}: {line}")
        wanted = expected_stdout(case_dir, number)
        if out != wanted:
            failures.append(f"run line {number}: console output differs: {line}\n"
                            + difference(f"stdout/{number}", wanted, out))
    stdout_dir = os.path.join(case_dir, "stdout")
    if os.path.isfile(stdout_dir):
        failures.append("stdout is one file for all run lines: keep it per run line, as stdout/N")
    if os.path.isdir(stdout_dir):
        for name in sorted(os.listdir(stdout_dir)):
            if not name.isdigit() or not 1 <= int(name) <= len(case["run"]):
                failures.append(f"stdout/{name} belongs to no run line")
    out_dir = os.path.join(case_dir, "out")
    expected_out = {rel: entry[1] for rel, entry in snapshot(out_dir).items()} if os.path.isdir(out_dir) else {}
    for rel, entry in sorted(after.items()):
        if rel in expected_out:
            if entry[0] != "file":
                failures.append(f"{rel} is not a regular file")
            elif entry[1] != expected_out[rel]:
                failures.append(f"{rel} differs from out/{rel}:\n" + difference(rel, expected_out[rel], entry[1]))
        elif rel in before:
            if entry != before[rel]:
                failures.append(f"input {rel} changed")
        else:
            failures.append(f"unexpected file {rel}")
    for rel in sorted(set(expected_out) - set(after)):
        failures.append(f"expected file {rel} was not written")
    for rel in sorted(set(before) - set(after) - set(expected_out)):
        failures.append(f"input {rel} was removed")
    return failures


def validate(case, args, work, before, after):
    """Every model file of the work folder in a real reader (and skinwrap's
    outputs kept in structure): the failures, and the checks skipped for a
    missing client."""
    failures = []
    skipped = []
    skinwrap_case = os.path.basename(os.path.dirname(args.case_dir)) == "skinwrap"
    changed = written(before, after)
    tovrmlx3d = shutil.which("tovrmlx3d")
    offcheck = args.offcheck if shutil.which("meshlabserver") and shutil.which("xvfb-run") else ""
    for rel, entry in sorted(after.items()):
        if entry[0] != "file" or os.path.basename(rel) in case["not-vrml"] | case["not-off"]:
            continue
        path = os.path.join(work, rel)
        if rel.endswith(".wrl") and skinwrap_case and rel in changed:
            failures += [f"{rel}: {m}" for m in check_skinwrap_structure(entry[1])]
        if rel.endswith(".wrl"):
            if not tovrmlx3d:
                skipped.append(f"{rel}: tovrmlx3d (Debian package view3dscene) is missing")
            else:
                failures += [f"{rel} is not valid VRML: {m}" for m in check_vrml(path, tovrmlx3d)]
        elif rel.endswith(".off"):
            if not offcheck:
                skipped.append(f"{rel}: the OFF reader meshlabserver (Debian packages meshlab, xvfb) is missing")
            else:
                failures += check_off(path, offcheck)
    return failures, skipped


def main():
    args = parse_arguments()
    case = parse_case(os.path.join(args.case_dir, "case"))
    name = os.path.relpath(args.case_dir, args.repo)
    if args.platform not in case["platforms"]:
        print(f"case {name}: cannot exist on {args.platform}")
        return SKIP
    work = tempfile.mkdtemp(prefix="golden-")
    aside = tempfile.mkdtemp(prefix="golden-aside-")
    try:
        env, consoles = prepare(case, args, work, aside)
        for line in case["needs"]:
            result = subprocess.run(["bash", "-c", line], cwd=work, env=env, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            if result.returncode != 0:
                print(f"case {name}: skipped: {result.stdout.decode(errors='replace').strip() or line}")
                return SKIP
        before = snapshot(work)
        outs, statuses = run(case, work, env)
        after = snapshot(work)
        failures = []
        if consoles:
            failures, outs = windows_line_ends(before, after, consoles, outs)

        if args.update:
            if failures:
                print("FAILED:\n" + "\n".join(failures))
                return 1
            update(args.case_dir, before, after, outs)
            print(f"updated {args.case_dir}: statuses {statuses}")
            return 0

        failures += compare(case, args.case_dir, before, after, outs, statuses)
        invalid, skipped = validate(case, args, work, before, after)
        failures += invalid
        print(f"case {name}: {case['note']}")
        if failures:
            print("FAILED:\n" + "\n".join(failures))
            return 1
        if skipped:
            print("skipped:\n" + "\n".join(skipped))
            return SKIP
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(aside, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
