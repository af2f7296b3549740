// Markers, tokens, number readings and derived names shared by the tools.
#pragma once

#include <bit>
#include <cstdarg>
#include <cstdint>
#include <cstring>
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

// Words of eight bytes, for the scans that go through many short lines:
// a branch per byte, mispredicted wherever a run of digits or separators
// ends, costs more than the arithmetic on a whole word. A word's first byte
// is its lowest, on any machine.
inline constexpr uint64_t EVERY_BYTE = 0x0101010101010101ULL;
inline constexpr uint64_t LOW_BITS = 0x7f7f7f7f7f7f7f7fULL;
inline constexpr uint64_t TOP_BITS = 0x8080808080808080ULL;

inline uint64_t loadWord(const char* c)
{
    uint64_t word;
    std::memcpy(&word, c, 8);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    return word;
}

// The top bit of each byte of `word` that is 0, and no other bit: exact,
// also for the bytes at and above 0x80.
inline uint64_t zeroBytes(uint64_t word)
{
    return ~(((word & LOW_BITS) + LOW_BITS) | word | LOW_BITS);
}

// The top bit of each byte of `word` that is `c`.
inline uint64_t bytesEqual(uint64_t word, char c)
{
    return zeroBytes(word ^ (EVERY_BYTE * static_cast<unsigned char>(c)));
}

// How many of the eight bytes at `c` come before the first whose top bit
// `marks` sets; 8 when it sets none.
inline int bytesBefore(uint64_t marks)
{
    return marks == 0 ? 8 : std::countr_zero(marks) / 8;
}

// How many bytes' top bits `marks` sets, each 0 or 1, gathered in the top byte.
inline size_t countMarks(uint64_t marks)
{
    return static_cast<size_t>((((marks & TOP_BITS) >> 7) * EVERY_BYTE) >> 56);
}

// How many bytes of `text` are `c`, eight a step: the bulk scans count the
// line ends of every line they pass over.
size_t countByte(std::string_view text, char c);

// The digits at the start of `word`, when there are fewer than eight: their
// count, with their value in `value`. 8 when all eight bytes are digits.
inline int readDigitWord(uint64_t word, unsigned long long& value)
{
    // A digit's byte becomes its value, any other byte one above 9.
    const uint64_t values = word ^ (EVERY_BYTE * '0');
    const int run = bytesBefore((values | ((values & LOW_BITS) + EVERY_BYTE * 0x76)) & TOP_BITS);
    if (run == 0 || run == 8) {
        value = 0;
        return run;
    }
    // The run's bytes moved to the top, zeros before them, then the digits
    // joined in pairs, fours and the eight.
    uint64_t v = values << (8 * (8 - run));
    v = ((v & 0x0f0f0f0f0f0f0f0fULL) * 2561) >> 8;
    v = ((v & 0x00ff00ff00ff00ffULL) * 6553601) >> 16;
    value = ((v & 0x0000ffff0000ffffULL) * 42949672960001ULL) >> 32;
    return run;
}

// The top bits of `marks` gathered into one byte: bit k for byte k.
inline unsigned gatherTopBits(uint64_t marks)
{
    return static_cast<unsigned>((((marks & TOP_BITS) >> 7) * 0x0102040810204080ULL) >> 56);
}

// Hands every integer token of `line` to `take(number, hasDigits)`, in
// order, read as nextToken with INTEGER_SEPARATORS and then scanInteger
// read it (no digits: 0 and false). Stops as soon as `take` returns false.
//
// Face lines hold most of a model's bytes, and a branch per byte,
// mispredicted wherever a number ends, would cost more than the reading:
// the line is taken 64 bytes at a time, copied with what follows them into
// a block padded with zeros, where a mask with a bit per byte marks where
// tokens start. A token that starts with a digit or a sign and a digit and
// holds fewer than eight digits is read from one word; any other is read by
// scanInteger.
template <typename Take>
void forEachIntegerToken(std::string_view line, Take take)
{
    constexpr size_t SPAN = 64;
    constexpr size_t PADDED = SPAN + 16;  // a token at the span's end is read whole, sign and eight bytes
    bool afterToken = false;              // the byte before the span belongs to a token
    for (size_t at = 0; at < line.size(); at += SPAN) {
        const size_t left = line.size() - at;
        alignas(8) char block[PADDED];
        if (left >= PADDED) {
            std::memcpy(block, line.data() + at, PADDED);
        } else {
            std::memset(block, 0, PADDED);
            std::memcpy(block, line.data() + at, left);
        }
        uint64_t inTokens = 0;
        const size_t words = left >= SPAN ? SPAN / 8 : (left + 7) / 8;
        for (size_t w = 0; w < words; ++w) {
            const uint64_t word = loadWord(block + 8 * w);
            const uint64_t separators = bytesEqual(word, ' ') | bytesEqual(word, ',') | bytesEqual(word, '.');
            inTokens |= static_cast<uint64_t>(gatherTopBits(~separators)) << (8 * w);
        }
        if (left < SPAN)
            inTokens &= (uint64_t{1} << left) - 1;
        uint64_t starts = inTokens & ~((inTokens << 1) | (afterToken ? 1 : 0));
        afterToken = (inTokens >> 63) != 0;
        while (starts != 0) {
            const size_t p = static_cast<size_t>(std::countr_zero(starts));
            starts &= starts - 1;
            const char* token = block + p;
            const bool sign = *token == '-' || *token == '+';
            unsigned long long magnitude = 0;
            const int run = readDigitWord(loadWord(token + sign), magnitude);
            int value = 0;
            bool digits = true;
            if (run > 0 && run < 8) {
                value = *token == '-' ? -static_cast<int>(magnitude) : static_cast<int>(magnitude);
            } else if (run == 0 && !sign && *token > ' ') {
                digits = false;  // no white space, sign or digit: a word
            } else {
                // The token up to the next separator, as nextToken takes it.
                size_t first = at + p;
                size_t stop = first + 1;
                while (stop < line.size() && !isSeparator(line[stop], INTEGER_SEPARATORS))
                    ++stop;
                std::string_view text = line.substr(first, stop - first);
                digits = scanInteger(text, value);
            }
            if (!take(value, digits))
                return;
        }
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
