// huecarry's command line: no options, the arguments and the usage text.
// The parser and the usage text walk these tables, and the build dumps them
// for the completion, the page's form and the man-page check.
#pragma once

#include "arguments.h"

namespace huecarry {

// None: a first argument that begins with "-" is refused.
inline constexpr std::span<const Option> OPTIONS = {};

inline constexpr Operand OPERANDS[] = {
    {"source", OperandKind::VRML, true, "Source VRML file (its colours)"},
    {"destination", OperandKind::VRML, true, "Destination VRML file (same faces)"},
    {"output", OperandKind::OUTPUT, false, "Output file (optional; default: NAME.color.wrl)"},
};

inline constexpr const char* USAGE_BEFORE_OPTIONS =
    "Usage: huecarry [vrml source file] [vrml destination file] [output file]\n\n"
    "huecarry will transfer a Tessary or Ombrel generated vrml's color table\n"
    "from the source file to the destination file.\n"
    "The source vrml file and destination vrml are required. The output file is\n"
    "optional. If the output file name is not supplied, .color.wrl\n"
    "will be appended to the input file name for the output file name.\n"
    "Neither the source or original destination file are altered.\n\n"
    "Note: The number of faces in source and destination must be the same.\n\n";

inline constexpr const char* USAGE_AFTER_OPTIONS = "";

}  // namespace huecarry
