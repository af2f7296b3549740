#!/usr/bin/env python3
"""Runs two builds of the copy tools on the same models and compares them.

    bench/copy_differential.py OLD_BIN NEW_BIN [--models N] [--seed S] [--data DIR]

OLD_BIN and NEW_BIN hold skinwrap, facetblend and huecarry. Each model is
copied into a folder of its own for each build, every command runs there,
and the console bytes, the exit status and every file the run leaves must be
the same for both builds. The models: the repository's examples and golden
inputs; random models of N (default 300) made from them by a fixed seed
(lines of markers inserted, lines dropped, repeated and joined, lines past
49999 characters, "\\r\\n" line ends, no final line end); and, with --data,
the models bench/generate.py wrote there (limit.wrl and the long-* files).
Prints each difference and a closing count; exits 1 on any difference.
"""

import argparse
import random
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent

# Every marker that one of the tools tests, with the lines around them that
# their block operations look for.
MARKER_LINES = [
    b"\t\t\ttransp = 0;\n", b"# Ombrel export\n", b"Transform { children [ DEF myPoints Coordinate {\n",
    b"DEF SOLID Shape {\n", b"  geometry DEF SOLID IndexedFaceSet {\n", b"DEF FRAME Group {\n",
    b"  material DEF MATER Material {\n", b"    material Material { diffuseColor 1 0 0 }\n",
    b"  appearance Appearance { material Material {\n", b"DEF Balls1 Shape {\n", b"DEF Cyl0 Transform {\n",
    b"# Dummy sphere\n", b"      transparency 0.5\n", b"  appearance Appearance {\n",
    b"  color DEF Pal Color {\n", b"  color Color { color [ 1 0 0 ] }\n", b"    color [\n", b"  colorIndex [\n",
    b"  colorIndex [ 0, 1, 2, -1 ]\n", b"  color USE Pal\n", b"  USE Pal USE Other\n", b"DEF Other Color {\n",
    b"}\n", b"  }\n", b"] }\n", b"{\n", b"  geometry IndexedFaceSet {\n", b"  creaseAngle 1.5\n",
    b"  coordIndex [\n", b"    0, 1, 2, -1,\n", b"    1 0 0,\n", b"  point [\n", b"    0.5 0.5 0.5,\n",
    b"# Tessary\n", b"Shape { appearance Appearance { material DEF MATER Material { } } }\n",
]

# Option sets for skinwrap: built-in materials, images, transparencies, scale.
SKINWRAP_RUNS = [
    ["-f", "Gold"], ["-f", "pebbles.jpg"], ["-c", "Chrome", "-v", "Ruby"], ["-c", "rope.png", "-v", "ball.png"],
    ["-f", "Glass03", "-c", "Glass19", "-v", "Glass19"], ["-f", "img.jpg", "-c", "Chrome", "-s", "3"],
    ["-v", "Glass19"], ["-f", "Gold", "-c", "rope.png", "-v", "Ruby"],
]
FACETBLEND_RUNS = [[], ["-2.5"]]


def seed_models():
    models = sorted((REPO / "examples").glob("*.wrl"))
    models += sorted(p for p in (REPO / "tests" / "cases").glob("*/*/in/*.wrl") if p.is_file() and not p.is_symlink())
    return [(p.name, p.read_bytes()) for p in models]


def mutate(rng, seeds):
    name, text = rng.choice(seeds)
    lines = text.splitlines(keepends=True)
    for _ in range(rng.randint(1, 30)):
        what = rng.random()
        at = rng.randint(0, len(lines))
        if what < 0.45:
            lines.insert(at, rng.choice(MARKER_LINES))
        elif what < 0.6 and lines:
            del lines[min(at, len(lines) - 1)]
        elif what < 0.75 and lines:
            start = min(at, len(lines) - 1)
            lines[start:start] = lines[start:start + rng.randint(1, 40)]
        elif what < 0.85 and at + 1 < len(lines):
            lines[at] = lines[at].rstrip(b"\n") + b" " + lines[at + 1]
            del lines[at + 1]
        elif what < 0.95:
            # Past the line buffer, with a marker near or across the cut.
            body = bytearray(rng.choice([b"1, 2, 3, ", b"0.5 0.5 ", b"ab "]) * rng.randint(16000, 30000))
            marker = rng.choice(MARKER_LINES).rstrip(b"\n")
            cut = rng.choice([49999 - len(marker) // 2, 49990, rng.randint(0, len(body))])
            body[cut:cut] = marker
            lines.insert(at, bytes(body) + b"\n")
        else:
            lines.insert(at, rng.choice(MARKER_LINES).rstrip(b"\n") + b" " + rng.choice(MARKER_LINES))
    out = b"".join(lines)
    if rng.random() < 0.2:
        out = out.replace(b"\n", b"\r\n")
    if rng.random() < 0.3:
        out = out.rstrip(b"\r\n")
    return f"random-{name}", out


def run_in(folder, bin_dir, argv):
    command = [str(Path(bin_dir).resolve() / argv[0])] + argv[1:]
    done = subprocess.run(command, cwd=folder, stdin=subprocess.DEVNULL, capture_output=True, timeout=600)
    files = {p.name: p.read_bytes() for p in sorted(Path(folder).iterdir()) if p.is_file()}
    return done.returncode, done.stdout, done.stderr, files


def compare(work, old, new, inputs, argv):
    results = []
    for side, bin_dir in (("old", old), ("new", new)):
        folder = Path(work) / side
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir()
        for name, data in inputs.items():
            (folder / name).write_bytes(data)
        results.append(run_in(folder, bin_dir, argv))
    return results[0] == results[1], results


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--models", type=int, default=300)
    parser.add_argument("--seed", type=int, default=26)
    parser.add_argument("--data", help="the folder bench/generate.py wrote")
    args = parser.parse_args()

    rng = random.Random(args.seed)
    seeds = seed_models()
    models = list(seeds)
    models += [mutate(rng, seeds) for _ in range(args.models)]
    big = []
    if args.data:
        big = [(n, (Path(args.data) / n).read_bytes()) for n in ("limit.wrl", "long-base.wrl", "long-face.wrl",
                                                                 "long-colours.wrl")]

    runs = differ = succeeded = 0
    with tempfile.TemporaryDirectory(prefix="differential-") as work:
        for index, (name, text) in enumerate(models + big):
            model = "model.wrl"
            commands = [["skinwrap"] + options + [model, "out.wrl"] for options in SKINWRAP_RUNS]
            commands += [["facetblend"] + options + [model, "out.wrl"] for options in FACETBLEND_RUNS]
            # huecarry from the model onto itself, and from another model.
            other = models[(index * 7 + 3) % len(models)][1]
            commands += [["huecarry", "source.wrl", model, "out.wrl"]]
            for argv in commands:
                inputs = {model: text, "source.wrl": text if argv[0] != "huecarry" or index % 2 else other}
                same, results = compare(work, args.old, args.new, inputs, argv)
                runs += 1
                succeeded += results[1][0] == 0
                if not same:
                    differ += 1
                    print(f"DIFFERENT: {name} ({index}): {' '.join(argv)}")
                    for side, result in zip(("old", "new"), results):
                        print(f"  {side}: exit {result[0]}, stdout {result[1][:200]!r}, files {sorted(result[3])}")
    print(f"{len(models) + len(big)} models, {runs} runs ({succeeded} of them ending with 0): "
          f"{runs - differ} identical, {differ} different")
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
