/*
 * Turns failure records into printed text: the fill kind stored with each format picks the printf
 * call whose arguments match its conversions.
 */
#include "messages.h"

#include "lines.h"
#include "platform.h"

#include <cstdio>

Failure readFailure(const InputFile& input)
{
    // Tested first because a change can be found with no failed read, leaving error at 0.
    if (input.changed)
        return failure(Shared::CHANGED_WHILE_READ, input.name);
    return failure(Shared::READ_FAILED, input.name, input.error);
}

void printFailure(const Failure& failure)
{
    if (!failure)
        return;
    const char* name = failure.name.c_str();
    // The numbers are kept as long long, but %d reads an int; only WIDE_NUMBER passes its value
    // unnarrowed, for %lld.
    int first = static_cast<int>(failure.numbers[0]);
    int second = static_cast<int>(failure.numbers[1]);
    switch (failure.fill) {
    case Fill::NOTHING: std::fputs(failure.format, stdout); break;
    case Fill::NUMBER: std::printf(failure.format, first); break;
    case Fill::NUMBERS: std::printf(failure.format, first, second); break;
    case Fill::WIDE_NUMBER: std::printf(failure.format, failure.numbers[0]); break;
    case Fill::NAME: std::printf(failure.format, name); break;
    case Fill::NAME_AND_ERROR: std::printf(failure.format, name, messageErrorNumber(failure.error)); break;
    case Fill::NAMES: std::printf(failure.format, name, failure.otherName.c_str()); break;
    case Fill::NAMES_AND_ERROR:
        std::printf(failure.format, name, failure.otherName.c_str(), messageErrorNumber(failure.error));
        break;
    }
}

void printFailure(const Failures& failures)
{
    // Either half may be empty and then prints nothing.
    printFailure(failures.first);
    printFailure(failures.then);
}
