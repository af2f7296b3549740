// Tables of inputs for the shared pieces in common/.
#include "arguments.h"
#include "lines.h"
#include "messages.h"
#include "output.h"
#include "temporaries.h"
#include "text.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
// Modes, pipes, devices and symbolic links are checked where the system has them.
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#define POSIX_CHECKS 1
#endif

namespace {

int failures = 0;

void check(bool ok, const std::string& what)
{
    if (!ok) {
        ++failures;
        std::printf("FAILED: %s\n", what.c_str());
    }
}

// Whether `failed` is the shared text `id`: by its text, since two copies
// of one literal need not share an address.
bool isFailure(const Failure& failed, Shared id)
{
    return failed && std::string_view(failed.format) == textOf(id).format;
}

std::vector<std::string> tokens(std::string_view line, std::string_view separators)
{
    std::vector<std::string> result;
    std::string_view token;
    while (nextToken(line, separators, token))
        result.emplace_back(token);
    return result;
}

std::string joined(const std::vector<std::string>& parts)
{
    std::string result;
    for (const auto& part : parts)
        result += "[" + part + "]";
    return result;
}

void testTokens()
{
    struct Case {
        std::string_view line, separators;
        std::string expected;
    };
    // The line end after a trailing separator is a token of its own, and tabs
    // stay with the first token: the readers count on both.
    const Case cases[] = {
        {"1.0 2.0 3.0,\n", REAL_SEPARATORS, "[1.0][2.0][3.0][\n]"},
        {"1.0 2.0 3.0\n", REAL_SEPARATORS, "[1.0][2.0][3.0\n]"},
        {"\t\t\t0, 1,  2, -1", INTEGER_SEPARATORS, "[\t\t\t0][1][2][-1]"},
        {"3.7", INTEGER_SEPARATORS, "[3][7]"},
        {"3.7", REAL_SEPARATORS, "[3.7]"},
        {" ,, ,", REAL_SEPARATORS, ""},
        {"\n", INTEGER_SEPARATORS, "[\n]"},
        {"", INTEGER_SEPARATORS, ""},
        {std::string_view("a\0b c", 5), REAL_SEPARATORS, std::string("[a\0b][c]", 8)},
    };
    for (const auto& c : cases)
        check(joined(tokens(c.line, c.separators)) == c.expected, "tokens of " + std::string(c.line));

    // Counting the triples, eight characters a step, gives what taking the
    // tokens gives: separators on both sides of a step's edge, runs across
    // it, bytes that differ from a separator only in the top bit, lines of
    // every length up to a few steps.
    const std::string_view lines[] = {
        "0.123456789012345678 -1.5 2e3\n",
        "       1,       2,       3,      ",
        ",,,,,,,1,,,,,,,,2,,,,,,,,3,,,,,,,,4 5 6",
        "\xa0\xac\xa0\xac\xa0\xac\xa0\xac 1 2 3",
        "1\t2\t3 4 5 6\n",
    };
    // The counts against the tokens taken, with either set of separators.
    auto checkCounts = [](std::string_view line, const std::string& shown) {
        check(countTriples(line) == tokens(line, REAL_SEPARATORS).size() / 3, "triples of " + shown);
        check(countByte(line, '\n') == static_cast<size_t>(std::count(line.begin(), line.end(), '\n')),
              "line ends of " + shown);
        check(countTokens(line, INTEGER_SEPARATORS) == tokens(line, INTEGER_SEPARATORS).size(),
              "integer tokens of " + shown);
    };
    for (std::string_view line : lines)
        checkCounts(line, std::string(line));
    std::mt19937 random(25);
    const char alphabet[] = {' ', ',', '1', '.', '\n', '\t', '\xa0', '\xac'};
    for (int k = 0; k < 2000; ++k) {
        std::string line(random() % 41, ' ');
        for (char& c : line)
            c = alphabet[random() % sizeof alphabet];
        checkCounts(line, "\"" + line + "\"");
    }
}

void testCuts()
{
    check(cutAtLast("0, 1, 2, -1,\n", ',') == "0, 1, 2, -1", "cut at the last comma");
    check(cutAtLast("0, 1, 2, -1\n", ',') == "0, 1, 2", "a face without its final comma loses its terminator");
    check(cutAtLast("0 1 2 -1\n", ',') == "0 1 2 -1\n", "no comma: nothing is cut");
    check(cutAtFirst("1 0 0 # red, 0 0 0\n", '#') == "1 0 0 ", "cut at the first #");
}

void testIntegers()
{
    struct Case {
        std::string_view text;
        int expected;
    };
    const Case cases[] = {
        {"12", 12},
        {"\t\t -7x", -7},
        {"+5", 5},
        {"-", 0},
        {"", 0},
        {"\n", 0},
        {"abc", 0},
        {"0x10", 0},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"99999999999999999999", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-99999999999999999999", INT_MIN},
        {"-1\n", -1},
    };
    for (const auto& c : cases)
        check(readInteger(c.text) == c.expected, "integer of " + std::string(c.text));

    std::string_view counts = "  8 6\t12 junk";
    int v = 0, f = 0, e = 0, extra = 0;
    check(scanInteger(counts, v) && scanInteger(counts, f) && scanInteger(counts, e) && !scanInteger(counts, extra),
          "three integers, then a word");
    check(v == 8 && f == 6 && e == 12 && counts == " junk", "integers scanned in turn");

    // The sweep over a face line gives what tokens and scanInteger give: on
    // edge lines, and on random lines of up to three blocks of 64 bytes,
    // where tokens, signs and runs of digits of every length meet a
    // block's edge and the line's end.
    auto checkSweep = [](std::string_view line, const std::string& shown) {
        std::vector<std::pair<int, bool>> expected;
        std::string_view rest = line;
        std::string_view token;
        while (nextToken(rest, INTEGER_SEPARATORS, token)) {
            int number = 0;
            bool digits = scanInteger(token, number);
            expected.push_back({digits ? number : 0, digits});
        }
        std::vector<std::pair<int, bool>> swept;
        forEachIntegerToken(line, [&](int number, bool digits) {
            swept.push_back({number, digits});
            return true;
        });
        check(swept == expected, "integer tokens of " + shown + " in one sweep");
    };
    const std::string_view lines[] = {
        "0, 3, 2, 1, -1,\n",
        "  4 5.6\t7 ,\n",
        "\t-12,+7,-,+,x9,9x",
        "1.2.3",
        "",
        " , . ",
        "2147483647 2147483648 -2147483648 -2147483649",
        "99999999999999999999 -000000000000000000000000012",
        "123456789012345678 1234567890123456789 0000000000000000002147483647",
        "\n5\r\v\f 6",
    };
    for (std::string_view line : lines)
        checkSweep(line, "\"" + std::string(line) + "\"");
    for (size_t lead : {0, 56, 57, 62, 63, 64, 65, 71, 72, 79, 80, 128}) {
        std::string line = std::string(lead, ',') + "1234567 -1234567 12345678,+7\t9 -";
        checkSweep(line, std::to_string(lead) + " commas, then seven and eight digits");
        checkSweep(std::string_view(line).substr(0, lead + 7), std::to_string(lead) + " commas, then seven digits");
    }
    std::mt19937 random(26);
    const char alphabet[] = "0123456789012345678901234567890123456789   ,,,.+-\t\n\r\v\fx\x80";
    for (int k = 0; k < 4000; ++k) {
        std::string line(random() % 200, ' ');
        for (char& c : line)
            c = alphabet[random() % (sizeof alphabet - 1)];
        checkSweep(line, "\"" + line + "\"");
    }
    int taken = 0;
    forEachIntegerToken("1 2 3 4", [&](int, bool) { return ++taken < 2; });
    check(taken == 2, "the sweep stops when told");
}

void testReals()
{
    struct Case {
        std::string_view text;
        double expected;
    };
    const Case cases[] = {
        {"1.5", 1.5},
        {"  -0.25\n", -0.25},
        {"+2", 2},
        {".5", 0.5},
        {"5.", 5},
        {"1e3", 1000},
        {"1e", 1},
        {"1e+", 1},
        {"2.5E-1x", 0.25},
        {"nan", 0},
        {"inf", 0},
        {"-inf", 0},
        {"0x10", 0},
        {"", 0},
        {"-", 0},
        {".", 0},
        {"\n", 0},
        {"1e-999", 0},
        {"0.7071067811865476", 0.7071067811865476},
    };
    for (const auto& c : cases)
        check(readReal(c.text) == c.expected, "real of " + std::string(c.text));
    check(std::isinf(readReal("1e999")) && readReal("1e999") > 0, "overflow gives infinity");
    check(std::isinf(readReal("-1e999")) && readReal("-1e999") < 0, "negative overflow gives minus infinity");

    check(saturateToInt(std::nan("")) == 0 && saturateToInt(1e300) == INT_MAX && saturateToInt(-1e300) == INT_MIN
              && saturateToInt(-0.5) == 0 && saturateToInt(127.9) == 127,
          "saturating conversion to int");
}

void testNames()
{
    struct Case {
        std::string_view name, suffix, expected;
    };
    // The cut never reaches into a folder and never leaves an empty file name.
    const Case cases[] = {
        {"model.wrl", ".color.wrl", "model.color.wrl"},
        {"cube.vrml", ".smooth.wrl", "cube..smooth.wrl"},
        {"abc", ".texture.wrl", "abc.texture.wrl"},
        {"abcd", ".smooth.wrl", "abcd.smooth.wrl"},
        {"abcde", ".off", "a.off"},
        {"cube", ".smooth.wrl", "cube.smooth.wrl"},
        {"model.wrl.txt", ".off", "model.wrl.off"},
        {"result", ".off", "re.off"},
        {"models/ab", ".smooth.wrl", "models/ab.smooth.wrl"},
        {"sub/xy", ".off", "sub/xy.off"},
        {"sub/abcd", ".off", "sub/abcd.off"},
        {"sub/abcde", ".off", "sub/a.off"},
        {"a.b/model.wrl", ".color.wrl", "a.b/model.color.wrl"},
        {"/x", ".off", "/x.off"},
        // Cut and counted in characters: a well-formed UTF-8 sequence is one,
        // and so is each byte outside one, so no character is split.
        {"fa\xC3\xA7"
         "ade",
         ".smooth.wrl", "fa.smooth.wrl"},
        {"t\xC3\xAAte", ".smooth.wrl", "t\xC3\xAAte.smooth.wrl"},
        {"d/\xE2\x82\xAC"
         "uro1",
         ".off", "d/\xE2\x82\xAC.off"},
        {"\xF0\x9F\x94\xB7"
         "abcd",
         ".off", "\xF0\x9F\x94\xB7.off"},
        {"\xFF\xFE"
         "abc",
         ".off", "\xFF.off"},
        {"ab\xC3", ".off", "ab\xC3.off"},
        {"\xC0\xAF"
         "abcd",
         ".off", "\xC0\xAF.off"},
        {"\xFF"
         "a\xE2\x82\xAC"
         "xy",
         ".smooth.wrl", "\xFF.smooth.wrl"},
        {"\xFF"
         "ab\xE2\x82\xAC"
         "xy",
         ".smooth.wrl",
         "\xFF"
         "a.smooth.wrl"},
        {"\xE2\x82\xAC"
         "\xFF"
         "xyz",
         ".off", "\xE2\x82\xAC.off"},
        {"ab\xE2\x82"
         "cdef",
         ".off", "ab\xE2\x82.off"},
    };
    for (const auto& c : cases)
        check(cutFourAndAppend(c.name, c.suffix) == c.expected, "name from " + std::string(c.name));
    // Every separator of the platform ends a folder, "\\" included where it does.
    for (char separator : PATH_SEPARATORS) {
        std::string name = std::string("models") + separator + "ab";
        check(cutFourAndAppend(name, ".off") == name + ".off", "name from " + name);
    }
    // Only a drive's ":" separates; any other belongs to the name.
    check(cutFourAndAppend("C:abc", ".off") == (DRIVE_PREFIX ? "C:abc.off" : "C.off"), "a drive prefix");
    check(folderPart("cube.wrl:s").empty() && folderPart("12:ab").empty(), "a stream's colon is no separator");
    std::string longName(5000, 'x');
    check(cutFourAndAppend(longName, ".off").size() == 5000, "no limit on name length");

    // A name quoted in a comment line keeps it one line; other bytes stay.
    const std::pair<std::string_view, std::string_view> quoted[] = {
        {"model.wrl", "model.wrl"},
        {"evil\n1 0 0.wrl", "evil?1 0 0.wrl"},
        {"a\r\nb\n\n", "a??b??"},
        {std::string_view("x\0\ty", 4), std::string_view("x\0\ty", 4)},
    };
    for (const auto& [name, expected] : quoted)
        check(withoutLineEnds(name) == expected, "quoted name " + std::string(name));
}

void testFormatting()
{
    // Around the first buffer's size, where a one-off error would cut or overrun.
    for (size_t size : {0, 1, 127, 128, 129, 5000}) {
        std::string text = "ab";
        appendFormatted(text, "%s|%d", std::string(size, 'x').c_str(), 7);
        check(text == "ab" + std::string(size, 'x') + "|7",
              "appended formatting of " + std::to_string(size) + " bytes");
    }
    std::string big;
    appendFormatted(big, "%10.18lf", 1e300);
    check(big.size() == 301 + 19 && big.compare(0, 4, "1000") == 0, "a real of 301 digits is formatted whole");

    // Fixed notation as printf writes it: ties (odd multiples of 2^-16 at 15
    // decimals, of 2^-19 at 18) go to the even digit, the sign of zero stays,
    // the extremes come out whole, and only what is shorter than the width is padded.
    const double values[] = {0.0,
                             -0.0,
                             1.0,
                             -1.5,
                             0.1,
                             2.0 / 3,
                             1.0 / 65536 * 3,
                             -1.0 / 65536 * 5,
                             1.0 / 524288 * 7,
                             1.0 / 524288 * 9,
                             0.5,
                             2.5,
                             1e-20,
                             -5e-324,
                             2.2250738585072014e-308,
                             1e22,
                             123456789.123456789,
                             -1.7976931348623157e308,
                             1.7976931348623157e308,
                             HUGE_VAL,
                             -HUGE_VAL,
                             std::nan("")};
    const std::pair<int, int> formats[] = {{10, 15}, {10, 18}, {10, 8}, {0, 0}, {12, 0}, {30, 2}};
    for (double value : values) {
        for (auto [width, decimals] : formats) {
            char expected[FIXED_TEXT_SIZE + 1];
            std::snprintf(expected, sizeof expected, "%*.*f", width, decimals, value);
            char written[FIXED_TEXT_SIZE];
            char* end = formatFixed(written, value, width, decimals);
            check(std::string(written, end) == expected,
                  "fixed " + std::to_string(width) + "." + std::to_string(decimals) + " of " + expected);
        }
    }
}

std::string folder;

std::string writeFile(const std::string& name, const std::string& bytes)
{
    std::string path = folder + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

std::vector<std::string> readAll(InputFile& input, LineStatus& last)
{
    std::vector<std::string> lines;
    std::string line;
    while ((last = readLine(input, line)) == LineStatus::LINE)
        lines.push_back(line);
    return lines;
}

void testLines()
{
    std::string longLine(200000, 'a');
    longLine[123456] = '\0';
    std::string bytes = "#VRML V2.0 utf8\r\nsecond\n\r\n" + longLine + "\nlast";
    std::string path = writeFile("lines.wrl", bytes);

    InputFile input;
    check(!openInput(input, path), "open a file");
    LineStatus last = LineStatus::LINE;
    auto lines = readAll(input, last);
    check(last == LineStatus::END, "ends with END");
    const std::vector<std::string> expected = {"#VRML V2.0 utf8\n", "second\n", "\n", longLine + "\n", "last"};
    check(lines == expected, "whole lines, CRLF read as LF, a last line without line end");
    check(rewindInput(input), "rewind a regular file");
    check(readAll(input, last) == expected, "the same lines after a rewind");
    closeInput(input);

#ifdef POSIX_CHECKS
    check(!openInput(input, folder), "a directory opens");
    check(readAll(input, last).empty() && last == LineStatus::FAILED && input.error == EISDIR,
          "reading a directory is a read error, not an end of file");
    closeInput(input);

    int pipeEnds[2];
    check(pipe(pipeEnds) == 0, "pipe");
    ssize_t written = write(pipeEnds[1], "x\n", 2);
    check(written == 2, "pipe write");
    close(pipeEnds[1]);
    std::string pipeName = "/dev/fd/" + std::to_string(pipeEnds[0]);
    check(!openInput(input, pipeName), "open a pipe");
    check(readAll(input, last).size() == 1, "a pipe reads");
    check(!rewindInput(input) && input.error == ESPIPE, "a pipe cannot be rewound");
    closeInput(input);
    close(pipeEnds[0]);
#endif

    Failure missing = openInput(input, folder + "/missing");
    check(isFailure(missing, Shared::OPEN_FOR_READ) && missing.error == ENOENT && missing.name == folder + "/missing",
          "a missing input fails with its name and errno");

    // The raw search must agree with a line-by-line one, also where a marker
    // straddles the reader's 64 KiB refills.
    for (size_t at : {size_t{0}, size_t{65530}, size_t{65536 - 11}, size_t{65535}, size_t{131072 - 3}}) {
        std::string text(200000, 'x');
        text.replace(at, 11, "creaseAngle");
        openInput(input, writeFile("search.wrl", text));
        bool found = false;
        check(searchInput(input, "creaseAngle", found) == LineStatus::LINE && found,
              "a marker at byte " + std::to_string(at) + " is found");
        closeInput(input);
    }
    openInput(input, writeFile("search.wrl", "crease\r\nAngle creaseAngl"));
    bool found = true;
    check(searchInput(input, "creaseAngle", found) == LineStatus::END && !found,
          "a marker split by a line end is none");
    closeInput(input);
#ifdef POSIX_CHECKS
    openInput(input, folder);
    check(searchInput(input, "creaseAngle", found) == LineStatus::FAILED, "a read error while searching is no end");
    closeInput(input);
#endif
}

std::string readWhole(const std::string& path)
{
    std::string got;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return "<missing>";
    for (int c; (c = std::fgetc(file)) != EOF;)
        got.push_back(static_cast<char>(c));
    std::fclose(file);
#ifdef _WIN32
    // Written text ends its lines the platform's way.
    std::string lines;
    for (size_t k = 0; k < got.size(); ++k)
        if (!(got[k] == '\r' && k + 1 < got.size() && got[k + 1] == '\n'))
            lines.push_back(got[k]);
    got = lines;
#endif
    return got;
}

// The bulk copy of a file, "<after>" written after each line that holds a
// marker; read back raw, so a "\r\n" left in the copy would show.
LineStatus copyMarked(InputFile& input, OutputFile& output, const MarkerScan& scan)
{
    LineStatus status;
    std::string_view view;
    while ((status = copyLinesUntil(input, output, scan)) == LineStatus::LINE
           && readLine(input, view) == LineStatus::LINE) {
        writeText(output, view);
        writeText(output, "<after>");
    }
    return status;
}

std::string bulkCopy(const std::string& path, const MarkerScan& scan, LineStatus& status)
{
    InputFile input;
    openInput(input, path);
    OutputFile output;
    std::string outPath = folder + "/copied.txt";
    createOutput(output, outPath, {});
    status = copyMarked(input, output, scan);
    finishOutput(output);
    closeInput(input);
    return readWhole(outPath);
}

// What bulkCopy must write: the file line by line, "<after>" after each line
// that holds a watched marker.
std::string copiedLineByLine(const std::string& path, const MarkerScan& scan)
{
    std::string expected;
    InputFile input;
    openInput(input, path);
    std::string line;
    while (readLine(input, line) == LineStatus::LINE) {
        expected += line;
        bool holds = false;
        for (size_t k = 0; k < scan.markers.size(); ++k)
            holds = holds || (scan.watched[k] && hasMarker(line, scan.markers[k]));
        if (holds)
            expected += "<after>";
    }
    closeInput(input);
    return expected;
}

// The numbers of the lines that hold a watched marker, then the number of
// lines: passed over by skipLinesUntil when `skipping`, else read line by line.
std::vector<long> markedLineNumbers(const std::string& path, const MarkerScan& scan, bool skipping)
{
    std::vector<long> numbers;
    InputFile input;
    openInput(input, path);
    long number = 0;
    std::string_view line;
    for (;;) {
        if (skipping && skipLinesUntil(input, scan, number) != LineStatus::LINE)
            break;
        if (readLine(input, line) != LineStatus::LINE)
            break;
        ++number;
        bool holds = false;
        for (size_t k = 0; k < scan.markers.size(); ++k)
            holds = holds || (scan.watched[k] && hasMarker(line, scan.markers[k]));
        if (holds)
            numbers.push_back(number);
    }
    numbers.push_back(number);
    closeInput(input);
    return numbers;
}

// The bulk copy must hand out exactly what line-by-line copying does, and
// the skip must count the lines as reading them does.
void testCopyUntil()
{
    std::string longLine(150000, 'y');
    const std::string inputs[] = {
        "",
        "no marker at all\nsecond line",
        "MARK first\nplain\r\nMARK again\r\nlast MARK",
        "a\r\nb\r\nc MARK\r\nd\r",
        longLine + " MARK\n" + longLine + "\n" + "tail",
        std::string(65536 - 2, 'z') + "MARK\n" + std::string(70000, 'w') + "\r\nMAR",
        std::string(65530, 'q') + "\nMA" + std::string(10, 'r') + "RK\nMARK",
    };
    int number = 0;
    for (const std::string& text : inputs) {
        std::string path = writeFile("copy.wrl", text);
        MarkerScan scan = makeMarkerScan({"MARK", "never there", "plain"});
        std::string expected = copiedLineByLine(path, scan);
        LineStatus status;
        std::string got = bulkCopy(path, scan, status);
        check(status == LineStatus::END && got == expected, "bulk copy of input " + std::to_string(number));
        check(markedLineNumbers(path, scan, true) == markedLineNumbers(path, scan, false),
              "lines skipped in input " + std::to_string(number));
        ++number;
    }
}

// The scan passes over text by the bits the watched markers' first bytes
// share: every set of markers must still stop at exactly the lines that hold
// a watched one, wherever in a block of the scan or a read it stands.
void testMarkerSets()
{
    struct Case {
        std::vector<std::string_view> markers;
        std::vector<bool> watched;
        const char* what;
    };
    const Case cases[] = {
        {{"MARK"}, {true}, "one marker"},
        {{"MARK", "plain", "DEF X"}, {true, true, true}, "first bytes sharing one bit"},
        // ')' and 'W' share no bit; a first byte above 0x7f must not be read as negative.
        {{")(", "W", "\xc3\xa9t"}, {true, true, true}, "first bytes sharing no bit"},
        {{"DEF A", "DEF AB", "D"}, {true, true, false}, "one first byte, a marker within another"},
        {{"MARK", "plain", "W"}, {false, true, false}, "unwatched markers passed over"},
    };
    // Near misses beside the markers: their first bytes, their beginnings.
    const std::string_view pieces[] = {"MARK", "MAR", "plain", "pla",       "DEF X", "DEF ",     "DEF AB", "D",
                                       ")(",   ")",   "W",     "\xc3\xa9t", "\xc3",  "\xc3\xa9", "ab",     "xyz"};
    unsigned seed = 4711;
    auto next = [&seed](unsigned range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % range;
    };
    std::string text;
    for (int number = 0; number < 3000; ++number) {
        size_t length = next(20) == 0 ? 1000 + next(3000) : next(150);
        std::string line;
        while (line.size() < length)
            line += next(8) == 0 ? std::string(pieces[next(std::size(pieces))])
                                 : std::string(1, "0123456789 ,.-"[next(14)]);
        text += line + "\n";
    }
    // Markers cut by the reads, in a line longer than one read and in one of its own.
    const size_t read = 1 << 18;
    text += std::string(read - 2 - text.size() % read, '7') + "MARK\n";
    text += std::string(read - 3, '1') + "DEF X" + std::string(read - 4, '2') + ")(\n";
    text += std::string(read, '3') + "\xc3\xa9t\nlast line MARK";
    std::string path = writeFile("markers.wrl", text);

    for (const Case& c : cases) {
        MarkerScan scan;
        for (size_t k = 0; k < c.markers.size(); ++k)
            scan.watched[addMarker(scan, c.markers[k])] = c.watched[k];
        std::string expected = copiedLineByLine(path, scan);
        LineStatus status;
        std::string got = bulkCopy(path, scan, status);
        check(status == LineStatus::END && got == expected, std::string("bulk copy, ") + c.what);
        check(markedLineNumbers(path, scan, true) == markedLineNumbers(path, scan, false),
              std::string("lines skipped, ") + c.what);
    }
    MarkerScan twice = makeMarkerScan({"MARK", "plain", "MARK"});
    check(twice.markers.size() == 2 && addMarker(twice, "plain") == 1, "a marker given twice is one marker");
}

// Lines of every kind of length, so that the kept rest of a line lands at every
// kind of place in the buffer when it is refilled: reading line by line and the
// bulk copy must give what a plain split of the bytes gives.
void testRefills()
{
    unsigned state = 12345;
    auto next = [&state](unsigned range) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % range;
    };
    std::string text;
    std::vector<std::string> lines;  // as the reader must hand them out
    std::string copied;              // as the bulk copy must write them
    for (int number = 0; number < 400; ++number) {
        unsigned kind = next(10);
        size_t length = kind < 7 ? next(90) : kind < 9 ? 4000 + next(9000) : 60000 + next(80000);
        std::string body(length, static_cast<char>('a' + number % 26));
        if (next(5) == 0 && length > 4)
            body.replace(next(static_cast<unsigned>(length - 4)), 4, "MARK");
        bool crlf = next(4) == 0;
        text += body + (crlf ? "\r\n" : "\n");
        lines.push_back(body + "\n");
        copied += body + "\n";
        if (body.find("MARK") != std::string::npos)
            copied += "<after>";
    }
    std::string path = writeFile("refills.wrl", text);

    InputFile input;
    openInput(input, path);
    LineStatus last = LineStatus::LINE;
    check(readAll(input, last) == lines && last == LineStatus::END, "lines of mixed lengths across refills");
    closeInput(input);

    LineStatus status;
    std::string got = bulkCopy(path, makeMarkerScan({"MARK"}), status);
    check(status == LineStatus::END && got == copied, "bulk copy of lines of mixed lengths across refills");
}

// Inputs read from memory and outputs written to it: what the same bytes
// give through files, line by line, searched and bulk copied, across refills
// and after a rewind.
void testMemory()
{
    std::string longLine(150000, 'y');
    const std::string inputs[] = {
        "",
        "#VRML V2.0 utf8\r\nsecond\n\r\n" + longLine + "\nlast",
        "MARK first\nplain\r\nMARK again\r\nlast MARK",
        std::string(65536 - 2, 'z') + "MARK\n" + std::string(70000, 'w') + "\r\nMAR",
        std::string(65530, 'q') + "\nMA" + std::string(10, 'r') + "RK\nMARK",
        // Past several reads, a line longer than one among them.
        std::string(300000, 'v') + "\r\nMARK x\n" + std::string((1 << 18) - 5, 'u') + "MARK\nplain\n" + longLine,
    };
    int number = 0;
    for (const std::string& text : inputs) {
        std::string what = " of memory input " + std::to_string(number++);
        std::string path = writeFile("memory.wrl", text);
        InputFile file;
        openInput(file, path);
        LineStatus fileLast = LineStatus::LINE;
        std::vector<std::string> fileLines = readAll(file, fileLast);
        closeInput(file);

        InputFile memory;
        openMemoryInput(memory, "memory.wrl", text);
        LineStatus last = LineStatus::LINE;
        check(readAll(memory, last) == fileLines && last == fileLast, "the lines" + what);
        check(rewindInput(memory) && readAll(memory, last) == fileLines, "the lines after a rewind" + what);
        check(confirmUnchanged(memory), "never changed" + what);

        bool found = false;
        check(rewindInput(memory) && searchInput(memory, "MARK", found) != LineStatus::FAILED
                  && found == (text.find("MARK") != std::string::npos),
              "the search" + what);

        LineStatus status;
        std::string expected = bulkCopy(path, makeMarkerScan({"MARK", "plain"}), status);
        std::string copied;
        OutputFile output;
        createMemoryOutput(output, "copied.txt", copied);
        check(rewindInput(memory) && copyMarked(memory, output, makeMarkerScan({"MARK", "plain"})) == status
                  && !finishOutput(output) && copied == expected,
              "the bulk copy into memory" + what);
    }

    // An empty view without an address at all.
    InputFile empty;
    openMemoryInput(empty, "empty.wrl", std::string_view{});
    std::string_view line;
    check(readLine(empty, line) == LineStatus::END && rewindInput(empty) && readLine(empty, line) == LineStatus::END,
          "an empty memory input ends at once, also after a rewind");

    // Long and short writes keep their order through the pending text; line
    // ends stay "\n" on every platform; a discarded output is empty.
    std::string bytes;
    OutputFile output;
    createMemoryOutput(output, "out.txt", bytes);
    writeText(output, "a\n");
    writeText(output, std::string(100000, 'b'));
    writeFormatted(output, "%d %10.18lf\n", 7, 0.5);
    check(bytes.size() < 100003, "the text is held back until a flush");
    check(!finishOutput(output) && bytes == "a\n" + std::string(100000, 'b') + "7 0.500000000000000000\n",
          "a finished memory output holds the text as written");
    createMemoryOutput(output, "out.txt", bytes);
    writeText(output, "more");
    check(!discardOutput(output) && bytes.empty(), "a discarded memory output holds nothing");
}

// The names in the work folder other than the ones given: a temporary left behind shows here.
std::vector<std::string> strayFiles(const std::string& where, const std::vector<std::string>& known)
{
    std::vector<std::string> stray;
    for (const auto& entry : std::filesystem::directory_iterator(where)) {
        std::string name = entry.path().filename().string();
        bool expected = false;
        for (const std::string& wanted : known)
            expected |= name == wanted;
        if (!expected)
            stray.push_back(name);
    }
    return stray;
}

bool writeOutput(const std::string& path, std::string_view text, bool finish)
{
    OutputFile output;
    if (createOutput(output, path, {}))
        return false;
    writeText(output, text);
    if (finish)
        return !finishOutput(output);
    return !discardOutput(output);
}

// Outputs are written beside their name and take it only when complete.
void testOutputs()
{
    std::string place = folder + "/outputs";
    std::filesystem::create_directory(place);
    std::string path = place + "/out.txt";

    OutputFile output;
    check(!createOutput(output, path, {}), "create an output");
    writeFormatted(output, "%d %10.18lf\n", 7, 0.5);
    writeFormatted(output, "%s", std::string(100000, 'b').c_str());
    check(!std::filesystem::exists(path), "no file under the output name while it is written");
    std::vector<std::string> during = strayFiles(place, {});
    check(during.size() == 1 && during[0].size() == 11 && during[0].rfind(".poly", 0) == 0,
          "one temporary of a fixed short name beside it");
    check(!finishOutput(output), "finish a good output");
    check(readWhole(path) == "7 0.500000000000000000\n" + std::string(100000, 'b'), "formatted and long writes");
    check(strayFiles(place, {"out.txt"}).empty(), "no temporary left after the rename");
#ifdef POSIX_CHECKS
    mode_t mask = umask(0);
    umask(mask);
    struct stat status {};
    check(stat(path.c_str(), &status) == 0 && (status.st_mode & 07777) == (0666 & ~mask), "a new file's mode");

    chmod(path.c_str(), 0640);
#endif
    check(writeOutput(path, "abandoned", false), "a discarded run");
    check(readWhole(path) == "7 0.500000000000000000\n" + std::string(100000, 'b'),
          "a discarded run leaves the old file");
    check(strayFiles(place, {"out.txt"}).empty(), "a discarded run leaves no temporary");
    check(writeOutput(path, "new", true) && readWhole(path) == "new", "a finished run replaces the file");
#ifdef POSIX_CHECKS
    check(stat(path.c_str(), &status) == 0 && (status.st_mode & 07777) == 0640, "a replaced file keeps its mode");
    if (geteuid() == 0) {
        check(chown(path.c_str(), 12345, 23456) == 0 && writeOutput(path, "owned", true)
                  && stat(path.c_str(), &status) == 0 && status.st_uid == 12345 && status.st_gid == 23456,
              "a file replaced by root keeps its owner and group");
        check(writeOutput(path, "new", true), "the file replaced again");
    }

    std::string link = place + "/link.txt";
    check(symlink("out.txt", link.c_str()) == 0 && writeOutput(link, "through", true), "write through a link");
    check(lstat(link.c_str(), &status) == 0 && S_ISLNK(status.st_mode) && readWhole(path) == "through",
          "the link stays a link and its target is replaced");
    std::string dangling = place + "/dangling.txt";
    // The open does not follow it, so neither does anything after: refused.
    check(symlink("made.txt", dangling.c_str()) == 0 && !writeOutput(dangling, "made", true)
              && lstat((place + "/made.txt").c_str(), &status) != 0 && lstat(dangling.c_str(), &status) == 0
              && S_ISLNK(status.st_mode),
          "a dangling link is refused, nothing made where it points");

    std::string taken = place + "/protected.txt";
    check(writeOutput(taken, "keep", true) && chmod(taken.c_str(), 0444) == 0, "a write-protected file");
    if (geteuid() != 0)
        check(!writeOutput(taken, "lost", true) && readWhole(taken) == "keep",
              "a write-protected file is not replaced");

    check(!createOutput(output, "/dev/full", {}) && output.temporary.empty(), "a device is written directly");
    writeText(output, "x");
    Failures full = finishOutput(output);
    check(isFailure(full.first, Shared::WRITE_FAILED) && full.first.error == ENOSPC && !full.then,
          "a full device fails at the flush, with no temporary to remove");
    check(stat("/dev/full", &status) == 0, "/dev/full is never unlinked");
#else
    check(writeOutput(path, "through", true), "the file replaced again");
#endif

    std::string longName = place + "/" + std::string(250, 'n');
    check(writeOutput(longName, "long", true) && readWhole(longName) == "long", "a 250-character name");
}

// An output refused because it leads to an input, or to the other output.
void testSameFiles()
{
    std::string place = folder + "/same";
    std::filesystem::create_directory(place);
    std::string model = place + "/model.wrl";
    writeOutput(model, "model\n", true);
    InputFile input;
    openInput(input, model);
    std::filesystem::create_hard_link(model, place + "/hard.wrl");
    // The refusal names the output as given and the input it leads to.
    auto refuses = [&](const Failure& failed, const std::string& outputName, const std::string& inputName) {
        return isFailure(failed, Shared::SAME_FILE) && failed.name == outputName && failed.otherName == inputName;
    };
    check(refuses(checkNotSameFile(model, input), model, model), "the same name");
    check(refuses(checkNotSameFile(place + "/./model.wrl", input), place + "/./model.wrl", model), "another spelling");
    check(refuses(checkNotSameFile(place + "/hard.wrl", input), place + "/hard.wrl", model), "a hard link");
    check(!checkNotSameFile(place + "/other.wrl", input), "a missing file is no input");
    OutputFile output;
    check(refuses(createOutput(output, place + "/hard.wrl", {&input}), place + "/hard.wrl", model)
              && output.file == nullptr,
          "creating an output refuses the input too");
#ifdef POSIX_CHECKS
    symlink("model.wrl", (place + "/soft.wrl").c_str());
    check(refuses(checkNotSameFile(place + "/soft.wrl", input), place + "/soft.wrl", model), "a symbolic link");
    symlink("a.off", (place + "/a.txt").c_str());
    check(refuses(checkNotSameTarget(place + "/a.off", place + "/a.txt"), place + "/a.off", place + "/a.txt"),
          "a link to a file not made yet");
#endif
    closeInput(input);
    check(refuses(checkNotSameTarget(place + "/b.off", place + "/../same/b.off"), place + "/b.off",
                  place + "/../same/b.off"),
          "one file to be, two spellings");
    check(!checkNotSameTarget(place + "/b.off", place + "/c.off"), "two files to be");
}

// A file read twice must be the same file both times.
void testChangedInput()
{
    std::string path = writeFile("changing.wrl", "first\n");
    InputFile input;
    openInput(input, path);
    std::string line;
    readLine(input, line);
    check(rewindInput(input) && confirmUnchanged(input), "an unchanged file rewinds");
    writeFile("changing.wrl", "second, longer\n");
    check(!rewindInput(input) && input.changed, "a rewritten file is noticed at the rewind");
    closeInput(input);

    // Each mark of a change counts on its own: a rewrite of the same size
    // changes the times alone, one whose modification time was set back
    // the change time alone.
    struct Mark {
        const char* what;
        void (*alter)(FileStatus&);
    };
    const Mark marks[] = {
        {"size", [](FileStatus& status) { ++status.size; }},
        {"modification time", [](FileStatus& status) { --status.modified; }},
        {"change time", [](FileStatus& status) { --status.changed; }},
        {"identity", [](FileStatus& status) { ++status.index; }},
    };
    for (const Mark& mark : marks) {
        openInput(input, path);
        check(confirmUnchanged(input), "an unchanged file passes");
        mark.alter(input.opened);
        check(!confirmUnchanged(input) && input.changed, std::string("another ") + mark.what + " is noticed");
        closeInput(input);
    }

#ifdef POSIX_CHECKS
    openInput(input, path);
    std::string replacement = writeFile("replacement.wrl", "second, longer\n");
    std::rename(replacement.c_str(), path.c_str());
    check(!confirmUnchanged(input) && input.changed, "another file under the name is noticed");
    closeInput(input);
#endif
}

}  // namespace

// The options a tool's parser takes from `words` (the tool's name first), as
// "[letter:value]" each, then where the arguments start; or the refused one.
std::string walkOptions(std::vector<std::string> words, std::span<const Option> table)
{
    std::vector<char*> argv;
    argv.reserve(words.size());
    for (std::string& word : words)
        argv.push_back(word.data());
    ArgumentCursor cursor{static_cast<int>(argv.size()), argv.data()};
    std::string walked;
    while (atOption(cursor)) {
        TakenOption taken = takeOption(cursor, table);
        if (taken.option == nullptr)
            return walked + "refused " + taken.argument;
        walked += std::string("[") + taken.option->letter + ":" + (taken.value ? taken.value : "") + "]";
    }
    return walked + "at " + std::to_string(cursor.at);
}

void testOptionWalk()
{
    static constexpr Option LETTERS[] = {
        {'o', OptionValue::NONE, ValueKind::NONE, "", ""},
        {'f', OptionValue::NEXT, ValueKind::MATERIAL, "", ""},
    };
    static constexpr Option AMOUNT[] = {{'n', OptionValue::REST, ValueKind::REAL, "", ""}};
    struct Case {
        std::vector<std::string> words;
        std::span<const Option> table;
        std::string expected;
    };
    const Case cases[] = {
        {{"t", "-o", "-f", "Gold", "in.wrl", "out"}, LETTERS, "[o:][f:Gold]at 4"},
        // Only the second character selects; a value is taken whatever it looks like.
        {{"t", "-oops", "-f", "-o", "in.wrl"}, LETTERS, "[o:][f:-o]at 4"},
        // Options end at the first word without a dash.
        {{"t", "in.wrl", "-o"}, LETTERS, "at 1"},
        {{"t"}, LETTERS, "at 1"},
        {{"t", "-o", "-f"}, LETTERS, "[o:]refused -f"},
        {{"t", "-", "in.wrl"}, LETTERS, "refused -"},
        {{"t", "-x", "-o"}, LETTERS, "refused -x"},
        {{"t", "-O", "in.wrl"}, LETTERS, "refused -O"},
        // An amount is every word with a dash, its value the rest of the word.
        {{"t", "-2.5", "-x", "-", "in.wrl"}, AMOUNT, "[n:2.5][n:x][n:]at 4"},
        // No options at all: the first word with a dash is refused.
        {{"t", "-o", "in.wrl"}, {}, "refused -o"},
        {{"t", "in.wrl", "-o"}, {}, "at 1"},
    };
    for (const auto& c : cases) {
        std::string walked = walkOptions(c.words, c.table);
        check(walked == c.expected, "options of " + joined(c.words) + ": " + walked);
    }

    static constexpr Operand OPERANDS[] = {
        {"input", OperandKind::VRML, true, ""},
        {"output", OperandKind::OUTPUT, false, ""},
    };
    char name[] = "t", input[] = "in.wrl";
    char* argv[] = {name, input};
    check(!hasRequiredOperands({1, argv}, OPERANDS), "no input named");
    check(hasRequiredOperands({2, argv}, OPERANDS), "the input named, the output left out");
    check(!hasRequiredOperands({2, argv, 2}, OPERANDS), "the options took the last word");
}

// The registry the interruption handlers remove temporaries from: a full
// one refuses rather than overwrites, a name is forgotten only in its own
// folder, and a handler takes every registered file exactly once.
void testTemporaryRegistry()
{
    TemporaryRegistry<char> registry{};
    for (size_t k = 0; k < MAX_TEMPORARIES; ++k)
        check(registerTemporary(registry, static_cast<long long>(k % 2), copyName<char>(".poly" + std::to_string(k))),
              "registry: slot " + std::to_string(k));
    char* extra = copyName<char>(".polyextra");
    check(!registerTemporary(registry, 0, extra), "registry: a full registry refuses");
    std::free(extra);
    check(!forgetTemporary(registry, 0, ".poly1"), "registry: a name of another folder is kept");
    check(forgetTemporary(registry, 1, ".poly1"), "registry: forgotten in its folder");
    check(!forgetTemporary(registry, 1, ".poly1"), "registry: forgotten once");
    check(registerTemporary(registry, 5, copyName<char>(".polynew")), "registry: a forgotten slot is free again");
    std::set<std::string> taken;
    long long where = -1;
    while (char* name = takeRegistered(registry, where)) {
        bool expectedFolder = std::string(name) == ".polynew" ? where == 5 : where == (name[5] - '0') % 2;
        check(expectedFolder && taken.insert(name).second, std::string("registry: taken once, in its folder: ") + name);
        std::free(name);
    }
    check(taken.size() == MAX_TEMPORARIES, "registry: every registered file taken");
    check(takeRegistered(registry, where) == nullptr, "registry: empty once taken");
}

int main()
{
    // A name of this run's own: two builds' suites may run at once.
    std::random_device random;
    do
        folder = (std::filesystem::temp_directory_path() / ("common-tests-" + std::to_string(random()))).string();
    while (!std::filesystem::create_directory(folder));
    testTokens();
    testOptionWalk();
    testCuts();
    testIntegers();
    testReals();
    testNames();
    testFormatting();
    testLines();
    testOutputs();
    testCopyUntil();
    testRefills();
    testMarkerSets();
    testMemory();
    testSameFiles();
    testChangedInput();
    testTemporaryRegistry();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::printf("%s\n", failures == 0 ? "all passed" : "some checks failed");
    return failures == 0 ? 0 : 1;
}
