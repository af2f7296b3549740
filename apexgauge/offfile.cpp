#include "offfile.h"

#include "messages.h"
#include "text.h"

#include <algorithm>
#include <string>

namespace {

// Takes the next line that is not a comment; fails at the end of the file
// or on a read error.
Failure takeLine(InputFile& input, std::string_view& line)
{
    for (;;) {
        LineStatus status = readLine(input, line);
        if (status == LineStatus::FAILED)
            return readFailure(input);
        if (status == LineStatus::END)
            return failure(Message::UNEXPECTED_END, input.name);
        if (!line.starts_with('#'))
            return {};
    }
}

}  // namespace

Failure readHeader(InputFile& input)
{
    std::string_view line;
    LineStatus status = readLine(input, line);
    if (status == LineStatus::FAILED)
        return readFailure(input);
    if (status == LineStatus::END || !line.starts_with("OFF"))
        return failure(Message::NOT_OFF, input.name);
    return {};
}

Failure readCounts(InputFile& input, OffCounts& counts)
{
    std::string_view line;
    if (Failure failed = takeLine(input, line))
        return failed;
    // Like "%d%d%d": reading stops at the first value that is no integer,
    // and the counts after it keep their 0.
    std::string_view rest = line;
    if (scanInteger(rest, counts.vertices) && scanInteger(rest, counts.faces))
        scanInteger(rest, counts.edges);
    return {};
}

Failure checkLimits(const OffCounts& counts)
{
    if (counts.vertices > MAX_POINTS)
        return tooManyPoints();
    if (counts.faces > MAX_FACES)
        return failure(Message::TOO_MANY_FACES, MAX_FACES);
    return {};
}

Failure readVertices(InputFile& input, int count, const Triad& triad, TriadVertices& positions)
{
    int completed = 0;
    std::string_view line;
    while (completed < count) {
        if (Failure failed = takeLine(input, line))
            return failed;
        // Only the triad's vertices are converted; a line without any of
        // them is only counted, which costs a fraction of taking its tokens.
        const long long triples = static_cast<long long>(countTriples(line));
        auto onLine = [&](int vertex) { return vertex >= completed && vertex < completed + triples; };
        if (!onLine(triad.first) && !onLine(triad.second) && !onLine(triad.third)) {
            completed = static_cast<int>(std::min<long long>(count, completed + triples));
            continue;
        }
        forEachTriple(line, [&](const std::string_view(&xyz)[3]) {
            if (completed == triad.first || completed == triad.second || completed == triad.third) {
                Point vertex{readReal(xyz[0]), readReal(xyz[1]), readReal(xyz[2])};
                if (completed == triad.first)
                    positions.first = vertex;
                if (completed == triad.second)
                    positions.second = vertex;
                if (completed == triad.third)
                    positions.third = vertex;
            }
            return ++completed < count;
        });
    }
    return {};
}

Failure readFaces(InputFile& input, int count)
{
    std::string_view line;
    for (int face = 0; face < count; ++face) {
        if (Failure failed = takeLine(input, line))
            return failed;
        // A line without a token is a face of 0 sides; the vertex numbers and
        // the colour after the number of sides are not looked at.
        std::string_view token;
        int sides = nextToken(line, INTEGER_SEPARATORS, token) ? readInteger(token) : 0;
        if (sides > MAX_POLYGON_SIDES)
            return failure(Message::POLYGON_TOO_LARGE, MAX_POLYGON_SIDES);
    }
    return {};
}

Failure readOffFile(InputFile& input, const Triad& triad, OffCounts& counts, TriadVertices& positions)
{
    Failure failed = readHeader(input);
    if (!failed)
        failed = readCounts(input, counts);
    if (!failed)
        failed = checkLimits(counts);
    if (!failed)
        failed = readVertices(input, counts.vertices, triad, positions);
    if (!failed)
        failed = readFaces(input, counts.faces);
    if (!failed && !confirmUnchanged(input))
        failed = readFailure(input);
    return failed;
}
