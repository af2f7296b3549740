// The rows of a tool's command-line table (TOOL/options.h) and the walk of
// the options that every tool's parser makes over its table. The same rows
// are dumped at build time for the completion, the page's forms and the
// man-page check, so a tool's options are written once.
#pragma once

#include <span>

// How an option gets its value.
enum class OptionValue {
    NONE,  // a flag: -o
    NEXT,  // the next argument, whatever it looks like: -f Gold
    REST,  // the argument itself after its dash, whatever its second character: -2.5
};

// What a value is, for those who offer one (the completion, the page).
enum class ValueKind {
    NONE,
    MATERIAL,  // a built-in material's name or an image name
    INTEGER,
    REAL,
};

struct Option {
    // The second character that selects it; for REST the letter that the
    // usage text and the man page write in its place (facetblend's -n).
    char letter;
    OptionValue value;
    ValueKind kind;
    // Its lines of the usage text, printed in the table's order.
    const char* usage;
    // A few words on what it does, for the page's form.
    const char* summary;
};

// What an argument after the options is.
enum class OperandKind {
    VRML,    // a VRML model the tool reads
    OFF,     // an OFF file the tool reads
    OUTPUT,  // a file the tool writes
    VERTEX,  // a vertex number
};

struct Operand {
    const char* name;
    OperandKind kind;
    bool required;
    const char* summary;
};

// The parser's place on the command line: `at` is the next argument.
struct ArgumentCursor {
    int argc;
    char** argv;
    int at = 1;
};

// Whether the next argument is an option: options run from the first
// argument up to the first that does not begin with "-".
bool atOption(const ArgumentCursor& cursor);

struct TakenOption {
    const Option* option;  // null: refused (no row, or no value left)
    const char* argument;  // as typed, for "invalid argument"
    const char* value;     // NEXT: the next argument; REST: the text after the dash
};

// Takes the option at the cursor, with its value, and moves past both.
TakenOption takeOption(ArgumentCursor& cursor, std::span<const Option> options);

// The operands left at the cursor are at least the required ones.
bool hasRequiredOperands(const ArgumentCursor& cursor, std::span<const Operand> operands);

// The usage text: the lines before the options, each option's lines in the
// table's order, and those after them.
void printUsageText(const char* before, std::span<const Option> options, const char* after);
