// The pass that gives every face set a creaseAngle statement, or rewrites
// the statements already there.
#pragma once

#include "lines.h"
#include "output.h"

enum class BlendResult { WRITTEN, NO_PLACE, READ_FAILED };

// Reads the input twice: once to learn whether any line holds a statement
// (then every such line is written anew), once to copy it, with a statement
// after every line naming a face set otherwise. Write errors stay in
// `output` for the closing check.
BlendResult blendModel(InputFile& input, OutputFile& output, double amount);
