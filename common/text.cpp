#include "text.h"

#include "platform.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

size_t skipSpace(std::string_view text, size_t at)
{
    while (at < text.size() && isSpace(text[at]))
        ++at;
    return at;
}

}  // namespace

// Eight characters are looked at a step, in a word whose bytes' top bits
// mark the separators; character by character, as nextToken goes, costs
// several times more on a line that is mostly digits.
size_t countTokens(std::string_view line, std::string_view separators)
{
    size_t count = 0;
    bool afterSeparator = true;
    size_t at = 0;
    for (; line.size() - at >= 8; at += 8) {
        const uint64_t word = loadWord(line.data() + at);
        uint64_t marks = 0;
        for (char separator : separators)
            marks |= bytesEqual(word, separator);
        // Byte k is marked when byte k - 1 is a separator.
        uint64_t follows = (marks << 8) | (afterSeparator ? 0x80 : 0);
        count += countMarks(follows & ~marks);
        afterSeparator = (marks >> 63) != 0;
    }
    for (; at < line.size(); ++at) {
        bool separator = isSeparator(line[at], separators);
        if (afterSeparator && !separator)
            ++count;
        afterSeparator = separator;
    }
    return count;
}

size_t countByte(std::string_view text, char c)
{
    size_t count = 0;
    size_t at = 0;
    for (; text.size() - at >= 8; at += 8) {
        count += countMarks(bytesEqual(loadWord(text.data() + at), c));
    }
    for (; at < text.size(); ++at)
        count += text[at] == c ? 1 : 0;
    return count;
}

size_t countTriples(std::string_view line)
{
    // The separators known here, so that their loop unrolls.
    return countTokens(line, REAL_SEPARATORS) / 3;
}

bool scanInteger(std::string_view& text, int& value)
{
    size_t at = skipSpace(text, 0);
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    if (at >= text.size() || !isDigit(text[at]))
        return false;
    long long magnitude = 0;
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    for (; at < text.size() && isDigit(text[at]); ++at) {
        if (magnitude < limit)
            magnitude = magnitude * 10 + (text[at] - '0');
        if (magnitude > limit)
            magnitude = limit;
    }
    value = static_cast<int>(negative ? -magnitude : magnitude);
    text.remove_prefix(at);
    return true;
}

int readInteger(std::string_view text)
{
    int value = 0;
    return scanInteger(text, value) ? value : 0;
}

double readReal(std::string_view text)
{
    size_t at = skipSpace(text, 0);
    size_t begin = at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        ++at;
    size_t digits = 0;
    while (at < text.size() && isDigit(text[at])) {
        ++at;
        ++digits;
    }
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && isDigit(text[at])) {
            ++at;
            ++digits;
        }
    }
    if (digits == 0)
        return 0.0;
    size_t mantissaEnd = at;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        size_t exponent = at + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-'))
            ++exponent;
        if (exponent < text.size() && isDigit(text[exponent])) {
            while (exponent < text.size() && isDigit(text[exponent]))
                ++exponent;
            mantissaEnd = exponent;
        }
    }
    std::string_view number = text.substr(begin, mantissaEnd - begin);
    bool negative = number.front() == '-';
    if (number.front() == '+' || number.front() == '-')
        number.remove_prefix(1);
    double value = 0.0;
#if defined(__cpp_lib_to_chars)
    auto result = std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Overflow must give infinity and underflow zero, as the standard
        // conversion does; strtod on the checked decimal text tells which.
        value = std::strtod(std::string(number).c_str(), nullptr);
    }
#else
    // A library without from_chars for reals (libc++ before 17): strtod on
    // the checked decimal text, which the "C" locale reads the same way.
    value = std::strtod(std::string(number).c_str(), nullptr);
#endif
    return negative ? -value : value;
}

int saturateToInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

namespace {

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0
// (overlong forms, surrogates and values beyond U+10FFFF are not well formed).
size_t utf8SequenceLength(std::string_view text)
{
    unsigned char lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80)
        return 1;
    size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
    if (length == 0 || text.size() < length)
        return 0;
    for (size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80)
            return 0;
    unsigned char second = static_cast<unsigned char>(text[1]);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90)
        || (lead == 0xF4 && second > 0x8F))
        return 0;
    return length;
}

// Where each character of `text` starts: a well-formed UTF-8 sequence is one
// character, and so is each byte that is part of none.
void findCharacterStarts(std::string_view text, std::vector<size_t>& starts)
{
    starts.clear();
    for (size_t at = 0; at < text.size();) {
        starts.push_back(at);
        at += std::max<size_t>(utf8SequenceLength(text.substr(at)), 1);
    }
}

}  // namespace

std::string cutFourAndAppend(std::string_view name, std::string_view suffix)
{
    constexpr size_t CUT = 4;
    std::string_view component = name.substr(folderPart(name).size());
    size_t kept = name.size();
    std::vector<size_t> starts;
    findCharacterStarts(component, starts);
    // Characters, not bytes: "tête" stays whole, and no character is split
    // in a name that is not UTF-8 throughout.
    if (starts.size() > CUT)
        kept = name.size() - component.size() + starts[starts.size() - CUT];
    std::string result(name.substr(0, kept));
    result += suffix;
    return result;
}

std::string withoutLineEnds(std::string_view name)
{
    std::string result(name);
    for (char& c : result)
        if (c == '\r' || c == '\n')
            c = '?';
    return result;
}

void appendFormattedList(std::string& text, const char* format, std::va_list arguments)
{
    constexpr size_t FIRST_TRY = 128;
    std::va_list again;
    va_copy(again, arguments);
    size_t start = text.size();
    text.resize(start + FIRST_TRY);
    // The string's own terminator slot takes vsnprintf's NUL.
    int length = std::vsnprintf(text.data() + start, FIRST_TRY + 1, format, arguments);
    if (length < 0) {
        text.resize(start);
    } else {
        text.resize(start + static_cast<size_t>(length));
        if (static_cast<size_t>(length) > FIRST_TRY)
            std::vsnprintf(text.data() + start, static_cast<size_t>(length) + 1, format, again);
    }
    va_end(again);
}

char* formatFixed(char* first, double value, int width, int decimals)
{
#if defined(__cpp_lib_to_chars)
    // Fixed notation with a precision rounds exactly, as printf does, and
    // costs a fraction of it.
    if (std::isfinite(value)) {
        char* end = std::to_chars(first, first + FIXED_TEXT_SIZE, value, std::chars_format::fixed, decimals).ptr;
        long pad = width - (end - first);
        if (pad > 0) {
            std::copy_backward(first, end, end + pad);
            std::fill(first, first + pad, ' ');
            end += pad;
        }
        return end;
    }
#endif
    // Infinities and NaNs as each C library's printf spells them; a library
    // without to_chars for reals (libc++ before 17) writes every value so.
    int length = std::snprintf(first, FIXED_TEXT_SIZE, "%*.*f", width, decimals, value);
    return first + (length > 0 ? length : 0);
}

void appendFormatted(std::string& text, const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    appendFormattedList(text, format, arguments);
    va_end(arguments);
}
