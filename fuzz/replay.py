#!/usr/bin/env python3
"""Replays a tool's committed fuzz corpus under the campaigns' command lines.

    replay.py TOOL --tool PATH [--repo REPO] [--corpus DIR] [--timeout SECONDS]
              [--platform windows [--emulator wine64]]

Every file in corpus/TOOL/input is run under each fixed shape of TOOL in
shapes.txt (@@ the file, {work} a fresh temporary folder, {repo} the
repository). Every file in corpus/TOOL/argv is a command-line case, read as
argv-driver.cpp reads it: the first line is the argument list, the rest the
input file(s), and the tool runs in a fresh temporary folder.

A run fails when it does not end by itself within the timeout, when its exit
status is anything but 0 or 255 (a signal, a sanitizer's exit), or when its
standard error holds a sanitizer report. The order is fixed (sorted names).
A Windows build's tool runs under the emulator, where no sanitizer reports:
there a crash shows as an exit status other than 0 and 255.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests"))
import wine  # noqa: E402  (a Windows build's tools run as in the golden cases)
MAX_ARGUMENTS = 64
REPORTS = (b"ERROR: AddressSanitizer", b"ERROR: LeakSanitizer", b"runtime error:")


def read_shapes(tool):
    fixed = []
    with open(os.path.join(HERE, "shapes.txt"), encoding="utf-8") as shapes:
        for line in shapes:
            words = line.split()
            if not words or words[0].startswith("#") or words[0] != tool:
                continue
            if len(words) > 1 and words[1] != "argv":
                fixed.append(words[1:])
    return fixed


def parse_case(data):
    """The argument list and the input parts, as argv-driver.cpp forms them."""
    end = data.find(b"\n")
    line = data if end < 0 else data[:end]
    rest = b"" if end < 0 else data[end + 1:]
    arguments = [word for word in re.split(rb"[ \t\r]+", line) if word][:MAX_ARGUMENTS]
    arguments = [word.replace(b"/", b"_").split(b"\0")[0] for word in arguments]
    second = None
    if rest.startswith(b"%%"):
        after = rest.find(b"\n")
        first, second = b"", (b"" if after < 0 else rest[after + 1:])
    else:
        first = rest
        mark = rest.find(b"\n%%")
        if mark >= 0:
            first = rest[:mark + 1]
            after = rest.find(b"\n", mark + 1)
            second = b"" if after < 0 else rest[after + 1:]
    return arguments, first, second


def run(command, cwd, timeout, label, failures, env=None):
    # Under Wine (env given) a run that Wine itself failed is made again,
    # twice at most: see wine.START_FAILED.
    for attempt in range(3 if env is not None else 1):
        try:
            done = subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=timeout, check=False, env=env)
        except subprocess.TimeoutExpired:
            failures.append(f"{label}: no end within {timeout} s")
            return
        gave_up = done.returncode == wine.START_FAILED and not done.stdout
        if env is None or not (gave_up or wine.LOADER_FAILED.encode() in done.stderr):
            break
        print(f"{label}: Wine failed on its own (status {done.returncode}); run again", file=sys.stderr)
    report = next((r for r in REPORTS if r in done.stderr), None)
    if done.returncode not in (0, 255) or report:
        why = f"exit status {done.returncode}" + (f", {report.decode()}" if report else "")
        failures.append(f"{label}: {why}\n{done.stderr.decode(errors='replace')[-4000:]}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("name", help="the tool's name in shapes.txt")
    parser.add_argument("--tool", required=True, help="the built tool")
    parser.add_argument("--repo", default=os.path.dirname(HERE))
    parser.add_argument("--corpus", help="default: corpus/NAME beside this script")
    parser.add_argument("--timeout", type=float, default=10.0, help="seconds per run")
    parser.add_argument("--platform", choices=("linux", "windows"), default="linux",
                        help="what the tool was built for")
    parser.add_argument("--emulator", help="the program that runs a Windows tool here (default: wine64)")
    options = parser.parse_args()

    tool = [os.path.abspath(options.tool)]
    env = None
    if options.platform == "windows":
        emulator = wine.find_emulator(options.emulator)
        if not emulator:
            print(f"replay {options.name}: no emulator {options.emulator or 'wine64'}", file=sys.stderr)
            return 1
        tool.insert(0, emulator)
        env = wine.environment(dict(os.environ, LC_ALL=wine.LOCALE),
                               os.path.join(os.path.dirname(os.path.dirname(tool[1])), "wine-prefix"))
        wine.keep_server(emulator, env)
    repo = os.path.abspath(options.repo)
    corpus = options.corpus or os.path.join(HERE, "corpus", options.name)
    fixed = read_shapes(options.name)

    def listing(folder):
        path = os.path.join(corpus, folder)
        return sorted(os.path.join(path, n) for n in os.listdir(path)) if os.path.isdir(path) else []

    inputs, cases = listing("input"), listing("argv")
    if not fixed or not (inputs or cases):
        print(f"replay {options.name}: no shapes or no corpus in {corpus}", file=sys.stderr)
        return 1

    failures, runs = [], 0
    for path in inputs:
        for shape in fixed:
            with tempfile.TemporaryDirectory(prefix="replay-") as work:
                copy = os.path.join(work, "case.in")
                shutil.copyfile(path, copy)
                arguments = [copy if word == "@@" else word.replace("{work}", work).replace("{repo}", repo)
                             for word in shape]
                label = f"{os.path.relpath(path, corpus)} under: {' '.join(shape)}"
                run(tool + arguments, work, options.timeout, label, failures, env)
                runs += 1
    for path in cases:
        with open(path, "rb") as case:
            arguments, first, second = parse_case(case.read())
        with tempfile.TemporaryDirectory(prefix="replay-") as work:
            with open(os.path.join(work, "in.wrl"), "wb") as part:
                part.write(first)
            if second is not None:
                with open(os.path.join(work, "in2.wrl"), "wb") as part:
                    part.write(second)
            label = f"{os.path.relpath(path, corpus)} as: {b' '.join(arguments).decode(errors='replace')}"
            run(tool + arguments, work, options.timeout, label, failures, env)
            runs += 1

    for failure in failures:
        print("FAILED", failure)
    print(f"replay {options.name}: {runs} runs, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
