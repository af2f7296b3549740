// A file that is written in full beside another and then renamed over it, so
// the other is replaced in one step and never left half written.
#pragma once

#include "output.h"

#include <string>

// Creates a file of a unique name, `target` with ".XXXXXX" made unique, in
// the folder of `target`, with the permission bits of `target` when it
// exists. Checked like any output, and discardOutput removes it. On failure
// returns false, errno as the failed call left it, temporary.name the pattern.
bool createTemporaryBeside(OutputFile& temporary, const std::string& target);
