// facetblend: gives every face set of a modeller's VRML file a creaseAngle
// (smoothing) statement, or rewrites the statements already there.
#include "lines.h"
#include "messages.h"
#include "options.h"
#include "output.h"
#include "platform.h"
#include "text.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

constexpr double DEFAULT_AMOUNT = 3.14;
// Part of the file format, not the release: it stands in the comment behind
// each statement this tool writes, and stays as it is whatever the
// project's version.
constexpr const char* VERSION_TEXT = "v0.3";
constexpr std::string_view STATEMENT_MARKER = "creaseAngle";
constexpr std::string_view FACE_SET_MARKER = "IndexedFaceSet";

struct Settings {
    double amount = DEFAULT_AMOUNT;
    std::string inputName;
    std::string outputName;
};

void printUsage()
{
    printUsageText(facetblend::USAGE_BEFORE_OPTIONS, facetblend::OPTIONS, facetblend::USAGE_AFTER_OPTIONS);
}

// Amount options first, then the input name and an optional output name.
// False after the message for a refused amount or a missing input.
bool parseCommandLine(int argc, char** argv, Settings& settings)
{
    ArgumentCursor cursor{argc, argv};
    while (atOption(cursor)) {
        TakenOption taken = takeOption(cursor, facetblend::OPTIONS);
        double amount = readReal(taken.value);
        // An infinite amount (-1e999) would write "inf", which no VRML reader takes.
        if (amount == 0.0 || !std::isfinite(amount)) {
            printInvalidArgument(taken.argument);
            printUsage();
            return false;
        }
        settings.amount = amount;
    }
    if (!hasRequiredOperands(cursor, facetblend::OPERANDS)) {
        printUsage();
        return false;
    }
    int at = cursor.at;
    settings.inputName = argv[at];
    settings.outputName = at + 1 < argc ? std::string(argv[at + 1]) : cutFourAndAppend(settings.inputName, ".smooth.wrl");
    return true;
}

void writeStatement(OutputFile& output, double amount)
{
    writeFormatted(output, "creaseAngle %10.15lf\t\t# Statement added or altered by facetblend %s\n", amount,
                   VERSION_TEXT);
}

// Every line holding a statement is written anew; the rest are copied.
LineStatus copyReplacing(InputFile& input, OutputFile& output, double amount)
{
    LineStatus status;
    std::string_view line;
    MarkerScan scan = makeMarkerScan({STATEMENT_MARKER});
    while ((status = copyLinesUntil(input, output, scan)) == LineStatus::LINE
           && (status = readLine(input, line)) == LineStatus::LINE)
        writeStatement(output, amount);
    return status;
}

// Every line naming a face set is copied and followed by a statement.
LineStatus copyInserting(InputFile& input, OutputFile& output, double amount, bool& inserted)
{
    inserted = false;
    LineStatus status;
    std::string_view line;
    MarkerScan scan = makeMarkerScan({FACE_SET_MARKER});
    while ((status = copyLinesUntil(input, output, scan)) == LineStatus::LINE
           && (status = readLine(input, line)) == LineStatus::LINE) {
        writeText(output, line);
        endOpenLine(output);
        writeStatement(output, amount);
        inserted = true;
    }
    return status;
}

// The integer part of the amount, fraction dropped, in full even beyond int.
std::string formatIntegerPart(double amount)
{
    double whole = std::trunc(amount);
    if (whole >= static_cast<double>(INT_MIN) && whole <= static_cast<double>(INT_MAX))
        return std::to_string(static_cast<int>(whole));
    std::string digits;
    appendFormatted(digits, "%.0f", whole);
    return digits;
}

} // namespace

int main(int argc, char** argv)
{
    startTool(argc, argv);
    Settings settings;
    if (!parseCommandLine(argc, argv, settings))
        return -1;

    InputFile input;
    if (!openInputOrReport(input, settings.inputName))
        return -1;
    // The input is read twice; find out now, before an output exists, whether it can be.
    if (!rewindInput(input)) {
        reportReadError(input);
        return -1;
    }
    OutputFile output;
    if (!createOutputOrReport(output, settings.outputName, {&input}))
        return -1;

    bool replacing = false;
    // The first pass: does any line already hold a statement?
    LineStatus status = searchInput(input, STATEMENT_MARKER, replacing);
    if (status != LineStatus::FAILED && !rewindInput(input))
        status = LineStatus::FAILED;
    bool inserted = false;
    if (status != LineStatus::FAILED)
        status = replacing ? copyReplacing(input, output, settings.amount)
                           : copyInserting(input, output, settings.amount, inserted);
    if (status != LineStatus::FAILED && !confirmUnchanged(input))
        status = LineStatus::FAILED;
    closeInput(input);
    if (status == LineStatus::FAILED) {
        reportReadError(input);
        discardOutput(output);
        return -1;
    }
    if (!replacing && !inserted) {
        printFailure(failure(Message::NO_PLACE, settings.inputName));
        discardOutput(output);
        return -1;
    }
    if (!finishOutput(output))
        return -1;

    std::printf(DONE_LINE, formatIntegerPart(settings.amount).c_str(), settings.inputName.c_str(),
                settings.outputName.c_str());
    return 0;
}
