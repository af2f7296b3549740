// skinwrap's command line: its options, the arguments after them and its
// usage text. The parser and the usage text walk these tables, and the build
// dumps them for the completion, the page's form and the man-page check.
#pragma once

#include "arguments.h"

namespace skinwrap {

inline constexpr Option OPTIONS[] = {
    {'f', OptionValue::NEXT, ValueKind::MATERIAL, "Parameter -f filename. Texture file for faces.\n",
     "faces: a built-in material or an image name"},
    {'c', OptionValue::NEXT, ValueKind::MATERIAL, "Parameter -c filename. Texture file for cylinders (Tessary Only).\n",
     "cylinders of the wire frame: a material or an image name"},
    // The note on -c and -v closes their group of lines.
    {'v', OptionValue::NEXT, ValueKind::MATERIAL,
     "Parameter -v filename. Texture file for vertices (Tessary Only).\n\n"
     "Note: If no wireframe exists -c and -v have no effect\n\n",
     "vertex balls of the wire frame: a material or an image name"},
    {'s', OptionValue::NEXT, ValueKind::INTEGER,
     "Optional parameter -s scale where scale is an integer (Helps for small images)\n\n",
     "texture scale (an integer)"},
};

inline constexpr Operand OPERANDS[] = {
    {"input", OperandKind::VRML, true, "VRML file"},
    {"output", OperandKind::OUTPUT, false, "Output file (optional; default: NAME.texture.wrl)"},
};

inline constexpr const char* USAGE_BEFORE_OPTIONS =
    "Usage: skinwrap [-f] filename [-c] filename [-v] filename [-s] scale [vrml source file] [output file]\n\n"
    "skinwrap will add textures to a VRML file. If it is a Tessary VRML file the wire\n"
    "frame can also be textured. The source vrml file is required. The output file\n"
    "is optional. If the output file name is not supplied, .texture.wrl will be\n"
    "appended to the input file name for the output file name.\n\n"
    "At least one parameter -f -c and/or -v must be supplied.\n\n";

// The usage text pauses here, before the list of materials.
inline constexpr const char* USAGE_AFTER_OPTIONS =
    "filename can be almost anything. Even a URL. It can also be one of the built-in\n"
    "materials. Built-in matrials are (case insensitive):\n\n";

// A format: the materials page's path is filled in.
inline constexpr const char* USAGE_MATERIALS =
    "\nAluminum1, Aluminum2, BlackOnyx, BlackPlastic, BlackRubber, BluePlastic, Brass,\n"
    "Brass2, Bronze, Copper, Copper1, Copper2, Copper3, CyanPlastic, CyanRubber,\n"
    "Emerald, Gold, Gold1, Gold2, Gold3, GreenPlastic, GreenRubber, Jade,\n"
    "MetalicPurple, MetalicRed, Obsidian, Pearl, PlasticBlue, RedAlloy, RedMetal,\n"
    "RedMetallicAlloy, RedPlastic, RedRubber, Ruby, Silver, Silver2, Titanium,\n"
    "Turquoise, WhitePlastic, WhiteRubber, YellowPlastic, YellowRubber, -or-\n\n"
    "Artdeco00-34, Autumn00-34, Glass00-34, Metal00-34, Neon00-34, Rococo00-34,\n"
    "Santafe00-34, Sheen00-34, Silky00-34, Spring00-34, Summer00-34,\n"
    "Tropical00-34, Winter00-34 (See %s) \n";

}  // namespace skinwrap
