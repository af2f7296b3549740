// apexgauge: the angle at the middle vertex of a triad of an OFF file's
// vertices, and the regular polygon whose interior angle it is.
#include "angle.h"
#include "lines.h"
#include "offfile.h"
#include "options.h"
#include "output.h"
#include "platform.h"
#include "text.h"

#include <cstdio>
#include <string>

namespace {

struct Settings {
    bool verbose = false;
    std::string fileName;
    Triad triad;
};

void printUsage()
{
    printUsageText(apexgauge::USAGE_BEFORE_OPTIONS, apexgauge::OPTIONS, apexgauge::USAGE_AFTER_OPTIONS);
}

// Options first, then exactly the file name and three different vertex
// numbers. False after the message.
bool parseCommandLine(int argc, char** argv, Settings& settings)
{
    ArgumentCursor cursor{argc, argv};
    while (atOption(cursor)) {
        TakenOption taken = takeOption(cursor, apexgauge::OPTIONS);
        if (taken.option == nullptr) {
            printInvalidArgument(taken.argument);
            printUsage();
            return false;
        }
        settings.verbose = true;
    }
    int at = cursor.at;
    if (argc - at != static_cast<int>(std::size(apexgauge::OPERANDS))) {
        printUsage();
        return false;
    }
    settings.fileName = argv[at];
    settings.triad = {readInteger(argv[at + 1]), readInteger(argv[at + 2]), readInteger(argv[at + 3])};
    const Triad& triad = settings.triad;
    if (triad.first == triad.second || triad.second == triad.third || triad.third == triad.first) {
        printUsage();
        return false;
    }
    return true;
}

bool isVertexNumber(int number, const OffCounts& counts)
{
    return number >= 0 && number < counts.vertices;
}

bool checkRange(const Triad& triad, const OffCounts& counts)
{
    if (isVertexNumber(triad.first, counts) && isVertexNumber(triad.second, counts)
        && isVertexNumber(triad.third, counts))
        return true;
    // Wider than int, so the most negative count has an end below it too.
    std::printf("ERROR: Coordinates range from 0 to %lld.\n", static_cast<long long>(counts.vertices) - 1);
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    startTool(argc, argv);
    Settings settings;
    if (!parseCommandLine(argc, argv, settings))
        return -1;

    InputFile input;
    if (!openInputOrReport(input, settings.fileName))
        return -1;
    OffCounts counts;
    TriadVertices positions;
    bool read = readHeader(input) && readCounts(input, counts) && checkLimits(counts)
                && readVertices(input, counts.vertices, settings.triad, positions) && readFaces(input, counts.faces);
    // A file cut short while it was read would give counts of its own.
    read = read && confirmUnchangedOrReport(input);
    closeInput(input);
    if (!read)
        return -1;
    std::printf("apexgauge: Vertices: %d  Faces: %d  Edges: %d\n\n", counts.vertices, counts.faces, counts.edges);

    if (!checkRange(settings.triad, counts))
        return -1;
    SideLengths sides = measureSides(positions, settings.triad, settings.verbose);
    if (!checkSeparatePositions(settings.triad, sides))
        return -1;
    TriadAngles angles = computeAngles(sides);
    if (!checkMeasurable(settings.triad, angles))
        return -1;
    printAngles(settings.triad, angles, settings.verbose);
    return 0;
}
