#include "offfile.h"

#include "text.h"

#include <cstdio>
#include <string>

namespace {

// Takes the next line that is not a comment. False, after its message, at
// the end of the file or on a read error.
bool takeLine(InputFile& input, std::string_view& line)
{
    for (;;) {
        LineStatus status = readLine(input, line);
        if (status == LineStatus::FAILED) {
            reportReadError(input);
            return false;
        }
        if (status == LineStatus::END) {
            std::printf("Error: Unexpected end of file %s\n", input.name.c_str());
            return false;
        }
        if (!line.starts_with('#'))
            return true;
    }
}

} // namespace

bool readHeader(InputFile& input)
{
    std::string_view line;
    LineStatus status = readLine(input, line);
    if (status == LineStatus::FAILED) {
        reportReadError(input);
        return false;
    }
    if (status == LineStatus::END || !line.starts_with("OFF")) {
        std::printf("%s appears not to be an OFF file.\n", input.name.c_str());
        return false;
    }
    return true;
}

bool readCounts(InputFile& input, OffCounts& counts)
{
    std::string_view line;
    if (!takeLine(input, line))
        return false;
    // Like "%d%d%d": reading stops at the first value that is no integer,
    // and the counts after it keep their 0.
    std::string_view rest = line;
    if (scanInteger(rest, counts.vertices) && scanInteger(rest, counts.faces))
        scanInteger(rest, counts.edges);
    return true;
}

bool checkLimits(const OffCounts& counts)
{
    if (counts.vertices > MAX_POINTS) {
        reportTooManyPoints();
        return false;
    }
    if (counts.faces > MAX_FACES) {
        std::printf("Error: Maximum Number of Faces is  %d", MAX_FACES);
        return false;
    }
    return true;
}

bool readVertices(InputFile& input, int count, const Triad& triad, TriadVertices& positions)
{
    int completed = 0;
    std::string_view line;
    while (completed < count) {
        if (!takeLine(input, line))
            return false;
        // Only the triad's vertices are converted.
        forEachTriple(line, [&](const std::string_view (&xyz)[3]) {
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
    return true;
}

bool readFaces(InputFile& input, int count)
{
    std::string_view line;
    for (int face = 0; face < count; ++face) {
        if (!takeLine(input, line))
            return false;
        // A line without a token is a face of 0 sides; the vertex numbers and
        // the colour after the number of sides are not looked at.
        std::string_view token;
        int sides = nextToken(line, INTEGER_SEPARATORS, token) ? readInteger(token) : 0;
        if (sides > MAX_POLYGON_SIDES) {
            std::printf("Error: Maximum Polygon Size in Tessary is %d", MAX_POLYGON_SIDES);
            return false;
        }
    }
    return true;
}
