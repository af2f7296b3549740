// The colour transfer: the main pass over source and destination, and the
// rewrite of a wire frame's colour indices in the finished output.
#pragma once

#include "lines.h"
#include "output.h"

#include <cstddef>
#include <string>
#include <vector>

// What the main pass learns for the frame rewrite.
struct FrameColours {
    std::vector<int> faceSizes;      // vertex count of each face line of the destination
    std::vector<int> colourIndices;  // the source's face colour indices
    size_t faceCount = 0;
    bool frameFound = false;  // the destination has "DEF FRAME" on or above its colour table
};

// Copies the destination to the output with the source's colour table and
// face colour indices in place of its own. False after the failure's message;
// the caller discards the output.
bool transferColours(InputFile& source, InputFile& destination, OutputFile& output, FrameColours& colours);

// Finishes the output with the frame's colour-index line replaced by one
// entry per vertex of every face: the first pass, still open, is read back
// into a second temporary, which takes the output's name. The first pass's
// name goes as soon as it is open for reading, so that no more than one
// temporary ever stands beside the output. Messages of the reading name
// `destinationName`, the file the first pass was made from. False after
// the failure's message, the output discarded.
bool rewriteFrame(OutputFile& output, const FrameColours& colours, const std::string& destinationName);
