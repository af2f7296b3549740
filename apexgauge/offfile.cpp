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
    if (counts.vertices > MAX_VERTICES) {
        std::printf("Error: Maximum Number of Coordinates is  %d", MAX_VERTICES);
        return false;
    }
    if (counts.faces > MAX_FACES) {
        std::printf("Error: Maximum Number of Faces is  %d", MAX_FACES);
        return false;
    }
    return true;
}

bool readVertices(InputFile& input, int count, OffTables& tables)
{
    if (count > 0)
        tables.vertices.reserve(static_cast<size_t>(count));
    std::string_view line;
    while (static_cast<int>(tables.vertices.size()) < count) {
        if (!takeLine(input, line))
            return false;
        // Every three numbers of a line make a vertex; one or two left at
        // its end are dropped, so a vertex never continues on the next line.
        std::string_view rest = line;
        std::string_view token;
        double xyz[3];
        int held = 0;
        while (static_cast<int>(tables.vertices.size()) < count && nextToken(rest, REAL_SEPARATORS, token)) {
            xyz[held++] = readReal(token);
            if (held == 3) {
                tables.vertices.push_back({xyz[0], xyz[1], xyz[2]});
                held = 0;
            }
        }
    }
    return true;
}

bool readFaces(InputFile& input, int count, OffTables& tables)
{
    if (count > 0)
        tables.faces.reserve(static_cast<size_t>(count));
    std::string_view line;
    for (int face = 0; face < count; ++face) {
        if (!takeLine(input, line))
            return false;
        std::string_view rest = line;
        std::string_view token;
        FaceRecord record;
        record.firstVertex = tables.faceVertices.size();
        // A line without a token is a face of 0 sides.
        if (nextToken(rest, INTEGER_SEPARATORS, token))
            record.sides = readInteger(token);
        if (record.sides > MAX_POLYGON_SIDES) {
            std::printf("Error: Maximum Polygon Size in Tessary is %d", MAX_POLYGON_SIDES);
            return false;
        }
        // What follows the vertex numbers (the converter writes the colour there) is ignored.
        for (int side = 0; side < record.sides && nextToken(rest, INTEGER_SEPARATORS, token); ++side)
            tables.faceVertices.push_back(readInteger(token));
        tables.faces.push_back(record);
    }
    return true;
}
