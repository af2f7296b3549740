// facetblend's command line: its one option, the arguments after it and its
// usage text. The parser and the usage text walk these tables, and the build
// dumps them for the completion, the page's form and the man-page check.
#pragma once

#include "arguments.h"

namespace facetblend {

// Every option is an amount: -2.5, whatever follows the dash.
inline constexpr Option OPTIONS[] = {
    {'n', OptionValue::REST, ValueKind::REAL,
     "Optional parameter -n (where n is a real number) Amount of smoothing.\n\n",
     "Amount of smoothing (optional; default 3.14)"},
};

inline constexpr Operand OPERANDS[] = {
    {"input", OperandKind::VRML, true, "VRML file"},
    {"output", OperandKind::OUTPUT, false, "Output file (optional; default: NAME.smooth.wrl)"},
};

inline constexpr const char* USAGE_BEFORE_OPTIONS =
    "Usage: facetblend [-n] [vrml source file] [output file]\n\n"
    "facetblend will add smoothing to a Tessary or Ombrel generated vrml.\n"
    "The source vrml file is required. The output file is optional.\n"
    "If the output file name is not supplied, .smooth.wrl\n"
    "will be appended to the input file name for the output file name.\n\n";

inline constexpr const char* USAGE_AFTER_OPTIONS =
    "Note: Default for -n is 3.14. If a smooth statement is already found\n"
    "it will be replaced by this one with this value.\n";

}  // namespace facetblend
