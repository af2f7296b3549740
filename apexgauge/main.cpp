// apexgauge: the angle at the middle vertex of a triad of an OFF file's
// vertices, and the regular polygon whose interior angle it is.
#include "angle.h"
#include "lines.h"
#include "messages.h"
#include "offfile.h"
#include "options.h"
#include "output.h"
#include "platform.h"
#include "text.h"

#include <cstdio>
#include <string>

namespace {

// Filled by parseCommandLine and complete only when that returns true.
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
            printFailure(failure(Shared::INVALID_ARGUMENT, taken.argument));
            printUsage();
            return false;
        }
        // The table has the single row -v, so a taken option can only be that one. A second row
        // would need a test of its letter here.
        settings.verbose = true;
    }
    int at = cursor.at;
    // For "apexgauge -v cube.off 0 1 2" argc is 6 and the cursor stops at 2, which leaves the 4
    // operands.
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

Failure checkRange(const Triad& triad, const OffCounts& counts)
{
    if (isVertexNumber(triad.first, counts) && isVertexNumber(triad.second, counts)
        && isVertexNumber(triad.third, counts))
        return {};
    // With 8 vertices the range printed ends at 7. The count is widened before the subtraction, as
    // the lowest int has no int below it.
    return failure(Message::OUTSIDE_RANGE, static_cast<long long>(counts.vertices) - 1);
}

}  // namespace

int main(int argc, char** argv)
{
    startTool(argc, argv);
    Settings settings;
    if (!parseCommandLine(argc, argv, settings))
        return -1;

    InputFile input;
    OffCounts counts;
    TriadVertices positions;
    Failure failed = openInput(input, settings.fileName);
    if (!failed)
        failed = readOffFile(input, settings.triad, counts, positions);
    // Reached after a failed open too, where the null file is passed over.
    closeInput(input);
    if (failed) {
        printFailure(failed);
        return -1;
    }
    std::printf(COUNTS_LINE, counts.vertices, counts.faces, counts.edges);

    // Must precede measureSides: readVertices fills in only vertices the file holds, so a number
    // outside the range would leave its position at the default.
    failed = checkRange(settings.triad, counts);
    if (failed) {
        printFailure(failed);
        return -1;
    }
    SideLengths sides = measureSides(positions);
    // Printed before the check for shared positions, so the verbose output shows a side of length
    // 0 as well.
    if (settings.verbose)
        printSegments(settings.triad, sides);
    TriadAngles angles;
    failed = checkSeparatePositions(settings.triad, sides);
    if (!failed) {
        // Divides by side b, hence the check before it. A square's corner, with sides 1 and 1 and
        // a diagonal b of about 1.414, gives M = 90 and fit = 360 / (180 - 90) = 4.
        angles = computeAngles(sides);
        failed = checkMeasurable(settings.triad, angles);
    }
    if (failed) {
        printFailure(failed);
        return -1;
    }
    printAngles(settings.triad, angles, settings.verbose);
    return 0;
}
