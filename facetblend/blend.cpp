#include "blend.h"

#include <string_view>

namespace {

// Part of the file format, not the release: it stands in the comment behind
// each statement this tool writes, and stays as it is whatever the
// project's version.
constexpr const char* VERSION_TEXT = "v0.3";
constexpr std::string_view STATEMENT_MARKER = "creaseAngle";
constexpr std::string_view FACE_SET_MARKER = "IndexedFaceSet";

void writeStatement(OutputFile& output, double amount)
{
    writeFormatted(output, "creaseAngle %10.15lf\t\t# Statement added or altered by facetblend %s\n", amount,
                   VERSION_TEXT);
}

// Every line holding a statement is written anew; the rest are copied.
LineStatus copyReplacing(InputFile& input, OutputFile& output, double amount)
{
    LineStatus status;
    std::string_view line;
    MarkerScan scan = makeMarkerScan({STATEMENT_MARKER});
    while ((status = copyLinesUntil(input, output, scan)) == LineStatus::LINE
           && (status = readLine(input, line)) == LineStatus::LINE)
        writeStatement(output, amount);
    return status;
}

// Every line naming a face set is copied and followed by a statement.
LineStatus copyInserting(InputFile& input, OutputFile& output, double amount, bool& inserted)
{
    inserted = false;
    LineStatus status;
    std::string_view line;
    MarkerScan scan = makeMarkerScan({FACE_SET_MARKER});
    while ((status = copyLinesUntil(input, output, scan)) == LineStatus::LINE
           && (status = readLine(input, line)) == LineStatus::LINE) {
        writeText(output, line);
        endOpenLine(output);
        writeStatement(output, amount);
        inserted = true;
    }
    return status;
}

}  // namespace

BlendResult blendModel(InputFile& input, OutputFile& output, double amount)
{
    bool replacing = false;
    // The first pass: does any line already hold a statement?
    LineStatus status = searchInput(input, STATEMENT_MARKER, replacing);
    if (status != LineStatus::FAILED && !rewindInput(input))
        status = LineStatus::FAILED;
    bool inserted = false;
    if (status != LineStatus::FAILED)
        status = replacing ? copyReplacing(input, output, amount) : copyInserting(input, output, amount, inserted);
    if (status != LineStatus::FAILED && !confirmUnchanged(input))
        status = LineStatus::FAILED;
    if (status == LineStatus::FAILED)
        return BlendResult::READ_FAILED;
    return replacing || inserted ? BlendResult::WRITTEN : BlendResult::NO_PLACE;
}
