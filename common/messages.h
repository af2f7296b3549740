// Message tables and the record a pass returns when something went wrong.
// A tool's texts stand in its TOOL/messages.h, the texts all tools share
// here; only a tool's main prints a Failure. Every text of a table named
// ..._MESSAGES is listed in the DIAGNOSTICS of the man pages of the tools
// that print it (tests/man_diagnostics.py).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

// What fills a text's conversions, in order.
enum class Fill {
    NOTHING,
    NUMBER,           // %d
    NUMBERS,          // %d %d
    WIDE_NUMBER,      // %lld
    NAME,             // %s
    NAME_AND_ERROR,   // %s %d: a file name and the errno its call left
    NAMES,            // %s %s
    NAMES_AND_ERROR,  // %s %s %d
};

template <typename Id>
struct MessageText {
    Id id;
    Fill fill;
    const char* format;
};

// What went wrong: which text, and what fills it.
struct Failure {
    const char* format = nullptr;  // null while nothing went wrong
    Fill fill = Fill::NOTHING;
    std::string name;
    std::string otherName;
    int error = 0;
    long long numbers[2] = {};

    explicit operator bool() const { return format != nullptr; }
};

// What one step that can go wrong twice names, in the order it went wrong:
// a failed write, and then the temporary that could not be removed.
struct Failures {
    Failure first;
    Failure then;

    explicit operator bool() const { return first || then; }
};

// The conversions `fill` stands for, as printf spells them without flags,
// width and precision.
constexpr std::string_view conversionsOf(Fill fill)
{
    switch (fill) {
    case Fill::NOTHING: return "";
    case Fill::NUMBER: return "d";
    case Fill::NUMBERS: return "dd";
    case Fill::WIDE_NUMBER: return "lld";
    case Fill::NAME: return "s";
    case Fill::NAME_AND_ERROR: return "sd";
    case Fill::NAMES: return "ss";
    case Fill::NAMES_AND_ERROR: return "ssd";
    }
    return "?";
}

// Whether `format`'s conversions are exactly those of `fill`, so that no
// text can be printed with the wrong arguments.
constexpr bool fillsFormat(const char* format, Fill fill)
{
    std::string_view wanted = conversionsOf(fill);
    size_t matched = 0;
    for (const char* c = format; *c != '\0'; ++c) {
        if (*c != '%')
            continue;
        ++c;
        while (*c == '-' || *c == '+' || *c == ' ' || *c == '#' || *c == '.' || (*c >= '0' && *c <= '9'))
            ++c;
        do {
            if (matched == wanted.size() || *c != wanted[matched])
                return false;
            ++matched;
        } while (*c++ == 'l');
        --c;
    }
    return matched == wanted.size();
}

// Rows in the order of their ids, each text filled as its row says.
template <typename Id, size_t N>
constexpr bool isWellFormed(const MessageText<Id> (&table)[N])
{
    for (size_t k = 0; k < N; ++k)
        if (static_cast<size_t>(table[k].id) != k || !fillsFormat(table[k].format, table[k].fill))
            return false;
    return true;
}

// The texts every tool may print: the refusal of an argument, the messages
// of opening, reading and writing files in common/, and the limit on points
// that two tools share.
enum class Shared {
    INVALID_ARGUMENT,
    OPEN_FOR_READ,
    OPEN_FOR_WRITE,
    READ_FAILED,
    CHANGED_WHILE_READ,
    OUT_OF_MEMORY,
    WRITE_FAILED,
    SAME_FILE,
    TEMPORARY_LEFT,
    TOO_MANY_POINTS,
};

inline constexpr MessageText<Shared> SHARED_MESSAGES[] = {
    // The usage text follows.
    {Shared::INVALID_ARGUMENT, Fill::NAME, "invalid argument: %s\n\n"},
    {Shared::OPEN_FOR_READ, Fill::NAME_AND_ERROR, "Cannot open file %s for read. error no = %d\n"},
    {Shared::OPEN_FOR_WRITE, Fill::NAME_AND_ERROR, "Cannot open file %s for write. error no = %d\n"},
    {Shared::READ_FAILED, Fill::NAME_AND_ERROR, "Cannot read file %s. error no = %d\n"},
    {Shared::CHANGED_WHILE_READ, Fill::NAME, "Cannot read file %s. It changed while it was read.\n"},
    {Shared::OUT_OF_MEMORY, Fill::NAME, "Cannot read file %s. Not enough memory.\n"},
    {Shared::WRITE_FAILED, Fill::NAME_AND_ERROR, "Cannot write file %s. error no = %d\n"},
    {Shared::SAME_FILE, Fill::NAMES, "Error: output file %s is the same file as %s\n"},
    // The temporary's folder and its name in it.
    {Shared::TEMPORARY_LEFT, Fill::NAMES_AND_ERROR, "Cannot remove temporary file %s%s. error no = %d\n"},
    // Like every limit message: two blanks before the number, no line end.
    {Shared::TOO_MANY_POINTS, Fill::NUMBER, "Error: Maximum Number of Coordinates is  %d"},
};
static_assert(isWellFormed(SHARED_MESSAGES));

// The table of each kind of id. A tool names its own once, beside it:
//     template <> inline constexpr MessageTable<Message> MESSAGES_OF<Message> = TOOL_MESSAGES;
template <typename Id>
using MessageTable = std::span<const MessageText<Id>>;

template <typename Id>
inline constexpr MessageTable<Id> MESSAGES_OF{};

template <>
inline constexpr MessageTable<Shared> MESSAGES_OF<Shared> = SHARED_MESSAGES;

template <typename Id>
constexpr const MessageText<Id>& textOf(Id id)
{
    static_assert(!MESSAGES_OF<Id>.empty(), "the table of these ids is not named in MESSAGES_OF");
    return MESSAGES_OF<Id>[static_cast<size_t>(id)];
}

// A Failure of the text `id` names.
template <typename Id>
Failure failure(Id id, long long first = 0, long long second = 0)
{
    const auto& text = textOf(id);
    Failure made;
    made.format = text.format;
    made.fill = text.fill;
    made.numbers[0] = first;
    made.numbers[1] = second;
    return made;
}

template <typename Id>
Failure failure(Id id, std::string_view name, int error = 0)
{
    Failure made = failure(id);
    made.name = name;
    made.error = error;
    return made;
}

template <typename Id>
Failure failure(Id id, std::string_view name, std::string_view otherName, int error = 0)
{
    Failure made = failure(id, name, error);
    made.otherName = otherName;
    return made;
}

struct InputFile;

// Why reading `input` failed: it changed while it was read, or the errno
// of the failed read or seek.
Failure readFailure(const InputFile& input);

// Prints the text on standard output, an error number as the Linux number;
// nothing while nothing went wrong.
void printFailure(const Failure& failure);
void printFailure(const Failures& failures);
