#!/usr/bin/env bash
# Regenerates docs/materials.png, the picture of skinwrap's built-in
# materials: a VRML 97 scene of one sphere per material, with its name under
# it, rendered by view3dscene under Xvfb.
#
#   docs/make-materials-sheet.sh [scene.wrl]
#
# The names and values come from skinwrap/materials.cpp itself: a small
# program compiled against it writes the scene, so the picture always shows
# the table the tool carries. With an argument the scene is kept there too.
# Needs g++, view3dscene, xvfb-run and xauth (scripts/install-deps.sh
# installs them).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
keep=${1:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The sheet: the single materials in two columns, then one column per
# palette, entries 00 to 34 from top to bottom.
cat >"$work/sheet.cpp" <<'EOF'
#include "materials.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr int SINGLE_COUNT = 43;
constexpr int PALETTE_SIZE = 35;
constexpr int PALETTE_COUNT = 13;
constexpr double SINGLE_WIDTH = 4.4;  // wide enough for RedMetallicAlloy
constexpr double PALETTE_WIDTH = 3.0;
constexpr double ROW_HEIGHT = 2.0;
constexpr double RADIUS = 0.62;
constexpr double NAME_SIZE = 0.42;
constexpr double HEADING_SIZE = 0.5;

// The first heading and the first material define the nodes that the others use.
bool firstHeading = true;
bool firstMaterial = true;

void writeHeading(const std::string& text, double x, double y)
{
    std::printf("Transform { translation %.3f %.3f 0 children Shape {\n", x, y);
    if (firstHeading)
        std::printf("  appearance DEF INK Appearance { material Material { diffuseColor 0 0 0 } }\n"
                    "  geometry Text { string \"%s\" fontStyle DEF HEADING FontStyle {\n"
                    "    family \"SANS\" style \"BOLD\" size %.3f justify \"MIDDLE\" } } } }\n",
                    text.c_str(), HEADING_SIZE);
    else
        std::printf("  appearance USE INK\n"
                    "  geometry Text { string \"%s\" fontStyle USE HEADING } } }\n",
                    text.c_str());
    firstHeading = false;
}

void writeMaterial(const BuiltInMaterial& m, double x, double y)
{
    std::printf("Transform { translation %.3f %.3f 0 children [\n"
                "  Shape {\n"
                "    appearance Appearance { material Material {\n"
                "      diffuseColor %f %f %f\n"
                "      specularColor %f %f %f\n"
                "      emissiveColor %f %f %f\n"
                "      shininess %f\n"
                "      transparency %f } }\n",
                x, y, m.diffuseColour[0], m.diffuseColour[1], m.diffuseColour[2], m.specularColour[0],
                m.specularColour[1], m.specularColour[2], m.emissiveColour[0], m.emissiveColour[1],
                m.emissiveColour[2],
                // A VRML shininess lies in 0 to 1; Autumn00 holds more.
                m.shininess > 1.0 ? 1.0 : m.shininess, m.transparency);
    if (firstMaterial)
        std::printf("    geometry DEF BALL Sphere { radius %.3f } }\n"
                    "  Transform { translation 0 %.3f 0 children Shape {\n"
                    "    appearance USE INK\n"
                    "    geometry Text { string \"%s\" fontStyle DEF NAME FontStyle {\n"
                    "      family \"SANS\" size %.3f justify \"MIDDLE\" } } } }\n",
                    RADIUS, -(RADIUS + 0.42), m.name, NAME_SIZE);
    else
        std::printf("    geometry USE BALL }\n"
                    "  Transform { translation 0 %.3f 0 children Shape {\n"
                    "    appearance USE INK\n"
                    "    geometry Text { string \"%s\" fontStyle USE NAME } } }\n",
                    -(RADIUS + 0.42), m.name);
    std::printf("] }\n");
    firstMaterial = false;
}

} // namespace

int main()
{
    const double width = 2 * SINGLE_WIDTH + PALETTE_COUNT * PALETTE_WIDTH;
    const double left = -width / 2;
    const double top = 0.0;  // the centres of the first row
    const double headingY = top + 1.3;
    // From the top of the headings to the bottom of the last row's names.
    const double centreY = ((headingY + HEADING_SIZE) + (top - (PALETTE_SIZE - 1) * ROW_HEIGHT - 1.3)) / 2;
    // A narrow field of view from far away: nearly parallel rays, so the
    // spheres at the edges look as round as those in the middle. It spans
    // the width of the sheet, the smaller side of the picture.
    const double fieldOfView = 0.25;
    const double distance = (width / 2 + 0.6) / std::tan(fieldOfView / 2);

    std::printf("#VRML V2.0 utf8\n"
                "# The %d built-in materials of skinwrap, one sphere each.\n"
                "WorldInfo { title \"skinwrap built-in materials\" }\n"
                "Background { skyColor [ 0.82 0.83 0.85 ] }\n"
                "NavigationInfo { headlight TRUE type [ \"EXAMINE\" \"ANY\" ] }\n"
                "Viewpoint { position 0 %.3f %.3f fieldOfView %.3f description \"The sheet\" }\n"
                "DirectionalLight { direction 0.45 -0.55 -0.7 intensity 0.45 }\n",
                BUILT_IN_MATERIAL_COUNT, centreY, distance, fieldOfView);

    writeHeading("Single materials", left + SINGLE_WIDTH, headingY);
    const int firstColumn = (SINGLE_COUNT + 1) / 2;
    for (int k = 0; k < SINGLE_COUNT; ++k) {
        int column = k < firstColumn ? 0 : 1;
        int row = k < firstColumn ? k : k - firstColumn;
        writeMaterial(builtInMaterials[k], left + (column + 0.5) * SINGLE_WIDTH, top - row * ROW_HEIGHT);
    }
    for (int p = 0; p < PALETTE_COUNT; ++p) {
        const double x = left + 2 * SINGLE_WIDTH + (p + 0.5) * PALETTE_WIDTH;
        std::string name = builtInMaterials[SINGLE_COUNT + p * PALETTE_SIZE].name;
        writeHeading(name.substr(0, name.size() - 2), x, headingY);
        for (int k = 0; k < PALETTE_SIZE; ++k)
            writeMaterial(builtInMaterials[SINGLE_COUNT + p * PALETTE_SIZE + k], x, top - k * ROW_HEIGHT);
    }
    return 0;
}
EOF

g++ -std=c++20 -O1 -I"$repo/skinwrap" "$work/sheet.cpp" "$repo/skinwrap/materials.cpp" -o "$work/sheet"
"$work/sheet" >"$work/materials.wrl"
if [ -n "$keep" ]; then
    cp "$work/materials.wrl" "$keep"
fi

# The window is the size of the picture; the virtual screen must hold it.
xvfb-run -a -s "-screen 0 1700x2500x24" \
    view3dscene "$work/materials.wrl" --hide-extras --hide-menu --geometry 1600x2400 \
    --anti-alias 2 --screenshot 0 "$work/materials.png" >"$work/view3dscene.log" 2>&1 || {
    cat "$work/view3dscene.log" >&2
    exit 1
}
cp "$work/materials.png" "$repo/docs/materials.png"
echo "wrote $repo/docs/materials.png"
