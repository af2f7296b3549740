#include "transfer.h"

#include "text.h"

#include <cstdio>
#include <string_view>

namespace {

// The main pass: the current line and one held line, whatever the inputs' size.
struct Pass {
    InputFile& source;
    InputFile& destination;
    OutputFile& output;
    std::string_view line;
    // The source's first colour line, later its values line: a view of the
    // source's buffer, which no read of the destination moves.
    std::string_view held;
    bool sourceFrame = false;
    bool skip = false;
    bool readFailed = false;
};

// Reads the next line of `input` into pass.line. False at the end of the file
// and after a read error, which is reported once.
bool readNext(Pass& pass, InputFile& input)
{
    if (pass.readFailed)
        return false;
    LineStatus status = readLine(input, pass.line);
    if (status == LineStatus::LINE)
        return true;
    if (status == LineStatus::FAILED) {
        reportReadError(input);
        pass.readFailed = true;
    }
    return false;
}

void copyLine(Pass& pass)
{
    writeText(pass.output, pass.line);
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
bool findSourceColourTable(Pass& pass)
{
    bool opened = false;
    while (!opened && readNext(pass, pass.source)) {
        if (hasMarker(pass.line, "DEF FRAME"))
            pass.sourceFrame = true;
        opened = hasMarker(pass.line, "color [");
    }
    if (!opened || !readNext(pass, pass.source)) {
        if (!pass.readFailed)
            std::printf("Color table not found in source file %s\n", pass.source.name.c_str());
        return false;
    }
    pass.held = pass.line;
    return true;
}

bool copyDestinationToColourTable(Pass& pass, bool& frameFound)
{
    bool opened = false;
    while (!opened && readNext(pass, pass.destination)) {
        copyLine(pass);
        if (hasMarker(pass.line, "DEF FRAME"))
            pass.skip = frameFound = true;
        opened = hasMarker(pass.line, "color [");
    }
    if (!opened) {
        if (!pass.readFailed)
            std::printf("Color table not found in destination file %s\n", pass.destination.name.c_str());
        return false;
    }
    return true;
}

// The held line, then the source through its "]" line and the one after it.
// A source that ends inside its table fails later, at its colour indices.
bool writeSourceColourTable(Pass& pass)
{
    writeText(pass.output, pass.held);
    while (readNext(pass, pass.source)) {
        copyLine(pass);
        if (hasMarker(pass.line, "]")) {
            if (readNext(pass, pass.source))
                copyLine(pass);
            break;
        }
    }
    // A source's last line without a line end must not run into the destination's next.
    endOpenLine(pass.output);
    return !pass.readFailed;
}

// Passes over the destination's own table in the same shape: the line after
// "color [" untested, through the "]" line, and the one after it.
bool dropDestinationColourTable(Pass& pass)
{
    if (readNext(pass, pass.destination)) {
        while (readNext(pass, pass.destination)) {
            if (hasMarker(pass.line, "]")) {
                readNext(pass, pass.destination);
                break;
            }
        }
    }
    return !pass.readFailed;
}

// The line after the source's face "colorIndex" line goes to `held`.
bool findSourceValues(Pass& pass)
{
    bool taken = false;
    while (!taken && readNext(pass, pass.source)) {
        if (!hasMarker(pass.line, "colorIndex"))
            continue;
        // A source with a wire frame has the frame's colour indices first.
        if (pass.sourceFrame)
            pass.sourceFrame = false;
        else
            taken = true;
    }
    if (!taken || !readNext(pass, pass.source)) {
        if (!pass.readFailed)
            std::printf("ColorIndex not found in source file %s\n", pass.source.name.c_str());
        return false;
    }
    pass.held = pass.line;
    return true;
}

// Copies the destination through its face list, noting each face's size.
bool copyFaceList(Pass& pass, std::vector<int>& faceSizes)
{
    bool found = false;
    while (!found && readNext(pass, pass.destination)) {
        copyLine(pass);
        // The frame's list, or a line set's, comes before the faces'.
        if (hasMarker(pass.line, "coordIndex")) {
            if (pass.skip)
                pass.skip = false;
            else
                found = true;
        }
        if (hasMarker(pass.line, "IndexedLineSet"))
            pass.skip = true;
    }
    bool closed = false;
    while (found && !closed && readNext(pass, pass.destination)) {
        copyLine(pass);
        closed = hasMarker(pass.line, "]");
        if (!closed)
            faceSizes.push_back(faceSize(pass.line));
    }
    if (!closed) {
        if (!pass.readFailed)
            std::printf("Face list not found in destination file %s\n", pass.destination.name.c_str());
        return false;
    }
    return true;
}

// Copies the destination through its face "colorIndex" line and reads the
// values line after it, which is counted and not written.
bool countDestinationValues(Pass& pass, size_t& tokens)
{
    bool taken = false;
    while (!taken && readNext(pass, pass.destination)) {
        copyLine(pass);
        if (!hasMarker(pass.line, "colorIndex"))
            continue;
        if (pass.skip)
            pass.skip = false;
        else
            taken = true;
    }
    if (!taken || !readNext(pass, pass.destination)) {
        if (!pass.readFailed)
            std::printf("ColorIndex not found in destination file %s\n", pass.destination.name.c_str());
        return false;
    }
    tokens = countTokens(pass.line);
    return true;
}

bool writeSourceValues(Pass& pass, size_t destinationTokens, FrameColours& colours)
{
    writeText(pass.output, pass.held);
    endOpenLine(pass.output);
    // Counted before anything is kept: a values line that does not match
    // is refused without a table the size of the line.
    if (countTokens(pass.held) != destinationTokens) {
        std::printf("Number of faces in source file %s is not equal to those in destination file %s\n",
                    pass.source.name.c_str(), pass.destination.name.c_str());
        return false;
    }
    std::string_view rest = pass.held;
    std::string_view token;
    colours.colourIndices.reserve(destinationTokens);
    while (nextToken(rest, INTEGER_SEPARATORS, token))
        colours.colourIndices.push_back(readInteger(token));
    // The line end after a final separator is the last token, not a face.
    colours.faceCount = destinationTokens > 0 ? destinationTokens - 1 : 0;
    return true;
}

bool copyRest(Pass& pass)
{
    // Nothing is looked for any more: the rest moves in large pieces.
    MarkerScan nothing = makeMarkerScan({});
    if (copyLinesUntil(pass.destination, pass.output, nothing) == LineStatus::FAILED) {
        reportReadError(pass.destination);
        pass.readFailed = true;
    }
    return !pass.readFailed;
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
    Pass pass{source, destination, output, {}, {}, false, false, false};
    size_t destinationTokens = 0;
    return findSourceColourTable(pass) && copyDestinationToColourTable(pass, colours.frameFound)
        && writeSourceColourTable(pass) && dropDestinationColourTable(pass) && findSourceValues(pass)
        && copyFaceList(pass, colours.faceSizes) && countDestinationValues(pass, destinationTokens)
        && writeSourceValues(pass, destinationTokens, colours) && copyRest(pass);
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
