// The two files meshport writes: the net text file and the OFF file.
#pragma once

#include "lines.h"
#include "model.h"

#include <string>

inline constexpr const char* VERSION_TEXT = "v0.5";

struct ConverterOptions {
    bool merge = false;
    bool writeCoordinates = true;
    bool writeOff = false;
    bool rhombusDetect = false;
    bool scaleEdges = false;
};

// Each creates its file, writes it whole and closes it. On failure it has
// printed the message and removed what it wrote.
bool writeNetText(const std::string& textName, const std::string& inputName, InputFile& input,
                  const ModelTables& model, const ModelCounts& counts, const ConverterOptions& options,
                  double scaleFactor);
bool writeOffFile(const std::string& offName, const std::string& inputName, InputFile& input,
                  const ModelTables& model, const ModelCounts& counts, double scaleFactor);
