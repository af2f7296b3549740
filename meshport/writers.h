// The two files meshport writes: the net text file and the OFF file.
#pragma once

#include "model.h"
#include "output.h"

// Part of the file formats, not the release: it stands in the comment at
// the head of each net text and OFF file ("converted ... by meshport v0.5"),
// and stays as it is whatever the project's version.
inline constexpr const char* VERSION_TEXT = "v0.5";

struct ConverterOptions {
    bool merge = false;
    bool writeCoordinates = true;
    bool writeOff = false;
    bool rhombusDetect = false;
    bool scaleEdges = false;
};

// Each writes its whole file into an output just created; finishing it is
// the caller's.
void writeNetText(OutputFile& output, const ModelTables& model, const ModelCounts& counts,
                  const ConverterOptions& options, double scaleFactor);
void writeOffFile(OutputFile& output, const ModelTables& model, const ModelCounts& counts, double scaleFactor);
