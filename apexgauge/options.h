// apexgauge's command line: its option, the arguments after it and its
// usage text. The parser and the usage text walk these tables, and the build
// dumps them for the completion, the page's form and the man-page check.
#pragma once

#include "arguments.h"

namespace apexgauge {

inline constexpr Option OPTIONS[] = {
    {'v', OptionValue::NONE, ValueKind::NONE, "Optional parameter -v Verbose output.\n", "verbose output"},
};

// Exactly these four, all required.
inline constexpr Operand OPERANDS[] = {
    {"input", OperandKind::OFF, true, "OFF file"},
    {"vertex1", OperandKind::VERTEX, true, "Vertex 1"},
    {"vertex2", OperandKind::VERTEX, true, "Vertex 2 (the angle is measured here)"},
    {"vertex3", OperandKind::VERTEX, true, "Vertex 3"},
};

inline constexpr const char* USAGE_BEFORE_OPTIONS =
    "Usage: apexgauge [OFF file] vertex1 vertex2 vertex3\n\n"
    "apexgauge will find the angle of vertex2 of any vertex triad.\n"
    "The input OFF file is required. Vertex 1 through 3 are required.\n"
    "The output will be the angle of vertex2 and a sugested polygon fit.\n\n";

inline constexpr const char* USAGE_AFTER_OPTIONS = "";

}  // namespace apexgauge
