// huecarry: gives a copy of one modeller VRML file (the destination) the
// colour table and face colour indices of another (the source), and rebuilds
// the colours of a Tessary wire frame to match.
#include "lines.h"
#include "output.h"
#include "platform.h"
#include "text.h"
#include "transfer.h"

#include <cstdio>
#include <string>

namespace {

void printUsage()
{
    std::printf("Usage: huecarry [vrml source file] [vrml destination file] [output file]\n\n");
    std::printf("huecarry will transfer a Tessary or Ombrel generated vrml's color table\n");
    std::printf("from the source file to the destination file.\n");
    std::printf("The source vrml file and destination vrml are required. The output file is\n");
    std::printf("optional. If the output file name is not supplied, .color.wrl\n");
    std::printf("will be appended to the input file name for the output file name.\n");
    std::printf("Neither the source or original destination file are altered.\n\n");
    std::printf("Note: The number of faces in source and destination must be the same.\n\n");
}

struct Settings {
    std::string source;
    std::string destination;
    std::string output;
};

// There are no options: only the first argument is tested for a "-".
bool parseCommandLine(int argc, char** argv, Settings& settings)
{
    if (argc > 1 && argv[1][0] == '-') {
        std::printf("invalid argument: %s\n\n", argv[1]);
        printUsage();
        return false;
    }
    if (argc < 3) {
        printUsage();
        return false;
    }
    settings.source = argv[1];
    settings.destination = argv[2];
    settings.output = argc > 3 ? std::string(argv[3]) : cutFourAndAppend(settings.destination, ".color.wrl");
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    startTool(argc, argv);
    Settings settings;
    if (!parseCommandLine(argc, argv, settings))
        return -1;

    InputFile source;
    if (!openInputOrReport(source, settings.source))
        return -1;
    InputFile destination;
    if (!openInputOrReport(destination, settings.destination))
        return -1;
    OutputFile output;
    if (!createOutputOrReport(output, settings.output, {&source, &destination}))
        return -1;

    FrameColours colours;
    bool transferred = transferColours(source, destination, output, colours);
    // Read to their last line needed, both must still be what was opened.
    transferred = transferred && confirmUnchangedOrReport(source) && confirmUnchangedOrReport(destination);
    closeInput(source);
    closeInput(destination);
    if (!transferred) {
        discardOutput(output);
        return -1;
    }
    if (colours.frameFound ? !rewriteFrame(output, colours, settings.destination) : !finishOutput(output))
        return -1;

    std::printf("huecarry: File %s color table inserted into %s file. Output is %s\n", settings.source.c_str(),
                settings.destination.c_str(), settings.output.c_str());
    return 0;
}
