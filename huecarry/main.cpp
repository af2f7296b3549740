// huecarry: gives a copy of one modeller VRML file (the destination) the
// colour table and face colour indices of another (the source), and rebuilds
// the colours of a Tessary wire frame to match.
#include "lines.h"
#include "messages.h"
#include "options.h"
#include "output.h"
#include "platform.h"
#include "text.h"
#include "transfer.h"

#include <cstdio>
#include <string>

namespace {

void printUsage()
{
    printUsageText(huecarry::USAGE_BEFORE_OPTIONS, huecarry::OPTIONS, huecarry::USAGE_AFTER_OPTIONS);
}

struct Settings {
    std::string source;
    std::string destination;
    std::string output;
};

// The table has no options, so a first argument with a "-" is refused and
// only it is tested.
bool parseCommandLine(int argc, char** argv, Settings& settings)
{
    ArgumentCursor cursor{argc, argv};
    while (atOption(cursor)) {
        TakenOption taken = takeOption(cursor, huecarry::OPTIONS);
        if (taken.option == nullptr) {
            printFailure(failure(Shared::INVALID_ARGUMENT, taken.argument));
            printUsage();
            return false;
        }
    }
    if (!hasRequiredOperands(cursor, huecarry::OPERANDS)) {
        printUsage();
        return false;
    }
    settings.source = argv[1];
    settings.destination = argv[2];
    settings.output = argc > 3 ? std::string(argv[3]) : cutFourAndAppend(settings.destination, ".color.wrl");
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    startTool(argc, argv);
    Settings settings;
    if (!parseCommandLine(argc, argv, settings))
        return -1;

    InputFile source;
    InputFile destination;
    Failure failed = openInput(source, settings.source);
    if (!failed)
        failed = openInput(destination, settings.destination);
    // Both are read twice; find out now, before an output exists, whether they can be.
    for (InputFile* input : {&source, &destination})
        if (!failed && !rewindInput(*input))
            failed = readFailure(*input);
    OutputFile output;
    if (!failed)
        failed = createOutput(output, settings.output, {&source, &destination});
    if (failed) {
        printFailure(failed);
        return -1;
    }

    TransferPlan plan;
    failed = gatherTransfer(source, destination, plan);
    if (!failed)
        failed = writeTransfer(source, destination, plan, output);
    // Read to their last line needed, both must still be what was opened.
    for (InputFile* input : {&source, &destination})
        if (!failed && !confirmUnchanged(*input))
            failed = readFailure(*input);
    closeInput(source);
    closeInput(destination);
    Failures ended = endOutput(output, failed);
    if (ended) {
        printFailure(ended);
        return -1;
    }

    std::printf(DONE_LINE, settings.source.c_str(), settings.destination.c_str(), settings.output.c_str());
    return 0;
}
