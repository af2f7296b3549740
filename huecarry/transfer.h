// The colour transfer in two passes over the source and the destination: the
// first finds everything the output needs, the second writes it in one go,
// the wire frame's colour-index line included.
#pragma once

#include "lines.h"
#include "messages.h"
#include "output.h"

#include <cstddef>
#include <vector>

// What the first pass finds.
struct TransferPlan {
    std::vector<int> faceSizes;      // vertex count of each face line of the destination
    std::vector<int> colourIndices;  // the source's face colour indices
    size_t faceCount = 0;
    bool frameFound = false;  // the destination has "DEF FRAME" on or above its colour table
};

// Reads both inputs as far as the output needs them, writing nothing. The
// failures come in the order of the steps that find them.
Failure gatherTransfer(InputFile& source, InputFile& destination, TransferPlan& plan);

// Reads both inputs again from their first byte and writes the output: the
// destination with the source's colour table and face colour indices in
// place of its own and, with a frame, the frame's colour-index line rebuilt
// from `plan`. An input found other than the first pass found it has
// changed (the read failure of a changed input).
Failure writeTransfer(InputFile& source, InputFile& destination, const TransferPlan& plan, OutputFile& output);
