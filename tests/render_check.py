#!/usr/bin/env python3
"""Renders the bundled examples as skinwrap dresses them, in view3dscene.

Each dressed file is rendered from a fixed viewpoint, and so is the same
file with every colour field (colour nodes, USEs of them and colour index
lists) taken out of its text. A face set that keeps a colour field takes
its faces' colours from it in a VRML 97 viewer, or draws them black when
the colours are too few, instead of the material skinwrap wrote; so pixels
sampled on each face the viewpoint shows must match in the two renders,
within a few levels per channel, and none may be near black. view3dscene's
log must hold no invalid index and no reading error (tovrmlx3d alone does
not report the invalid index).

    render_check.py --tools BUILD/bin --repo REPO

Exit 0 passed, 1 failed, 77 skipped (view3dscene or xvfb-run is missing).
"""

import argparse
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

from golden import vrml_tokens

SKIP = 77
WIDTH, HEIGHT = 480, 400
FIELD_OF_VIEW = 0.7
BACKGROUND = (0.1, 0.45, 0.2)  # no material of the runs below comes near it
TOLERANCE = 6  # levels per channel
NEAR_BLACK = 40  # brightest channel of a pixel at most this: near black
DISPLAY_LOCK = "/tmp/polytools-meshlab.lock"
LOG_PROBLEMS = re.compile(r"Invalid index|[Ee]rror|Warning: VRML/X3D")

# The runs: the commands that make the dressed file, in a folder holding
# copies of the examples, and its name.
RUNS = [
    (["skinwrap -f Gold cube.wrl"], "cube.texture.wrl"),
    (["skinwrap -f Gold rhombic.wrl"], "rhombic.texture.wrl"),
    (["skinwrap -f Gold twonets.wrl"], "twonets.texture.wrl"),
    (["skinwrap -f Pearl ombrel.wrl"], "ombrel.texture.wrl"),
    (["skinwrap -f Gold tessary-frame.wrl"], "tessary-frame.texture.wrl"),
    (["skinwrap -c Chrome tessary-frame.wrl only-c.wrl"], "only-c.wrl"),
    (["huecarry cube.wrl tessary-frame.wrl", "skinwrap -f Gold -c Chrome -v Ruby tessary-frame.color.wrl"],
     "tessary-frame.color.texture.wrl"),
]


def closing(toks, at):
    """Index of the token that closes the bracket or brace at `at`."""
    depth = 0
    for i in range(at, len(toks)):
        if toks[i][0] in "{[":
            depth += 1
        elif toks[i][0] in "}]":
            depth -= 1
            if depth == 0:
                return i
    raise ValueError(f"unbalanced text after offset {toks[at][1]}")


def without_colours(text):
    """The text with every colour field and colour index list taken out."""
    toks = list(vrml_tokens(text))
    spans = []
    i = 0
    while i < len(toks):
        word = toks[i][0]
        if word == "color":
            j = i + 1
            if toks[j][0] in ("USE", "NULL"):
                end = j + 1 if toks[j][0] == "USE" else j
            else:
                if toks[j][0] == "DEF":
                    j += 2
                end = closing(toks, j + 1)
            spans.append((toks[i][1], toks[end][2]))
            i = end + 1
        elif word == "colorIndex":
            end = closing(toks, i + 1)
            spans.append((toks[i][1], toks[end][2]))
            i = end + 1
        else:
            i += 1
    for start, end in reversed(spans):
        text = text[:start] + text[end:]
    return text


def numbers(toks, at):
    """The numbers of the list that opens at `at`, and the index after it."""
    end = closing(toks, at)
    return [float(t[0]) for t in toks[at + 1:end]], end + 1


def face_sets(text):
    """The faces of each face set, each face a list of its corner points."""
    toks = list(vrml_tokens(text))
    named = {}
    result = []
    for i, (word, _, _) in enumerate(toks):
        if word != "IndexedFaceSet":
            continue
        end = closing(toks, i + 1)
        points, index = [], []
        j = i + 2
        while j < end:
            if toks[j][0] == "coord":
                if toks[j + 1][0] == "USE":
                    points = named[toks[j + 2][0]]
                else:
                    name = toks[j + 2][0] if toks[j + 1][0] == "DEF" else None
                    k = j + 1
                    while toks[k][0] != "point":
                        k += 1
                    values, _ = numbers(toks, k + 1)
                    points = [values[n:n + 3] for n in range(0, len(values) - 2, 3)]
                    if name:
                        named[name] = points
            elif toks[j][0] == "coordIndex":
                index, _ = numbers(toks, j + 1)
            j += 1
        faces, face = [], []
        for n in index:
            if n < 0:
                faces.append(face)
                face = []
            else:
                face.append(points[int(n)])
        result.append(faces)
    return result


def sub(a, b):
    return [x - y for x, y in zip(a, b)]


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def unit(a):
    length = math.sqrt(dot(a, a))
    return [x / length for x in a]


def camera(sets):
    """Position, axes (right, up, back) and a VRML orientation for a view of
    the whole model from above, the right and the front."""
    corners = [p for faces in sets for face in faces for p in face]
    centre = [(min(p[k] for p in corners) + max(p[k] for p in corners)) / 2 for k in range(3)]
    radius = max(math.sqrt(dot(sub(p, centre), sub(p, centre))) for p in corners)
    back = unit([0.5, 0.6, 0.75])
    distance = 1.2 * radius / math.sin(FIELD_OF_VIEW / 2)
    position = [c + distance * b for c, b in zip(centre, back)]
    right = unit(cross([0, 1, 0], back))
    up = cross(back, right)
    # The rotation whose columns are the axes, as an axis and an angle.
    m = [[right[r], up[r], back[r]] for r in range(3)]
    angle = math.acos(max(-1.0, min(1.0, (m[0][0] + m[1][1] + m[2][2] - 1) / 2)))
    axis = unit([m[2][1] - m[1][2], m[0][2] - m[2][0], m[1][0] - m[0][1]])
    return position, (right, up, back), axis + [angle]


def project(point, position, axes):
    v = sub(point, position)
    x, y, z = dot(v, axes[0]), dot(v, axes[1]), -dot(v, axes[2])
    # The field of view spans the smaller side of the window.
    scale = min(WIDTH, HEIGHT) / 2 / math.tan(FIELD_OF_VIEW / 2)
    return round(WIDTH / 2 + x / z * scale), round(HEIGHT / 2 - y / z * scale)


def samples(sets, position, axes):
    """Pixels on each face the viewpoint shows: its centre and three points
    between the centre and its corners, clear of the frame's cylinders."""
    result = []
    for set_number, faces in enumerate(sets):
        # Each face set of the examples is a convex solid (or lies on one),
        # so outwards is away from its middle.
        corners = [p for face in faces for p in face]
        middle = [sum(p[k] for p in corners) / len(corners) for k in range(3)]
        for number, face in enumerate(faces):
            centre = [sum(p[k] for p in face) / len(face) for k in range(3)]
            normal = unit(cross(sub(face[1], face[0]), sub(face[2], face[0])))
            if dot(normal, sub(centre, middle)) < 0:
                normal = [-x for x in normal]
            if dot(normal, unit(sub(position, centre))) < 0.25:
                continue
            points = [centre] + [[c + 0.45 * (p - c) for c, p in zip(centre, corner)] for corner in face[:3]]
            result.append((f"face {number} of face set {set_number}", [project(p, position, axes) for p in points]))
    return result


def read_png(path):
    """Width, height and rows of (r, g, b) of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    at, chunks, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            chunks += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError(f"{path}: a PNG of a kind this reader does not read")
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(chunks)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - channels] if x >= channels else 0
            above = previous[x]
            corner = previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + left) & 255
            elif kind == 2:
                line[x] = (line[x] + above) & 255
            elif kind == 3:
                line[x] = (line[x] + (left + above) // 2) & 255
            elif kind == 4:
                p = left + above - corner
                pa, pb, pc = abs(p - left), abs(p - above), abs(p - corner)
                line[x] = (line[x] + (left if pa <= pb and pa <= pc else above if pb <= pc else corner)) & 255
        rows.append([tuple(line[x:x + 3]) for x in range(0, stride, channels)])
        previous = line
    return width, height, rows


def render(model, orientation, position, work, name):
    """The screenshot of `model` and the problems view3dscene logged."""
    home = tempfile.mkdtemp(prefix="home-", dir=work)
    scene = os.path.join(work, name + ".view.wrl")
    with open(scene, "w", encoding="utf-8") as f:
        f.write("#VRML V2.0 utf8\n"
                "Background { skyColor [ %g %g %g ] }\n" % BACKGROUND +
                'NavigationInfo { headlight TRUE type [ "EXAMINE" "ANY" ] }\n'
                "Viewpoint { position %r %r %r orientation %r %r %r %r fieldOfView %r }\n"
                % tuple(position + orientation + [FIELD_OF_VIEW]) +
                'Inline { url "%s" }\n' % os.path.basename(model))
    shot = os.path.join(work, name + ".png")
    # One X server at a time, under the OFF check's lock too, so that
    # parallel tests never race for a display number.
    result = subprocess.run(["flock", DISPLAY_LOCK, "xvfb-run", "-a", "-s", "-screen 0 800x700x24", "view3dscene", scene, "--hide-extras",
                             "--hide-menu", "--geometry", f"{WIDTH}x{HEIGHT}", "--screenshot", "0", shot],
                            cwd=work, env=dict(os.environ, HOME=home), capture_output=True, timeout=120)
    log = os.path.join(home, ".config", "view3dscene", "view3dscene.log")
    if result.returncode != 0 or not os.path.exists(shot):
        return None, [f"view3dscene failed ({result.returncode}): {result.stdout.decode(errors='replace')}"
                      f"{result.stderr.decode(errors='replace')}"]
    if not os.path.exists(log):
        return None, [f"view3dscene wrote no log {log}"]
    with open(log, encoding="utf-8", errors="replace") as f:
        problems = [line.rstrip() for line in f if LOG_PROBLEMS.search(line)]
    return read_png(shot), problems


def check_run(commands, dressed, tools, repo, work):
    env = dict(os.environ, LC_ALL="C", PATH=tools + os.pathsep + os.environ.get("PATH", ""))
    for name in os.listdir(os.path.join(repo, "examples")):
        if name.endswith(".wrl"):
            shutil.copyfile(os.path.join(repo, "examples", name), os.path.join(work, name))
    for command in commands:
        result = subprocess.run(["bash", "-c", command], cwd=work, env=env, capture_output=True, timeout=60)
        if result.returncode != 0:
            return [f"{command}: exit status {result.returncode}: {result.stdout.decode(errors='replace')}"]
    with open(os.path.join(work, dressed), encoding="utf-8") as f:
        text = f.read()
    plain = os.path.join(work, "plain-" + dressed)
    try:
        with open(plain, "w", encoding="utf-8") as f:
            f.write(without_colours(text))
        sets = face_sets(text)
    except (ValueError, KeyError, IndexError) as e:
        return [f"{dressed}: the text outside comments cannot be followed: {e!r}"]
    position, axes, orientation = camera(sets)
    image, problems = render(os.path.join(work, dressed), orientation, position, work, "dressed")
    reference, reference_problems = render(plain, orientation, position, work, "plain")
    problems = [f"{dressed}: view3dscene: {p}" for p in problems]
    problems += [f"plain-{dressed}: view3dscene: {p}" for p in reference_problems]
    if image is None or reference is None:
        return problems
    background = tuple(round(255 * c) for c in BACKGROUND)
    picked = samples(sets, position, axes)
    if not picked:
        problems.append(f"{dressed}: the viewpoint shows no face")
    for face, pixels in picked:
        for x, y in pixels:
            seen, wanted = image[2][y][x], reference[2][y][x]
            where = f"{dressed}: {face} at pixel ({x}, {y})"
            if max(abs(a - b) for a, b in zip(wanted, background)) <= TOLERANCE:
                problems.append(f"{where} misses the model in the render without colours")
            elif max(abs(a - b) for a, b in zip(seen, wanted)) > TOLERANCE:
                problems.append(f"{where} is {seen}, without the colour fields {wanted}")
            elif max(seen) <= NEAR_BLACK:
                problems.append(f"{where} is near black: {seen}")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tools", required=True, help="folder of the built tools")
    parser.add_argument("--repo", required=True)
    parser.add_argument("--keep", help="a folder to keep the renders in")
    args = parser.parse_args()
    missing = [c for c in ("view3dscene", "xvfb-run", "xauth") if not shutil.which(c)]
    if missing:
        print(f"skipped: {' '.join(missing)} missing (Debian packages view3dscene, xvfb, xauth)")
        return SKIP
    tools = os.path.abspath(args.tools)
    problems = []
    for number, (commands, dressed) in enumerate(RUNS):
        work = tempfile.mkdtemp(prefix="render-")
        try:
            found = check_run(commands, dressed, tools, os.path.abspath(args.repo), work)
            print(f"{' && '.join(commands)}: {'FAILED' if found else 'passed'}")
            problems += found
            if args.keep:
                os.makedirs(args.keep, exist_ok=True)
                for name in ("dressed.png", "plain.png"):
                    shutil.copyfile(os.path.join(work, name), os.path.join(args.keep, f"{number}-{name}"))
        finally:
            shutil.rmtree(work, ignore_errors=True)
    if problems:
        print("FAILED:\n" + "\n".join(problems))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
