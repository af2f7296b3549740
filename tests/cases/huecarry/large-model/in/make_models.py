"""Writes a source and a destination of more faces than a fixed table of
16666 would hold, whose colour-index lines run past 50000 characters, and
the output expected from carrying the source's colours onto the destination.
"""

FACES = 17000

header = "#VRML V2.0 utf8\n# Exported by Tessary\n"
points = "      point [\n        0 0 0,\n        1 0 0,\n        0 1 0,\n      ]\n"
face_lines = "      0, 1, 2, -1,\n" * FACES


def table(colours):
    return "      color [\n" + "".join(f"        {c},\n" for c in colours) + "      ]\n"


def frame(colours, frame_values):
    return ("Shape {\n  geometry DEF FRAME IndexedFaceSet {\n    colorPerVertex FALSE\n"
            "    coord DEF Points Coordinate {\n" + points + "    }\n"
            "    color DEF FaceColours Color {\n" + table(colours) + "    }\n"
            "    coordIndex [\n      0, 1, 2, -1,\n    ]\n"
            "    colorIndex [\n" + frame_values + "    ]\n  }\n}\n")


def solid(values):
    return ("Shape {\n  geometry DEF SOLID IndexedFaceSet {\n    colorPerVertex FALSE\n    coord USE Points\n"
            "    coordIndex [\n" + face_lines + "    ]\n"
            "    colorIndex [\n" + values + "    ]\n    color USE FaceColours\n  }\n}\n")


source_indices = [k % 2 for k in range(FACES)]
source_values = "      " + "".join(f"{i}, " for i in source_indices) + "\n"
source_colours = ["0.9 0.2 0.2", "0.2 0.2 0.9"]

with open("paint.wrl", "w") as f:
    f.write(header + "Shape {\n  geometry DEF SOLID IndexedFaceSet {\n    colorPerVertex FALSE\n"
            "    color Color {\n" + table(source_colours) + "    }\n"
            "    coord Coordinate {\n" + points + "    }\n"
            "    coordIndex [\n" + face_lines + "    ]\n"
            "    colorIndex [\n" + source_values + "    ]\n  }\n}\n")

with open("big.wrl", "w") as f:
    f.write(header + frame(["0.5 0.5 0.5"], "      0,\n") + solid("      " + "0, " * FACES + "\n"))

# Every face has three vertices, so the frame takes each face's index three times.
frame_line = "\t\t\t\t" + "".join(f"{i} , " * 3 for i in source_indices) + "\n"
with open("expected.wrl", "w") as f:
    f.write(header + frame(source_colours, frame_line) + solid(source_values))
