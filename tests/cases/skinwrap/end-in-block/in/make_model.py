# A model of exactly 65536 bytes, one full refill of the reader, so that only
# the read after its last line finds the end. It ends inside the colour index
# list: the comment-out runs into the end of the input, and its last line,
# which names DEF MATER, is examined after it.
head = "#VRML V2.0 utf8\n"
body = ("Shape {\n  appearance Appearance {\n    material DEF MATER Material {\n"
        "      diffuseColor 0.8 0.8 0.8\n    }\n  }\n  geometry DEF SOLID IndexedFaceSet {\n"
        "    coordIndex [\n" + "      0, 1, 2, -1,\n" * 1500 + "    ]\n    colorIndex [\n"
        + "      0, 0, 0,\n" * 1000)
tail = "      0, 0, # DEF MATER\n"
padding = 65536 - len(head) - len(body) - len(tail) - 3
assert padding > 0
with open("ends.wrl", "w") as f:
    f.write(head + "# " + "x" * padding + "\n" + body + tail)
