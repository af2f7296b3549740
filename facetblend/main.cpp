// facetblend: gives every face set of a modeller's VRML file a creaseAngle
// (smoothing) statement, or rewrites the statements already there.
#include "blend.h"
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
            printFailure(failure(Shared::INVALID_ARGUMENT, taken.argument));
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
    settings.outputName =
        at + 1 < argc ? std::string(argv[at + 1]) : cutFourAndAppend(settings.inputName, ".smooth.wrl");
    return true;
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

}  // namespace

int main(int argc, char** argv)
{
    startTool(argc, argv);
    Settings settings;
    if (!parseCommandLine(argc, argv, settings))
        return -1;

    InputFile input;
    Failure failed = openInput(input, settings.inputName);
    // The input is read twice; find out now, before an output exists, whether it can be.
    if (!failed && !rewindInput(input))
        failed = readFailure(input);
    OutputFile output;
    if (!failed)
        failed = createOutput(output, settings.outputName, {&input});
    if (failed) {
        printFailure(failed);
        return -1;
    }

    BlendResult result = blendModel(input, output, settings.amount);
    closeInput(input);
    if (result == BlendResult::READ_FAILED)
        failed = readFailure(input);
    else if (result == BlendResult::NO_PLACE)
        failed = failure(Message::NO_PLACE, settings.inputName);
    Failures ended = endOutput(output, failed);
    if (ended) {
        printFailure(ended);
        return -1;
    }

    std::printf(DONE_LINE, formatIntegerPart(settings.amount).c_str(), settings.inputName.c_str(),
                settings.outputName.c_str());
    return 0;
}
