#!/usr/bin/env python3
"""Runs one golden case: a folder holding a `case` file and its data.

The `case` file has one key per line:
  note: what fault the case guards against (required)
  copy: PATH [NAME]   a file of the repository copied into the work folder
  setup: SHELL        run before the inputs are recorded (links, folders, FIFOs)
  run: SHELL          a command line, run by bash in the work folder with the
                      tools first on PATH; several run lines run in order
                      (`lf-text FILE` prints a file that a tool wrote with its
                      line ends as the Linux build writes them, for a run line
                      that compares it with bytes of its own)
  status: N [N ...]   the exit status of each run line, in order
  not-vrml: NAME ...  files that are meant not to be valid VRML
  not-off: NAME ...   files named .off that are meant not to be OFF files
  platforms: NAME ... where the case can exist (linux, windows, wasm; default
                      all)
  builds: plain       registered only in a build without the sanitizers
Beside it: in/ (input files), out/ (every file the runs create or change,
byte for byte), stdout (the console bytes of all runs; absent means none).

Afterwards the work folder must hold exactly the inputs and out/, every input
not in out/ must be unchanged (bytes and modification time), every .wrl file
must parse in a real VRML 97 parser and every .off file in a real OFF reader.

A Windows build (a tools folder of .exe files, or --platform windows) runs
each tool under an emulator (wine64) through a wrapper of the tool's name.
Its files and console bytes must end every line in "\r\n"; with those
turned into "\n" they must equal the expected data, which stays as the
Linux build writes it.

A WebAssembly build (a tools folder of .wasm files, or --platform wasm) runs
each tool under node through a wrapper of the tool's name (wasm_run.mjs),
which hands the work folder's files to runTool, as a page does, and writes
back the files the run created or changed.
Exit 0 passed, 1 failed, 77 skipped (a needed client is missing).
"""

import argparse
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
TOOLS = ("meshport", "huecarry", "skinwrap", "facetblend", "apexgauge")


def parse_case(path):
    case = {"note": None, "copy": [], "setup": [], "run": [], "status": [], "not-vrml": set(), "not-off": set(),
            "platforms": set(), "builds": None}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            key, sep, value = line.partition(":")
            value = value.strip()
            if not sep or key not in case:
                raise SystemExit(f"{path}:{number}: unknown line {line!r}")
            if key == "note":
                case["note"] = value
            elif key == "copy":
                case["copy"].append(shlex.split(value))
            elif key == "status":
                case["status"].extend(int(v) for v in value.split())
            elif key in ("not-vrml", "not-off"):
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
    if len(case["status"]) != len(case["run"]):
        raise SystemExit(f"{path}: one status per run line")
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


def make_wasm_wrappers(folder, tools, node):
    """A script of each tool's name that runs the tool's WebAssembly build
    under node on the files of the folder it is called in."""
    os.makedirs(folder)
    runner = os.path.join(os.path.dirname(os.path.abspath(__file__)), "wasm_run.mjs")
    for tool in TOOLS:
        if not os.path.exists(os.path.join(tools, tool + ".wasm")):
            continue
        script = os.path.join(folder, tool)
        with open(script, "w", encoding="utf-8") as f:
            f.write("#!/bin/sh\n"
                    f"exec {shlex.quote(node)} {shlex.quote(runner)} {shlex.quote(tools)} {tool} \"$@\"\n")
        os.chmod(script, 0o755)


def make_wrappers(folder, tools, emulator, consoles):
    """A script of each tool's name that runs TOOL.exe under the emulator and
    keeps the console bytes of every run in a file of `consoles`, whatever
    the run line does with them."""
    os.makedirs(folder)
    for tool in TOOLS:
        exe = os.path.join(tools, tool + ".exe")
        if not os.path.exists(exe):
            continue
        script = os.path.join(folder, tool)
        # Wine itself fails now and then under the load of a parallel suite:
        # it gives up a start before the program has run (status 1, not a
        # byte written), or its loader trips over an assertion of the host's
        # ld.so as the process ends. The tools never end with 1 nor print
        # that. Such a run is made again, twice at most, and said on
        # standard error.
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


def main():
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

    case_dir = os.path.abspath(args.case_dir)
    case = parse_case(os.path.join(case_dir, "case"))
    tools = os.path.abspath(args.tools)
    platform = args.platform or next((name for name, suffix in (("windows", ".exe"), ("wasm", ".wasm"))
                                      if any(os.path.exists(os.path.join(tools, t + suffix)) for t in TOOLS)),
                                     "linux")
    windows = platform == "windows"
    if platform not in case["platforms"]:
        print(f"case {os.path.relpath(case_dir, args.repo)}: cannot exist on {platform}")
        return SKIP
    work = tempfile.mkdtemp(prefix="golden-")
    aside = tempfile.mkdtemp(prefix="golden-aside-")
    try:
        env = dict(os.environ, LC_ALL="C", PATH=tools + os.pathsep + os.environ.get("PATH", ""))
        # The preloaded library of exact moments (tests/faults.cpp), built beside the tools.
        env["FAULTS"] = os.path.join(os.path.abspath(args.tools), "libfaults.so")
        # A sanitized tool would refuse to start with it preloaded ahead of its runtime.
        env["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
        consoles = os.path.join(aside, "consoles")
        helpers = os.path.join(aside, "bin")
        if windows:
            emulator = wine.find_emulator(args.emulator)
            if not emulator:
                raise SystemExit(f"no emulator for the Windows tools: {args.emulator or 'wine64'} not found")
            os.makedirs(consoles)
            make_wrappers(helpers, tools, emulator, consoles)
            # A prefix of the build's own, made by the suite's set-up or on first use.
            env = wine.environment(env, os.path.join(os.path.dirname(tools), "wine-prefix"))
            wine.keep_server(emulator, env)
        elif platform == "wasm":
            node = shutil.which(args.emulator or "node")
            if not node:
                raise SystemExit(f"no node for the WebAssembly tools: {args.emulator or 'node'} not found")
            make_wasm_wrappers(helpers, tools, node)
        os.makedirs(helpers, exist_ok=True)
        with open(os.path.join(helpers, "lf-text"), "w", encoding="utf-8") as f:
            f.write(LF_TEXT.replace("WINDOWS", str(windows), 1))
        os.chmod(os.path.join(helpers, "lf-text"), 0o755)
        env["PATH"] = helpers + os.pathsep + env["PATH"]
        in_dir = os.path.join(case_dir, "in")
        if os.path.isdir(in_dir):
            shutil.copytree(in_dir, work, dirs_exist_ok=True, symlinks=True)
        for item in case["copy"]:
            source = os.path.join(args.repo, item[0])
            shutil.copyfile(source, os.path.join(work, item[1] if len(item) > 1 else os.path.basename(source)))
        for line in case["setup"]:
            subprocess.run(["bash", "-c", line], cwd=work, env=env, check=True)
        before = snapshot(work)

        out = b""
        statuses = []
        for line in case["run"]:
            result = subprocess.run(["bash", "-c", line], cwd=work, env=env, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.PIPE, timeout=300)
            out += result.stdout
            statuses.append(result.returncode)
        after = snapshot(work)

        expected_out = {}
        out_dir = os.path.join(case_dir, "out")
        if os.path.isdir(out_dir):
            for rel, entry in snapshot(out_dir).items():
                expected_out[rel] = entry[1]
        stdout_path = os.path.join(case_dir, "stdout")

        failures = []
        if windows:
            written = {rel for rel, entry in after.items()
                       if entry[0] == "file" and (rel not in before or before[rel][1] != entry[1])}
            for rel in sorted(written):
                text, at = windows_text(after[rel][1])
                after[rel] = ("file", text, after[rel][2])
                if at is not None:
                    failures.append(f"{rel} has a line end without \\r at byte {at}")
            for name in sorted(os.listdir(consoles)):
                with open(os.path.join(consoles, name), "rb") as f:
                    at = windows_text(f.read())[1]
                if at is not None:
                    failures.append(f"a console output of {name.split('.')[0]} has a line end without \\r at byte {at}")
            out = out.replace(b"\r\n", b"\n")

        if args.update and failures:
            print("FAILED:\n" + "\n".join(failures))
            return 1
        if args.update:
            with open(stdout_path, "wb") as f:
                f.write(out)
            if not out:
                os.remove(stdout_path)
            shutil.rmtree(out_dir, ignore_errors=True)
            for rel, entry in after.items():
                if entry[0] == "file" and (rel not in before or before[rel][1] != entry[1]):
                    os.makedirs(os.path.dirname(os.path.join(out_dir, rel)), exist_ok=True)
                    with open(os.path.join(out_dir, rel), "wb") as f:
                        f.write(entry[1])
            print(f"updated {case_dir}: statuses {statuses}")
            return 0

        if statuses != case["status"]:
            failures.append(f"exit statuses {statuses}, expected {case['status']}")
        expected_stdout = open(stdout_path, "rb").read() if os.path.exists(stdout_path) else b""
        if out != expected_stdout:
            failures.append(f"console output differs:\n--- expected\n{expected_stdout!r}\n--- got\n{out!r}")
        for rel, entry in sorted(after.items()):
            if rel in expected_out:
                if entry[0] != "file":
                    failures.append(f"{rel} is not a regular file")
                elif entry[1] != expected_out[rel]:
                    failures.append(f"{rel} differs from out/{rel}:\n--- expected\n{expected_out[rel][:2000]!r}\n--- got\n{entry[1][:2000]!r}")
            elif rel in before:
                if entry != before[rel]:
                    failures.append(f"input {rel} changed")
            else:
                failures.append(f"unexpected file {rel}")
        for rel in sorted(set(expected_out) - set(after)):
            failures.append(f"expected file {rel} was not written")
        for rel in sorted(set(before) - set(after) - set(expected_out)):
            failures.append(f"input {rel} was removed")

        skipped = []
        tovrmlx3d = shutil.which("tovrmlx3d")
        offcheck = args.offcheck if shutil.which("meshlabserver") and shutil.which("xvfb-run") else ""
        for rel, entry in sorted(after.items()):
            if entry[0] != "file" or os.path.basename(rel) in case["not-vrml"] | case["not-off"]:
                continue
            path = os.path.join(work, rel)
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

        print(f"case {os.path.relpath(case_dir, args.repo)}: {case['note']}")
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
