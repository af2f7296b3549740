// skinwrap: adds image textures or built-in materials to the faces of a
// modeller's VRML file and to the cylinders and balls of a Tessary wire frame.
#include "lines.h"
#include "messages.h"
#include "options.h"
#include "output.h"
#include "platform.h"
#include "rewrite.h"
#include "text.h"
#include "values.h"

#include <charconv>
#include <climits>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

// Waits only for a person at a terminal: a script or a pipe must never hang.
void pauseForEnter()
{
    if (!isInteractive())
        return;
    std::printf("Press Enter to continue . . .");
    std::fflush(stdout);
    int c = 0;
    do
        c = std::getchar();
    while (c != '\n' && c != EOF);
}

void printUsage()
{
    printUsageText(skinwrap::USAGE_BEFORE_OPTIONS, skinwrap::OPTIONS, skinwrap::USAGE_AFTER_OPTIONS);
    pauseForEnter();
    std::printf(skinwrap::USAGE_MATERIALS, MATERIALS_PAGE);
}

bool refuseArgument(const char* argument)
{
    printFailure(failure(Shared::INVALID_ARGUMENT, argument));
    printUsage();
    return false;
}

// The leading integer of `text` as the standard conversion reads it (no
// digits give 0). False when the digits stand for a number beyond int, which
// the saturating reading would silently turn into a limit.
bool readScale(std::string_view text, int& scale)
{
    std::string_view rest = text;
    if (!scanInteger(rest, scale)) {
        scale = 0;
        return true;
    }
    if (scale != INT_MAX && scale != INT_MIN)
        return true;
    std::string_view number = text.substr(0, text.size() - rest.size());
    number.remove_prefix(number.find_first_of("+-0123456789"));
    if (number.front() == '+')
        number.remove_prefix(1);
    int exact = 0;
    return std::from_chars(number.data(), number.data() + number.size(), exact).ec == std::errc{};
}

// Options first, each with the next argument as its value; then the input
// name and an optional output name. False after the message for a refused
// option or a missing input name or target.
bool parseCommandLine(int argc, char** argv, Settings& settings)
{
    ArgumentCursor cursor{argc, argv};
    while (atOption(cursor)) {
        TakenOption taken = takeOption(cursor, skinwrap::OPTIONS);
        if (taken.option == nullptr)
            return refuseArgument(taken.argument);
        switch (taken.option->letter) {
        case 'f': takeTargetValue(settings.targets[FACES], taken.value); break;
        case 'c': takeTargetValue(settings.targets[CYLINDERS], taken.value); break;
        case 'v': takeTargetValue(settings.targets[VERTICES], taken.value); break;
        case 's':
            if (!readScale(taken.value, settings.scale) || settings.scale == 0)
                return refuseArgument(taken.value);
            break;
        }
    }
    bool anyTarget = settings.targets[FACES].requested || settings.targets[CYLINDERS].requested
                     || settings.targets[VERTICES].requested;
    if (!hasRequiredOperands(cursor, skinwrap::OPERANDS) || !anyTarget) {
        printUsage();
        return false;
    }
    int at = cursor.at;
    settings.inputName = argv[at];
    settings.outputName =
        at + 1 < argc ? std::string(argv[at + 1]) : cutFourAndAppend(settings.inputName, ".texture.wrl");
    return true;
}

// A URL, or a local file that is missing or cannot be read, gets a warning;
// the output stands either way.
void checkTextureFiles(const Settings& settings)
{
    static constexpr Message WARNINGS[TARGET_COUNT] = {Message::NO_FACES_FILE, Message::NO_CYLINDERS_FILE,
                                                       Message::NO_VERTICES_FILE};
    for (int target = FACES; target < TARGET_COUNT; ++target) {
        const Target& wanted = settings.targets[target];
        if (!wanted.imageTarget)
            continue;
        // Asked without opening it: a FIFO or a device must not hold the run.
        if (!mayRead(wanted.textureName))
            printFailure(failure(WARNINGS[target], wanted.textureName));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    startTool(argc, argv);
    Settings settings;
    if (!parseCommandLine(argc, argv, settings))
        return -1;

    InputFile input;
    OutputFile output;
    Failure failed = openInput(input, settings.inputName);
    if (!failed)
        failed = createOutput(output, settings.outputName, {&input});
    if (failed) {
        printFailure(failed);
        return -1;
    }

    PassResult result = rewriteModel(input, output, settings);
    if (result != PassResult::READ_FAILED && !confirmUnchanged(input))
        result = PassResult::READ_FAILED;
    closeInput(input);
    if (result == PassResult::READ_FAILED)
        failed = readFailure(input);
    else if (result == PassResult::NOTHING_INSERTED)
        failed = failure(Message::NO_PLACE, settings.inputName);
    Failures ended = endOutput(output, failed);
    if (ended) {
        printFailure(ended);
        return -1;
    }

    checkTextureFiles(settings);
    std::printf(DONE_LINE, settings.inputName.c_str(), settings.outputName.c_str());
    return 0;
}
