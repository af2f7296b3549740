/*
 * Walks a command line over a tool's option table: while atOption holds, takeOption moves the
 * cursor on, until it stands at the operands; takeOption reads its argument without a bounds
 * check, so atOption must come first.
 */
#include "arguments.h"

#include <cstdio>

bool atOption(const ArgumentCursor& cursor)
{
    return cursor.at < cursor.argc && cursor.argv[cursor.at][0] == '-';
}

TakenOption takeOption(ArgumentCursor& cursor, std::span<const Option> options)
{
    const char* argument = cursor.argv[cursor.at++];
    for (const Option& option : options) {
        // Matches whatever the second character is, so rows after a REST row are never reached.
        if (option.value == OptionValue::REST)
            return {&option, argument, argument + 1};
        // Only the second character is compared: where v is a flag, -vx is taken as -v.
        if (option.letter != argument[1])
            continue;
        if (option.value == OptionValue::NONE)
            return {&option, argument, nullptr};
        if (cursor.at >= cursor.argc)
            return {nullptr, argument, nullptr};
        return {&option, argument, cursor.argv[cursor.at++]};
    }
    return {nullptr, argument, nullptr};
}

bool hasRequiredOperands(const ArgumentCursor& cursor, std::span<const Operand> operands)
{
    int required = 0;
    for (const Operand& operand : operands)
        required += operand.required ? 1 : 0;
    return cursor.argc - cursor.at >= required;
}

void printUsageText(const char* before, std::span<const Option> options, const char* after)
{
    std::fputs(before, stdout);
    for (const Option& option : options)
        std::fputs(option.usage, stdout);
    std::fputs(after, stdout);
}
