// meshport: converts a modeller's VRML file into a Tessary net text file and,
// with -o, an OFF file.
#include "lines.h"
#include "messages.h"
#include "model.h"
#include "options.h"
#include "output.h"
#include "platform.h"
#include "text.h"
#include "writers.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace {

void printUsage()
{
    printUsageText(meshport::USAGE_BEFORE_OPTIONS, meshport::OPTIONS, meshport::USAGE_AFTER_OPTIONS);
}

struct Names {
    std::string input;
    std::string netText;
    std::string off;
};

// Options first, then the input name and an optional output name. False
// after the message for a refused option or a missing input.
bool parseCommandLine(int argc, char** argv, ConverterOptions& options, Names& names)
{
    ArgumentCursor cursor{argc, argv};
    while (atOption(cursor)) {
        TakenOption taken = takeOption(cursor, meshport::OPTIONS);
        if (taken.option == nullptr) {
            printFailure(failure(Shared::INVALID_ARGUMENT, taken.argument));
            printUsage();
            return false;
        }
        switch (taken.option->letter) {
        case 'm': options.merge = true; break;
        case 'n': options.writeCoordinates = false; break;
        case 'o': options.writeOff = true; break;
        case 'r': options.rhombusDetect = true; break;
        case 's': options.scaleEdges = true; break;
        }
    }
    if (!hasRequiredOperands(cursor, meshport::OPERANDS)) {
        printUsage();
        return false;
    }
    int at = cursor.at;
    names.input = argv[at];
    names.netText = at + 1 < argc ? std::string(argv[at + 1]) : names.input + ".txt";
    names.off = cutFourAndAppend(names.netText, ".off");
    return true;
}

// An output that is an input, or the OFF file that is the net text file,
// would destroy what the run still needs.
Failure checkSameFiles(const ConverterOptions& options, const Names& names, const InputFile& input)
{
    Failure failed = checkNotSameFile(names.netText, input);
    if (!failed && options.writeOff)
        failed = checkNotSameFile(names.off, input);
    if (!failed && options.writeOff)
        failed = checkNotSameTarget(names.off, names.netText);
    return failed;
}

// A glob of models (meshport -o *.wrl) names a model as the output: it must
// never be overwritten with net text.
Failure checkNotModel(const std::string& outputName)
{
    // Its first five bytes tell: a file without a line end is never read whole.
    char start[5] = {};
    bool model = readStartOfFile(outputName, start, sizeof start) && std::string_view(start, sizeof start) == "#VRML";
    return model ? failure(Message::OUTPUT_IS_MODEL, outputName) : Failure{};
}

}  // namespace

int main(int argc, char** argv)
{
    startTool(argc, argv);
    ConverterOptions options;
    Names names;
    if (!parseCommandLine(argc, argv, options, names))
        return -1;

    InputFile input;
    Failure failed = openInput(input, names.input);
    if (!failed)
        failed = checkSameFiles(options, names, input);
    if (!failed)
        failed = checkNotModel(names.netText);
    if (!failed && options.writeOff)
        failed = checkNotModel(names.off);
    if (failed) {
        printFailure(failed);
        return -1;
    }

    ModelTables model;
    failed = readModel(model, input);
    closeInput(input);
    if (failed) {
        printFailure(failed);
        return -1;
    }
    assignPointOffsets(model);
    ModelCounts counts = countModel(model);

    if (options.rhombusDetect)
        markRhombi(model);
    double scaleFactor = 1.0;
    if (options.scaleEdges)
        failed = computeScaleFactor(model, scaleFactor);
    if (failed) {
        printFailure(failed);
        return -1;
    }

    // The input is closed, but what was opened is still known: no output replaces it.
    OutputFile netText;
    failed = createOutput(netText, names.netText, {&input});
    if (failed) {
        printFailure(failed);
        return -1;
    }
    writeNetText(netText, model, counts, options, scaleFactor);
    // The net text needs no edges: they are counted while the disk takes
    // its last bytes, before the wait for them.
    counts.edges = countEdges(model);
    Failures unfinished = finishOutput(netText);
    if (unfinished) {
        printFailure(unfinished);
        return -1;
    }
    if (options.writeOff) {
        OutputFile off;
        failed = createOutput(off, names.off, {&input});
        if (failed) {
            printFailure(failed);
            return -1;
        }
        writeOffFile(off, model, counts, scaleFactor);
        unfinished = finishOutput(off);
        if (unfinished) {
            printFailure(unfinished);
            return -1;
        }
    }

    if (model.faceSets.size() >= 2 && !options.merge)
        std::fputs(MULTIPLE_NETS_WARNING, stdout);
    std::printf(COUNTS_LINE, counts.vertices, counts.faces, counts.edges);
    std::printf(NET_TEXT_DONE, names.input.c_str(), names.netText.c_str());
    if (options.writeOff)
        std::printf(OFF_DONE, names.input.c_str(), names.off.c_str());
    return 0;
}
