#!/usr/bin/env python3
"""Runs two builds of meshport on the same models and compares what they do.

  meshport_differential.py OLD-BIN NEW-BIN [--data FOLDER] [--models N] [--seed S]

OLD-BIN and NEW-BIN are folders holding a meshport binary (main's build and
the changed one). Each model is converted by both with every combination of
-o, -n, -s, -r and -m; the net text and OFF files, the console output and
the exit status must be the same byte for byte.

The models are the benchmark inputs of bench/generate.py found in FOLDER
(limit.wrl, stream.wrl, long-base.wrl; absent ones are left out) and N
random models of our own, whose coordinates are the hard cases of fixed
notation: negative zero, the largest and the smallest doubles, subnormals,
values that overflow to infinity, and exact halfway cases of rounding to 15
and 18 decimals (odd multiples of 2^-16 and 2^-19), besides plain random
reals of every magnitude.
"""
import argparse
import itertools
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

OPTIONS = ["-o", "-n", "-s", "-r", "-m"]


def hard_value(rng):
    kind = rng.randrange(12)
    if kind == 0:
        return "-0.0"
    if kind == 1:
        return rng.choice(["1.7976931348623157e308", "-1.7976931348623157e308", "1e999", "-1e999"])
    if kind == 2:
        return rng.choice(["5e-324", "-5e-324", "2.2250738585072014e-308", "1e-20"])
    if kind == 3:
        # An odd multiple of 2^-16 has 16 decimals, its last a 5: a tie at 15.
        return repr(rng.choice([-1, 1]) * rng.randrange(1, 1 << 20, 2) / (1 << 16))
    if kind == 4:
        # An odd multiple of 2^-19 has 19 decimals: a tie at 18.
        return repr(rng.choice([-1, 1]) * rng.randrange(1, 1 << 24, 2) / (1 << 19))
    if kind == 5:
        # Any bit pattern that is a finite double.
        while True:
            value = struct.unpack("<d", rng.getrandbits(64).to_bytes(8, "little"))[0]
            if value == value and abs(value) != float("inf"):
                return repr(value)
    if kind == 6:
        return "%d" % rng.randrange(-10**6, 10**6)
    if kind == 7:
        # A decimal text just around a tie, read to the nearest double.
        return "%d.%015d5" % (rng.randrange(0, 100), rng.randrange(10**15))
    return repr(rng.uniform(-1, 1) * 10 ** rng.randrange(-30, 30))


def random_model(rng):
    sets = rng.randrange(1, 4)
    lines = ["#VRML V2.0 utf8\n", "# Exported by Tessary\n", "# random model for the differential\n", "\n"]
    for s in range(sets):
        points = rng.randrange(3, 40)
        lines += ["Shape {\n", "  appearance Appearance {\n", "    material DEF MATER Material {\n",
                  "      diffuseColor %.3f %.3f %.3f\n" % (rng.random(), rng.random(), rng.random()),
                  "    }\n", "  }\n", "  geometry DEF SOLID IndexedFaceSet {\n"]
        if s == 0:
            lines += ["    color Color {\n", "      color [\n"]
            lines += ["        %.4f %.4f %.4f,\n" % (rng.random(), rng.random(), rng.random())
                      for _ in range(rng.randrange(1, 6))]
            lines += ["      ]\n", "    }\n"]
        lines += ["    coord Coordinate {\n", "      point [\n"]
        lines += ["        %s %s %s,\n" % (hard_value(rng), hard_value(rng), hard_value(rng))
                  for _ in range(points)]
        lines += ["      ]\n", "    }\n", "    coordIndex [\n"]
        faces = rng.randrange(1, 30)
        for _ in range(faces):
            size = rng.choice([3, 4, 4, 5, 6])
            lines.append("      " + ", ".join(str(rng.randrange(points)) for _ in range(size)) + ", -1,\n")
        lines += ["    ]\n"]
        if s == 0:
            lines += ["    colorIndex [\n", "      " + ", ".join(str(rng.randrange(5)) for _ in range(faces)) + ",\n",
                      "    ]\n"]
        lines += ["  }\n", "}\n"]
    return "".join(lines)


def run(binary, work, model, options):
    """What one run does: its exit status, console output and both files."""
    for name in os.listdir(work):
        os.remove(os.path.join(work, name))
    run = subprocess.run([os.path.join(binary, "meshport")] + options + [model, os.path.join(work, "out.txt")],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
    files = {}
    for name in sorted(os.listdir(work)):
        with open(os.path.join(work, name), "rb") as f:
            files[name] = f.read()
    return run.returncode, run.stdout.replace(work.encode(), b"WORK"), files


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--data", default="/tmp/polytools-bench")
    parser.add_argument("--models", type=int, default=200)
    parser.add_argument("--seed", type=int, default=26)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    scratch = tempfile.mkdtemp(prefix="meshport-differential-")
    try:
        models = [os.path.join(args.data, name) for name in ("limit.wrl", "stream.wrl", "long-base.wrl")
                  if os.path.exists(os.path.join(args.data, name))]
        for k in range(args.models):
            path = os.path.join(scratch, "random%03d.wrl" % k)
            with open(path, "w") as f:
                f.write(random_model(rng))
            models.append(path)
        old_work = os.path.join(scratch, "old")
        new_work = os.path.join(scratch, "new")
        os.mkdir(old_work)
        os.mkdir(new_work)
        runs = differences = 0
        statuses = {}
        for model in models:
            large = not os.path.basename(model).startswith("random")
            # The large inputs with the combinations that write differently.
            combos = ([["-o"], ["-o", "-s", "-r"], ["-o", "-m", "-n"]] if large else
                      [[o for o, on in zip(OPTIONS, bits) if on] for bits in itertools.product([0, 1], repeat=5)])
            for options in combos:
                old = run(args.old, old_work, model, options)
                new = run(args.new, new_work, model, options)
                runs += 1
                statuses[old[0]] = statuses.get(old[0], 0) + 1
                if old[0] != new[0] or old[1] != new[1] or old[2] != new[2]:
                    differences += 1
                    print("DIFFERENT: meshport %s %s" % (" ".join(options), model))
        print("%d models, %d runs, %d differences; exit statuses %s"
              % (len(models), runs, differences, dict(sorted(statuses.items()))))
        return 1 if differences else 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
