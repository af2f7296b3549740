// Markers, tokens, number readings and derived names shared by the tools.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

// Case-sensitive search anywhere in the line, comments and longer words included.
inline bool hasMarker(std::string_view line, std::string_view marker)
{
    return line.find(marker) != std::string_view::npos;
}

inline constexpr std::string_view REAL_SEPARATORS = " ,";
inline constexpr std::string_view INTEGER_SEPARATORS = " ,.";

// Takes the next token of `rest` into `token`. Separators merge and are
// skipped before a token; tab and newline are not separators, so a line end
// after a separator is a token of its own. Returns false when none is left.
inline bool isSeparator(char c, std::string_view separators)
{
    // A plain loop: the sets hold two or three characters, and a library
    // search per character would cost more than the comparisons.
    for (char separator : separators)
        if (c == separator)
            return true;
    return false;
}

inline bool nextToken(std::string_view& rest, std::string_view separators, std::string_view& token)
{
    size_t first = 0;
    while (first < rest.size() && isSeparator(rest[first], separators))
        ++first;
    if (first == rest.size()) {
        rest = {};
        return false;
    }
    size_t last = first + 1;
    while (last < rest.size() && !isSeparator(rest[last], separators))
        ++last;
    token = rest.substr(first, last - first);
    rest.remove_prefix(last);
    return true;
}

// Hands every three tokens of a value line to `take(tokens)`, in order; one
// or two left at its end are dropped, so a triple never continues on the next
// line. Stops and returns false as soon as `take` returns false.
template <typename Take>
bool forEachTriple(std::string_view line, Take take)
{
    std::string_view tokens[3];
    int held = 0;
    while (nextToken(line, REAL_SEPARATORS, tokens[held])) {
        if (++held < 3)
            continue;
        held = 0;
        if (!take(tokens))
            return false;
    }
    return true;
}

// How many tokens nextToken takes from `line` with `separators`, without
// taking them.
size_t countTokens(std::string_view line, std::string_view separators);

// How many triples forEachTriple hands out for `line`, without taking them:
// for the many lines whose values are only counted.
size_t countTriples(std::string_view line);

// Hands every integer token of `line` to `take(number, hasDigits)`, in
// order, read as nextToken with INTEGER_SEPARATORS and then scanInteger
// read it (no digits: 0 and false), in one sweep over the line: face lines
// hold most of a model's bytes. Stops as soon as `take` returns false.
template <typename Take>
void forEachIntegerToken(std::string_view line, Take take)
{
    const char* c = line.data();
    const char* const end = c + line.size();
    auto separates = [](char k) { return k == ' ' || k == ',' || k == '.'; };
    auto isDigit = [](char k) { return static_cast<unsigned char>(k - '0') < 10; };
    for (;;) {
        while (c < end && separates(*c))
            ++c;
        if (c == end)
            return;
        // White space that is no separator may lead a token (a tab, a line end).
        while (c < end && (*c == '\t' || *c == '\n' || *c == '\r' || *c == '\v' || *c == '\f'))
            ++c;
        bool negative = false;
        if (c < end && (*c == '+' || *c == '-')) {
            negative = *c == '-';
            ++c;
        }
        const char* first = c;
        // Eighteen digits fit in 64 bits; only longer runs need saturating
        // on the way.
        const char* unchecked = end - c > 18 ? c + 18 : end;
        unsigned long long magnitude = 0;
        for (; c < unchecked && isDigit(*c); ++c)
            magnitude = magnitude * 10 + static_cast<unsigned>(*c - '0');
        const unsigned long long limit = negative ? 2147483648ULL : 2147483647ULL;
        for (; c < end && isDigit(*c); ++c)
            magnitude = magnitude < limit ? magnitude * 10 + static_cast<unsigned>(*c - '0') : limit;
        if (magnitude > limit)
            magnitude = limit;
        bool digits = c != first;
        while (c < end && !separates(*c))
            ++c;
        long long value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
        if (!take(static_cast<int>(value), digits))
            return;
    }
}

// The line up to its first `c` (the whole line when it holds none).
inline std::string_view cutAtFirst(std::string_view line, char c)
{
    return line.substr(0, line.find(c));
}

// The line up to its last `c`, which goes too (the whole line when it holds none).
inline std::string_view cutAtLast(std::string_view line, char c)
{
    size_t at = line.rfind(c);
    return at == std::string_view::npos ? line : line.substr(0, at);
}

// Decimal readings of the standard conversions: leading white space skipped,
// an optional sign, the longest leading part that forms a number; no number
// gives 0. Only decimal notation counts ("inf", "nan" and "0x10" read as 0 or
// as their leading "0"). Integers saturate at the limits of int.

// Reads an integer from the front of `text`, skipping white space first; on
// success `text` continues after it. Returns false, `text` unchanged, when no
// digits stand there.
bool scanInteger(std::string_view& text, int& value);

int readInteger(std::string_view text);
double readReal(std::string_view text);

// Truncates toward zero without overflow: NaN gives 0, values beyond the
// range of int give its limits.
int saturateToInt(double value);

// Removes the last four characters of `name` (whatever they are) and appends
// `suffix`. The cut stays within the name's last component (after the last
// of PATH_SEPARATORS), and a component of four characters or fewer is kept
// whole, so the new name stands beside the old one and never lacks a file name.
// It is counted and cut in characters: each well-formed UTF-8 sequence is
// one, and so is each byte that belongs to none, so no character is split.
std::string cutFourAndAppend(std::string_view name, std::string_view suffix);

// `name` with every carriage return and line feed written as "?", for a name
// quoted in a comment line that must stay one line.
std::string withoutLineEnds(std::string_view name);

// Room for any double in fixed notation with up to MAX_FIXED_DECIMALS
// decimals (a sign, 309 digits, the point and the decimals) and a width of
// up to that many characters.
inline constexpr int MAX_FIXED_DECIMALS = 20;
inline constexpr size_t FIXED_TEXT_SIZE = 1 + 309 + 1 + MAX_FIXED_DECIMALS;

// Writes `value` at `first` as printf's "%*.*f" writes it with `width` and
// `decimals` (at most MAX_FIXED_DECIMALS) and returns the end: the digits
// rounded from the exact binary value, without the locale, and blanks in
// front up to the width. `first` has FIXED_TEXT_SIZE bytes of room.
char* formatFixed(char* first, double value, int width, int decimals);

// printf-style formatting appended to `text`, of any length. The tools never
// set a locale, so numbers come out in the "C" locale.
void appendFormatted(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendFormattedList(std::string& text, const char* format, std::va_list arguments);
