#include "transfer.h"

#include "text.h"

#include <cstdio>
#include <string_view>

namespace {

// The colour transfer under way: its three files, the current line and one
// held line, whatever the inputs' size.
struct ColourTransfer {
    InputFile& source;
    InputFile& destination;
    OutputFile& output;
    std::string_view line;
    // The source's first colour line, later its values line: a view of the
    // source's buffer, which no read of the destination moves.
    std::string_view held;
    bool sourceFrame = false;  // the source's next "colorIndex" line is its frame's
    bool skip = false;         // the destination's next index line is a frame's or a line set's
    bool readFailed = false;
};

// Reads the next line of `input` into transfer.line. False at the end of the file
// and after a read error, which is reported once.
bool readNext(ColourTransfer& transfer, InputFile& input)
{
    if (transfer.readFailed)
        return false;
    LineStatus status = readLine(input, transfer.line);
    if (status == LineStatus::LINE)
        return true;
    if (status == LineStatus::FAILED) {
        reportReadError(input);
        transfer.readFailed = true;
    }
    return false;
}

void copyLine(ColourTransfer& transfer)
{
    writeText(transfer.output, transfer.line);
}

size_t countTokens(std::string_view line)
{
    std::string_view token;
    size_t count = 0;
    while (nextToken(line, INTEGER_SEPARATORS, token))
        ++count;
    return count;
}

// The vertex indices of a face line: its tokens before the last comma, less
// the -1 that ends the face. A face without its final comma loses the -1 to
// the cut and counts one vertex fewer.
int faceSize(std::string_view line)
{
    return static_cast<int>(countTokens(cutAtLast(line, ','))) - 1;
}

// The source up to its "color [" line; the line after it waits in `held`
// until the destination has been copied up to its own table.
bool findSourceColourTable(ColourTransfer& transfer)
{
    bool opened = false;
    while (!opened && readNext(transfer, transfer.source)) {
        if (hasMarker(transfer.line, "DEF FRAME"))
            transfer.sourceFrame = true;
        opened = hasMarker(transfer.line, "color [");
    }
    if (!opened || !readNext(transfer, transfer.source)) {
        if (!transfer.readFailed)
            std::printf("Color table not found in source file %s\n", transfer.source.name.c_str());
        return false;
    }
    transfer.held = transfer.line;
    return true;
}

bool copyDestinationToColourTable(ColourTransfer& transfer, bool& frameFound)
{
    bool opened = false;
    while (!opened && readNext(transfer, transfer.destination)) {
        copyLine(transfer);
        if (hasMarker(transfer.line, "DEF FRAME"))
            transfer.skip = frameFound = true;
        opened = hasMarker(transfer.line, "color [");
    }
    if (!opened) {
        if (!transfer.readFailed)
            std::printf("Color table not found in destination file %s\n", transfer.destination.name.c_str());
        return false;
    }
    return true;
}

// The held line, then the source through its "]" line and the one after it.
// A source that ends inside its table fails later, at its colour indices.
bool writeSourceColourTable(ColourTransfer& transfer)
{
    writeText(transfer.output, transfer.held);
    while (readNext(transfer, transfer.source)) {
        copyLine(transfer);
        if (hasMarker(transfer.line, "]")) {
            if (readNext(transfer, transfer.source))
                copyLine(transfer);
            break;
        }
    }
    // A source's last line without a line end must not run into the destination's next.
    endOpenLine(transfer.output);
    return !transfer.readFailed;
}

// Passes over the destination's own table in the same shape: the line after
// "color [" untested, through the "]" line, and the one after it.
bool dropDestinationColourTable(ColourTransfer& transfer)
{
    if (readNext(transfer, transfer.destination)) {
        while (readNext(transfer, transfer.destination)) {
            if (hasMarker(transfer.line, "]")) {
                readNext(transfer, transfer.destination);
                break;
            }
        }
    }
    return !transfer.readFailed;
}

// Reads `input` through its face "colorIndex" line, each line copied to the
// output when `copy` is set, and the values line after it into
// transfer.line, not copied. A wire frame's colour indices come first: while
// `frameFirst` is set, a "colorIndex" line is the frame's and passed over.
bool readFaceColourValues(ColourTransfer& transfer, InputFile& input, bool& frameFirst, bool copy)
{
    bool taken = false;
    while (!taken && readNext(transfer, input)) {
        if (copy)
            copyLine(transfer);
        if (!hasMarker(transfer.line, "colorIndex"))
            continue;
        if (frameFirst)
            frameFirst = false;
        else
            taken = true;
    }
    if (!taken || !readNext(transfer, input)) {
        if (!transfer.readFailed)
            std::printf("ColorIndex not found in %s file %s\n", &input == &transfer.source ? "source" : "destination",
                        input.name.c_str());
        return false;
    }
    return true;
}

// The line after the source's face "colorIndex" line goes to `held`.
bool findSourceValues(ColourTransfer& transfer)
{
    if (!readFaceColourValues(transfer, transfer.source, transfer.sourceFrame, false))
        return false;
    transfer.held = transfer.line;
    return true;
}

// Copies the destination through its face list, noting each face's size.
bool copyFaceList(ColourTransfer& transfer, std::vector<int>& faceSizes)
{
    bool found = false;
    while (!found && readNext(transfer, transfer.destination)) {
        copyLine(transfer);
        // The frame's list, or a line set's, comes before the faces'.
        if (hasMarker(transfer.line, "coordIndex")) {
            if (transfer.skip)
                transfer.skip = false;
            else
                found = true;
        }
        if (hasMarker(transfer.line, "IndexedLineSet"))
            transfer.skip = true;
    }
    bool closed = false;
    while (found && !closed && readNext(transfer, transfer.destination)) {
        copyLine(transfer);
        closed = hasMarker(transfer.line, "]");
        if (!closed)
            faceSizes.push_back(faceSize(transfer.line));
    }
    if (!closed) {
        if (!transfer.readFailed)
            std::printf("Face list not found in destination file %s\n", transfer.destination.name.c_str());
        return false;
    }
    return true;
}

// Copies the destination through its face "colorIndex" line and reads the
// values line after it, which is counted and not written.
bool countDestinationValues(ColourTransfer& transfer, size_t& tokens)
{
    if (!readFaceColourValues(transfer, transfer.destination, transfer.skip, true))
        return false;
    tokens = countTokens(transfer.line);
    return true;
}

bool writeSourceValues(ColourTransfer& transfer, size_t destinationTokens, FrameColours& colours)
{
    writeText(transfer.output, transfer.held);
    endOpenLine(transfer.output);
    // Counted before anything is kept: a values line that does not match
    // is refused without a table the size of the line.
    if (countTokens(transfer.held) != destinationTokens) {
        std::printf("Number of faces in source file %s is not equal to those in destination file %s\n",
                    transfer.source.name.c_str(), transfer.destination.name.c_str());
        return false;
    }
    std::string_view rest = transfer.held;
    std::string_view token;
    colours.colourIndices.reserve(destinationTokens);
    while (nextToken(rest, INTEGER_SEPARATORS, token))
        colours.colourIndices.push_back(readInteger(token));
    // The line end after a final separator is the last token, not a face.
    colours.faceCount = destinationTokens > 0 ? destinationTokens - 1 : 0;
    return true;
}

bool copyRest(ColourTransfer& transfer)
{
    // Nothing is looked for any more: the rest moves in large pieces.
    MarkerScan nothing = makeMarkerScan({});
    if (copyLinesUntil(transfer.destination, transfer.output, nothing) == LineStatus::FAILED) {
        reportReadError(transfer.destination);
        transfer.readFailed = true;
    }
    return !transfer.readFailed;
}

// Four tabs, then each face's colour index once per vertex of the face.
void writeFrameLine(OutputFile& file, const FrameColours& colours)
{
    endOpenLine(file);
    writeText(file, "\t\t\t\t");
    for (size_t k = 0; k < colours.faceCount; ++k) {
        int size = k < colours.faceSizes.size() ? colours.faceSizes[k] : 0;
        for (int n = 0; n < size; ++n)
            writeFormatted(file, "%d , ", colours.colourIndices[k]);
    }
    writeText(file, "\n");
}

// Copies `finished` to `temporary` with the frame's values line, the one
// after the first "colorIndex" line below "DEF FRAME" and the line after it,
// replaced. Without such a line the new one ends the file. False after a
// reported read error.
bool copyWithFrameLine(InputFile& finished, OutputFile& temporary, const FrameColours& colours)
{
    std::string_view line;
    LineStatus status = LineStatus::LINE;
    bool found = false;
    while (!found && (status = readLine(finished, line)) == LineStatus::LINE) {
        writeText(temporary, line);
        found = hasMarker(line, "DEF FRAME");
    }
    if (found && (status = readLine(finished, line)) == LineStatus::LINE)
        writeText(temporary, line);
    found = false;
    while (!found && status == LineStatus::LINE && (status = readLine(finished, line)) == LineStatus::LINE) {
        writeText(temporary, line);
        found = hasMarker(line, "colorIndex");
    }
    if (found)
        status = readLine(finished, line);
    writeFrameLine(temporary, colours);
    while (status == LineStatus::LINE && (status = readLine(finished, line)) == LineStatus::LINE)
        writeText(temporary, line);
    if (status == LineStatus::FAILED) {
        reportReadError(finished);
        return false;
    }
    return true;
}

} // namespace

bool transferColours(InputFile& source, InputFile& destination, OutputFile& output, FrameColours& colours)
{
    ColourTransfer transfer{source, destination, output, {}, {}, false, false, false};
    size_t destinationTokens = 0;
    return findSourceColourTable(transfer) && copyDestinationToColourTable(transfer, colours.frameFound)
        && writeSourceColourTable(transfer) && dropDestinationColourTable(transfer) && findSourceValues(transfer)
        && copyFaceList(transfer, colours.faceSizes) && countDestinationValues(transfer, destinationTokens)
        && writeSourceValues(transfer, destinationTokens, colours) && copyRest(transfer);
}

bool rewriteFrame(OutputFile& output, const FrameColours& colours, const std::string& destinationName)
{
    // The rewrite reads the first pass back: a device, FIFO or terminal
    // cannot give it back, and gets the first pass alone.
    if (output.temporary.empty()) {
        if (finishOutput(output))
            std::printf("Cannot rewrite the frame of %s. It is not a regular file.\n", output.name.c_str());
        return false;
    }
    InputFile firstPass;
    if (!openWrittenOutput(firstPass, output, destinationName)) {
        discardOutput(output);
        return false;
    }
    if (!restartOutput(output)) {
        closeInput(firstPass);
        return false;
    }
    // Only the read-back holds the first pass now: what it has read needs no space.
    firstPass.releaseRead = true;
    bool copied = copyWithFrameLine(firstPass, output, colours);
    closeInput(firstPass);
    if (!copied) {
        discardOutput(output);
        return false;
    }
    return finishOutput(output);
}
