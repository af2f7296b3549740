// meshport's command line: its options, the arguments after them and its
// usage text. The parser and the usage text walk these tables, and the build
// dumps them for the completion, the page's form and the man-page check.
#pragma once

#include "arguments.h"

namespace meshport {

inline constexpr Option OPTIONS[] = {
    {'o', OptionValue::NONE, ValueKind::NONE, "Optional parameter -o outputs an OFF file for Ombrel.\n",
     "also write an OFF file for Ombrel"},
    {'n', OptionValue::NONE, ValueKind::NONE, "Optional parameter -n suppresses output of coordinates (Tessary).\n",
     "leave out the coordinates (Tessary)"},
    {'s', OptionValue::NONE, ValueKind::NONE,
     "Optional parameter -s adjusts average edge length to 1 (unless -n is used).\n",
     "scale to an average edge length of 1"},
    {'r', OptionValue::NONE, ValueKind::NONE,
     "Optional parameter -r Rhombus detect. D parameter added if rhombus (Tessary).\n", "mark rhombi with D (Tessary)"},
    {'m', OptionValue::NONE, ValueKind::NONE,
     "Optional parameter -m in case of multiple nets, merge them into one (Tessary).\n",
     "merge several nets into one (Tessary)"},
};

inline constexpr Operand OPERANDS[] = {
    {"input", OperandKind::VRML, true, "VRML file"},
    {"output", OperandKind::OUTPUT, false, "Output file (optional; default: the VRML name with .txt)"},
};

inline constexpr const char* USAGE_BEFORE_OPTIONS =
    "Usage: meshport [-o] [-n] [-s] [-r] [-m] [vrml file] [output file]\n\n"
    "meshport will convert a Tessary or Ombrel generated vrml file\n"
    "to Tessary .txt file input.\n"
    "The input vrml file is required. The output file is optional.\n"
    "If the output file name is not supplied, .txt will be appended\n"
    "to the input file name for the output file name.\n\n";

inline constexpr const char* USAGE_AFTER_OPTIONS = "";

}  // namespace meshport
