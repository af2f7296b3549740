// meshport's reading passes and both writers on the fuzz input as the
// model, under each command-line shape of the AFL campaign.
#include "lines.h"
#include "model.h"
#include "output.h"
#include "writers.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

ConverterOptions shape(bool rhombusDetect, bool scaleEdges, bool writeCoordinates, bool merge)
{
    ConverterOptions options;
    options.writeOff = true;
    options.rhombusDetect = rhombusDetect;
    options.scaleEdges = scaleEdges;
    options.writeCoordinates = writeCoordinates;
    options.merge = merge;
    return options;
}

// -o; -o -r -s; -o -n -m -r
const ConverterOptions SHAPES[] = {shape(false, false, true, false), shape(true, true, true, false),
                                   shape(true, false, false, true)};

// What main does between opening the input and printing its last line.
void convert(std::string_view bytes, const ConverterOptions& options)
{
    InputFile input;
    openMemoryInput(input, "in.wrl", bytes);
    ModelTables model;
    Failure failed = readModel(model, input);
    closeInput(input);
    if (failed)
        return;
    assignPointOffsets(model);
    ModelCounts counts = countModel(model);
    if (options.rhombusDetect)
        markRhombi(model);
    double scaleFactor = 1.0;
    if (options.scaleEdges && computeScaleFactor(model, scaleFactor))
        return;
    std::string text;
    OutputFile netText;
    createMemoryOutput(netText, "out.txt", text);
    writeNetText(netText, model, counts, options, scaleFactor);
    counts.edges = countEdges(model);
    finishOutput(netText);
    std::string off;
    OutputFile offFile;
    createMemoryOutput(offFile, "out.off", off);
    writeOffFile(offFile, model, counts, scaleFactor);
    finishOutput(offFile);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const ConverterOptions& options : SHAPES)
        convert(bytes, options);
    return 0;
}
