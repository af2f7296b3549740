#!/usr/bin/env python3
"""Runs two huecarry binaries on the same pairs of models and compares them.

  huecarry_differential.py OLD NEW [--models N] [--seed S] [--bench DIR]

Each pair of source and destination is run by both binaries in folders of
their own, with the same names; the exit status, the console bytes and every
file left in the folder must be equal. The pairs:

  - random models of the modellers' layout (colour tables of 1 to 2000
    colours, faces of 0 to 12 vertices, a wire frame above or below the
    colour table or none, line sets, Ombrel headers), each changed at random:
    lines past 49999 characters (markers inside them too), a missing final
    line end, CRLF or doubled carriage returns, markers moved, copied or
    dropped, the file cut short;
  - the examples and the golden cases' inputs, each against the others;
  - with --bench DIR, the inputs bench/generate.py wrote there (limit.wrl and
    stream.wrl with their sources, and the long-line models).

Prints one line per difference and a closing "N passed, N failed" line;
exits 1 on any difference. Uses the Python standard library and a fixed
seed, so two runs try the same pairs.
"""

import argparse
import glob
import os
import random
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

MARKERS = ["DEF FRAME", "color [", "]", "coordIndex [", "colorIndex [", "IndexedLineSet", "IndexedFaceSet {", "}"]
LONG = 60000  # past the 49999 characters a line once held


def colour(rng):
    return "%.3f %.3f %.3f" % (rng.random(), rng.random(), rng.random())


def values_line(rng, indices, colours, final_separator=True):
    text = "\t\t\t\t" + ", ".join(str(i) for i in indices)
    if final_separator and indices:
        text += ","
    return text + "\n"


def model(rng, faces, colours):
    """One model in the modellers' layout, as a list of lines."""
    frame = rng.choice(["none", "none", "above", "below"])
    lines = ["#VRML V2.0 utf8\n", "# Exported by %s\n" % rng.choice(["Tessary", "Ombrel"])]
    if frame == "above":
        lines.append("DEF FRAME Transform { children [\n")
    lines.append("Shape { geometry IndexedFaceSet {\n")
    lines.append("  color Color { color [" + (" " + colour(rng) if rng.random() < 0.1 else "") + "\n")
    per_line = rng.choice([1, 1, 3, 50])
    k = 0
    while k < colours:
        n = min(per_line, colours - k)
        lines.append("    " + ", ".join(colour(rng) for _ in range(n)) + ",\n")
        k += n
    lines.append("  ]\n")
    lines.append("  }\n")
    if frame == "below":
        lines.append("# DEF FRAME below the table\n")
    sizes = [rng.choice([3, 3, 4, 4, 5, 6, 0, 12]) for _ in range(faces)]
    if frame != "none":
        lines.append("  coordIndex [ 0, 1, -1, ]\n")
        lines.append("  colorIndex [\n")
        lines.append(values_line(rng, [rng.randrange(colours) for s in sizes for _ in range(s)], colours))
        lines.append("  ]\n")
    if rng.random() < 0.3:
        lines.append("Shape { geometry IndexedLineSet {\n")
        lines.append("  coordIndex [ 0, 1, -1, 1, 2, -1, ]\n")
        lines.append("} }\n")
    lines.append("DEF SOLID Shape { geometry IndexedFaceSet {\n")
    lines.append("  coordIndex [\n")
    for s in sizes:
        if s == 0:
            lines.append("\n")
        else:
            face = ", ".join(str(rng.randrange(100)) for _ in range(s)) + ", -1"
            lines.append("\t\t\t" + face + ("," if rng.random() < 0.95 else "") + "\n")
    lines.append("  ]\n")
    lines.append("  colorIndex [\n")
    lines.append(values_line(rng, [rng.randrange(colours) for _ in sizes], colours, rng.random() < 0.9))
    lines.append("  ]\n")
    lines.append("  coord Coordinate { point [\n")
    for _ in range(rng.randrange(1, 20)):
        lines.append("    %s,\n" % colour(rng))
    lines.append("  ] }\n")
    lines.append("} }\n")
    if frame == "above":
        lines.append("] }\n")
    return lines


def mutate(rng, lines):
    """Changes a model at random, as a file that strays from the layout."""
    lines = list(lines)
    for _ in range(rng.choice([0, 0, 1, 2, 4])):
        kind = rng.randrange(7)
        at = rng.randrange(len(lines) + 1)
        if kind == 0:  # a long line, a marker in it or not
            inside = rng.choice([""] + MARKERS)
            cut = rng.randrange(LONG)
            lines.insert(at, "#" + "x" * cut + inside + "y" * (LONG - cut) + "\n")
        elif kind == 1:  # a marker line put somewhere else
            lines.insert(at, "# " + rng.choice(MARKERS) + "\n")
        elif kind == 2 and lines:
            del lines[rng.randrange(len(lines))]
        elif kind == 3 and lines:
            lines.insert(at, lines[rng.randrange(len(lines))])
        elif kind == 4:  # a long values line
            lines.insert(at, "\t" + "1, " * (LONG // 3) + "\n")
        elif kind == 5 and lines:  # the file cut short
            lines = lines[: rng.randrange(len(lines)) + 1]
        elif kind == 6:
            lines.insert(at, "")
    text = "".join(lines)
    ending = rng.randrange(8)
    if ending == 0:
        text = text.replace("\n", "\r\n")
    elif ending == 1:
        text = text.replace("\n", "\r\r\n", 3)
    if rng.random() < 0.2:
        text = text.rstrip("\n")
    return text.encode()


def random_pairs(rng, count):
    for n in range(count):
        faces = rng.choice([0, 1, 2, 6, 7, 30, 200])
        source = model(rng, faces, rng.choice([1, 3, 12, 100, 2000]))
        destination = model(rng, faces if rng.random() < 0.85 else faces + 1, rng.choice([1, 5, 40]))
        yield "random-%d" % n, mutate(rng, source), mutate(rng, destination)


def file_pairs():
    names = sorted(set(glob.glob(os.path.join(ROOT, "examples", "*.wrl"))
                       + glob.glob(os.path.join(ROOT, "tests", "cases", "huecarry", "*", "in", "*"))
                       + glob.glob(os.path.join(ROOT, "fuzz", "corpus", "huecarry", "input", "*"))))
    names = [n for n in names if os.path.isfile(n) and os.path.getsize(n) < 1 << 20]
    data = {n: open(n, "rb").read() for n in names}
    for source in names:
        for destination in names:
            yield ("%s onto %s" % (os.path.relpath(source, ROOT), os.path.relpath(destination, ROOT)),
                   data[source], data[destination])


def run(binary, folder, source, destination):
    os.makedirs(folder)
    for name, data in (("source.wrl", source), ("destination.wrl", destination)):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    done = subprocess.run([binary, "source.wrl", "destination.wrl", "out.wrl"], cwd=folder,
                          capture_output=True, timeout=600)
    files = {}
    for name in sorted(os.listdir(folder)):
        if name not in ("source.wrl", "destination.wrl"):
            with open(os.path.join(folder, name), "rb") as f:
                files[name] = f.read()
    return done.returncode, done.stdout, files


def run_paths(binary, folder, source, destination):
    """The same for inputs too large to copy: the bench's files by their paths."""
    os.makedirs(folder)
    done = subprocess.run([binary, source, destination, os.path.join(folder, "out.wrl")],
                          capture_output=True, timeout=600)
    return done.returncode, done.stdout.replace(folder.encode(), b"FOLDER"), sorted(os.listdir(folder))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--models", type=int, default=2000)
    parser.add_argument("--seed", type=int, default=26)
    parser.add_argument("--bench", help="the folder bench/generate.py wrote")
    args = parser.parse_args()
    rng = random.Random(args.seed)
    passed = failed = 0
    work = tempfile.mkdtemp(prefix="huecarry-differential-")
    statuses = {}
    framed = 0  # successful runs whose frame line was rebuilt
    try:
        pairs = list(random_pairs(rng, args.models)) + list(file_pairs())
        for number, (name, source, destination) in enumerate(pairs):
            old = run(args.old, os.path.join(work, "%d-old" % number), source, destination)
            new = run(args.new, os.path.join(work, "%d-new" % number), source, destination)
            statuses[new[0]] = statuses.get(new[0], 0) + 1
            head = destination.split(b"color [")[0]
            if new[0] == 0 and b"color [" in destination and b"DEF FRAME" in head:
                framed += 1
            if old == new:
                passed += 1
            else:
                failed += 1
                print("differs: %s (status %d against %d)" % (name, old[0], new[0]))
                keep = os.path.join(work, "kept-%d" % number)
                os.makedirs(keep)
                for side, data in (("source.wrl", source), ("destination.wrl", destination)):
                    with open(os.path.join(keep, side), "wb") as f:
                        f.write(data)
                print("  inputs kept in %s" % keep)
            shutil.rmtree(os.path.join(work, "%d-old" % number))
            shutil.rmtree(os.path.join(work, "%d-new" % number))
        if args.bench:
            for source, destination in (("limit.source.wrl", "limit.wrl"), ("stream.source.wrl", "stream.wrl"),
                                        ("long-colours.wrl", "long-base.wrl"), ("long-base.wrl", "long-face.wrl")):
                paths = [os.path.join(args.bench, source), os.path.join(args.bench, destination)]
                old_folder = os.path.join(work, "bench-old")
                new_folder = os.path.join(work, "bench-new")
                old = run_paths(args.old, old_folder, *paths)
                new = run_paths(args.new, new_folder, *paths)
                same = old == new
                if same and "out.wrl" in old[2]:
                    same = subprocess.run(["cmp", "-s", os.path.join(old_folder, "out.wrl"),
                                           os.path.join(new_folder, "out.wrl")]).returncode == 0
                statuses[new[0]] = statuses.get(new[0], 0) + 1
                if same:
                    passed += 1
                else:
                    failed += 1
                    print("differs: %s onto %s" % (source, destination))
                shutil.rmtree(old_folder)
                shutil.rmtree(new_folder)
        if failed == 0:
            shutil.rmtree(work)
    except BaseException:
        print("work folder: %s" % work)
        raise
    print("exit statuses of the new binary: %s" % ", ".join("%d: %d" % kv for kv in sorted(statuses.items())))
    print("successful runs with a frame line rebuilt: %d" % framed)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
