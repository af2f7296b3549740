#!/usr/bin/env python3
"""Writes the benchmark inputs into one folder (default /tmp/polytools-bench).

  limit.wrl          a Tessary model at the converter's limits: 100 face sets
                     of 16666 faces (3 to 78 vertices each), 100 point lists of
                     500 points (50000 in all), a colour table of 16665
                     colours (16666 with the material's colour)
  limit.source.wrl   the same faces with another colour table and other colour
                     indices (the source for huecarry)
  stream.wrl         about 1 GB in the same layout, made of many face sets
  stream.source.wrl  its source for huecarry
  limit.off          an OFF file of 50000 vertices and 16666 faces (3 to 36 sides)
  source.table       the source's colour table lines and its first colour
  source.values      index line, which the sed stand-in for huecarry splices in
  long-base.wrl      a small Tessary model (a cube, one face set)
  long-face.wrl      the same with one face line of 128 MiB before its faces
  long-colours.wrl   the same with a colour index line of 128 MiB in place of
                     its own (a source for huecarry with too many faces)

Everything comes from one fixed seed, so two runs write the same bytes.
"""
import argparse
import math
import os
import random

SEED = 20240601
FACE_SETS = 100
FACES_PER_SET = 16666
POINTS_PER_SET = 500          # 100 x 500 = 50000 points
# The converter holds 16666 colours, and the face pass appends the material's
# diffuseColor to the table, so the table itself holds one less.
COLOURS = 16665
MAX_FACE_VERTICES = 78
OFF_VERTICES = 50000
OFF_FACES = 16666
OFF_MAX_SIDES = 36
RING = 100                    # points per ring in a face set
OFF_RING = 36                 # vertices per ring in the OFF file


def header(kind, sets, faces):
    lines = [
        "#VRML V2.0 utf8\n",
        "# Exported by Tessary\n",
        "# Tessary model: %s, %d face sets, %d faces\n" % (kind, sets, faces),
        "# benchmark input: %d points in %d point lists, %d colours\n"
        % (sets * POINTS_PER_SET, sets, COLOURS),
        "# faces of 3 to %d vertices\n" % MAX_FACE_VERTICES,
        "\n",
    ]
    return "".join(lines)


def colour_table(rng):
    return "".join("        %.4f %.4f %.4f,\n" % (rng.random(), rng.random(), rng.random())
                   for _ in range(COLOURS))


def colour_values(rng):
    # One line for all faces of a set. Indices below 100 keep it under the
    # 49999 characters a line may hold (16666 entries of at most 3 characters).
    return "\t\t" + "".join("%d," % rng.randrange(100) for _ in range(FACES_PER_SET)) + "\n"


def face_lines(rng):
    # The points of a set lie on rings of RING points each; a face takes n
    # consecutive points of one ring, so it is a flat convex polygon that a
    # real mesh reader triangulates without trouble.
    out = []
    rings = POINTS_PER_SET // RING
    for f in range(FACES_PER_SET):
        if f == 0:
            n = MAX_FACE_VERTICES
        elif f == 1:
            n = 3
        elif rng.randrange(64) == 0:
            n = rng.randint(9, MAX_FACE_VERTICES)
        else:
            n = rng.randint(3, 7)
        base = rng.randrange(rings) * RING
        start = rng.randrange(RING)
        ids = [base + (start + k) % RING for k in range(n)]
        out.append("    " + ", ".join(map(str, ids)) + ", -1,\n")
    return "".join(out)


def ring_point(centre, radius, k, count):
    angle = 2.0 * math.pi * k / count
    return centre[0] + radius * math.cos(angle), centre[1] + radius * math.sin(angle), centre[2]


def point_lines(rng, s):
    out = []
    for j in range(POINTS_PER_SET // RING):
        centre = ((s % 10) * 4.0 + rng.uniform(-0.1, 0.1), (s // 10) * 4.0, j * 0.5)
        for k in range(RING):
            out.append("        %.6f %.6f %.6f,\n" % ring_point(centre, 1.0, k, RING))
    return "".join(out)


def face_set(s, points, faces, values, table):
    """One Shape: the first carries the material and the colour table, the
    later ones use them."""
    if table is not None:
        top = ("Shape {\n"
               "  appearance DEF SolidLook Appearance {\n"
               "    material DEF MATER Material {\n"
               "      diffuseColor 0.8 0.8 0.8\n"
               "      specularColor 0.3 0.3 0.3\n"
               "      shininess 0.25\n"
               "      transparency 0\n"
               "    }\n"
               "  }\n"
               "  geometry DEF SOLID IndexedFaceSet {\n"
               "    colorPerVertex FALSE\n"
               "    color DEF Palette Color {\n"
               "      color [\n" + table +
               "      ]\n"
               "    }\n")
    else:
        top = ("Shape {\n"
               "  appearance USE SolidLook\n"
               "  geometry DEF Net%d IndexedFaceSet {\n"
               "    colorPerVertex FALSE\n"
               "    color USE Palette\n" % s)
    return (top +
            "    coord Coordinate {\n"
            "      point [\n" + points +
            "      ]\n"
            "    }\n"
            "    coordIndex [\n" + faces +
            "    ]\n"
            "    colorIndex [\n" + values +
            "    ]\n"
            "  }\n"
            "}\n")


def write_models(folder, stream_bytes):
    rng = random.Random(SEED)
    tables = [colour_table(rng), colour_table(rng)]          # destination, source
    points = [point_lines(rng, s) for s in range(FACE_SETS)]
    faces = [face_lines(rng) for _ in range(FACE_SETS)]
    values = [[colour_values(rng) for _ in range(FACE_SETS)] for _ in range(2)]

    def set_text(which, s, slot):
        return face_set(slot, points[s], faces[s], values[which][s], tables[which] if slot == 0 else None)

    for which, name in ((0, "limit.wrl"), (1, "limit.source.wrl")):
        with open(os.path.join(folder, name), "w", newline="\n") as out:
            out.write(header("limit", FACE_SETS, FACE_SETS * FACES_PER_SET))
            for s in range(FACE_SETS):
                out.write(set_text(which, s, s))

    # The stream files repeat the 100 face sets until about stream_bytes.
    per_round = sum(len(set_text(0, s, s + 1)) for s in range(FACE_SETS))
    sets = max(FACE_SETS, int(round(stream_bytes / per_round * FACE_SETS)))
    for which, name in ((0, "stream.wrl"), (1, "stream.source.wrl")):
        with open(os.path.join(folder, name), "w", newline="\n") as out:
            out.write(header("stream", sets, sets * FACES_PER_SET))
            for slot in range(sets):
                out.write(set_text(which, slot % FACE_SETS, slot))

    # What the sed stand-in for huecarry splices into a destination: the
    # source's colour table lines and its first colour index line.
    with open(os.path.join(folder, "source.table"), "w", newline="\n") as out:
        out.write(tables[1])
    with open(os.path.join(folder, "source.values"), "w", newline="\n") as out:
        out.write(values[1][0])


def write_off(folder):
    # Vertices on rings of OFF_RING (the last ring shorter); a face takes
    # consecutive vertices of one full ring, so it is flat and convex. The
    # triad 0 1 2 is three corners of a regular 36-gon: 170 degrees.
    rng = random.Random(SEED + 1)
    full_rings = OFF_VERTICES // OFF_RING
    vertices = []
    for r in range(full_rings + 1):
        count = min(OFF_RING, OFF_VERTICES - r * OFF_RING)
        centre = ((r % 40) * 3.0, (r // 40) * 3.0, rng.uniform(-1, 1))
        vertices.extend(ring_point(centre, 1.0, k, count) for k in range(count))
    with open(os.path.join(folder, "limit.off"), "w", newline="\n") as out:
        out.write("OFF\n#VRML V2.0 utf8\n# benchmark input at the vertex-angle tool's limits\n#\n")
        out.write("# Vertices Faces Edges\n%d %d %d\n#\n# Vertices\n"
                  % (OFF_VERTICES, OFF_FACES, OFF_VERTICES + OFF_FACES - 2))
        out.write("".join("%10.18f %10.18f %10.18f\n" % v for v in vertices))
        out.write("# Sides and colors\n")
        lines = []
        for f in range(OFF_FACES):
            n = OFF_MAX_SIDES if f == 0 else (3 if f == 1 else rng.randint(3, OFF_MAX_SIDES))
            base = 0 if f == 0 else rng.randrange(full_rings) * OFF_RING
            start = 0 if f == 0 else rng.randrange(OFF_RING)
            ids = [base + (start + k) % OFF_RING for k in range(n)]
            lines.append("%d %s  %d %d %d\n" % (n, " ".join(map(str, ids)) + " ", rng.randrange(256),
                                                rng.randrange(256), rng.randrange(256)))
        out.write("".join(lines))


# The memory rows: one line of LONG_LINE bytes (its line end included) in a
# small model, beside the model without it.
LONG_LINE = 128 * 1024 * 1024
SMALL_MODEL = """#VRML V2.0 utf8
# Exported by Tessary
# Tessary model: cube, 8 vertices, 6 faces, edge length 2

Shape {
  appearance Appearance {
    material DEF MATER Material {
      diffuseColor 0.8 0.8 0.8
      specularColor 0.3 0.3 0.3
      shininess 0.25
      transparency 0
    }
  }
  geometry DEF SOLID IndexedFaceSet {
    colorPerVertex FALSE
    color Color {
      color [
        0.9 0.25 0.2,
        0.2 0.55 0.9,
        0.95 0.8 0.2,
      ]
    }
    coord Coordinate {
      point [
        -1 -1 -1,
        1 -1 -1,
        1 1 -1,
        -1 1 -1,
        -1 -1 1,
        1 -1 1,
        1 1 1,
        -1 1 1,
      ]
    }
    coordIndex [
%(faces)s      0, 3, 2, 1, -1,
      4, 5, 6, 7, -1,
      0, 1, 5, 4, -1,
      1, 2, 6, 5, -1,
      2, 3, 7, 6, -1,
      3, 0, 4, 7, -1,
    ]
    colorIndex [
%(colours)s
    ]
  }
}
"""


def long_line(item, tail):
    """A line of LONG_LINE bytes: indentation, ITEM repeated, then TAIL (which
    ends the line); the indentation takes up what the repeats leave over."""
    count = (LONG_LINE - 6 - len(tail)) // len(item)
    indent = LONG_LINE - count * len(item) - len(tail)
    return " " * indent + item * count + tail


def write_long_lines(folder):
    # A face of about 44.7 million vertices, which the converter refuses for
    # its polygon size after reading the line; and a colour index line of as
    # many entries, which huecarry refuses against the cube's six faces.
    models = {
        "long-base.wrl": {"faces": "", "colours": "      0, 0, 1, 2, 1, 2,"},
        "long-face.wrl": {"faces": long_line("1, ", "-1,\n"), "colours": "      0, 0, 1, 2, 1, 2,"},
        "long-colours.wrl": {"faces": "", "colours": long_line("0, ", "\n")[:-1]},
    }
    for name, parts in models.items():
        with open(os.path.join(folder, name), "w", newline="\n") as out:
            out.write(SMALL_MODEL % parts)


def main():
    parser = argparse.ArgumentParser(
        description="Writes the benchmark inputs (about 2.6 GB with the default stream size) into FOLDER.")
    parser.add_argument("folder", nargs="?", default="/tmp/polytools-bench",
                        help="where the inputs go (default: /tmp/polytools-bench)")
    parser.add_argument("--stream-mb", type=int, default=1024, metavar="N",
                        help="the size of stream.wrl and stream.source.wrl in MiB (default: 1024)")
    args = parser.parse_args()
    if args.stream_mb < 1:
        parser.error("--stream-mb must be at least 1")
    folder = args.folder
    os.makedirs(folder, exist_ok=True)
    write_models(folder, args.stream_mb * 1024 * 1024)
    write_off(folder)
    write_long_lines(folder)
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            print("%12d  %s" % (os.path.getsize(path), path))


if __name__ == "__main__":
    main()
