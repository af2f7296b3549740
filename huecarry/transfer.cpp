#include "transfer.h"

#include "text.h"

#include <string_view>

namespace {

// Where the second pass stands on its way to the wire frame's colour-index
// line: the line after the first "colorIndex" line that follows the first
// "DEF FRAME" line and the line after that one, counted in the output as
// it is written. That line is left out and the rebuilt one takes its place;
// an output that ends before it gets the rebuilt line at its end.
enum class FrameStage { SEEK_FRAME, PASS_ONE, SEEK_INDEX, REPLACE, DONE };

struct FrameStep {
    FrameStage stage;
    std::string_view marker;  // "" stands in every line
    FrameStage next;          // once a written line holds the marker
};

constexpr FrameStep FRAME_STEPS[] = {
    {FrameStage::SEEK_FRAME, "DEF FRAME", FrameStage::PASS_ONE},
    {FrameStage::PASS_ONE, "", FrameStage::SEEK_INDEX},
    {FrameStage::SEEK_INDEX, "colorIndex", FrameStage::REPLACE},
};

// One pass over both inputs. The first writes nothing (`output` null); the
// second writes every line the output takes.
struct Pass {
    InputFile& source;
    InputFile& destination;
    OutputFile* output = nullptr;
    const TransferPlan* plan = nullptr;  // the second pass's numbers for the frame line
    std::string_view line;               // the current line, of the input read last
    bool sourceFrame = false;            // the source's next "colorIndex" line is its frame's
    bool skip = false;                   // the destination's next index line is a frame's or a line set's
    bool destinationFrame = false;
    FrameStage frame = FrameStage::DONE;
    Failure failure;
    InputFile* failedInput = nullptr;  // the input whose read or search failed
    bool readFailed = false;           // a read of it failed, rather than a search
};

Pass startPass(InputFile& source, InputFile& destination, OutputFile* output, const TransferPlan* plan)
{
    return Pass{source, destination, output, plan, {}, false, false, false, FrameStage::DONE, {}, nullptr, false};
}

bool failed(const Pass& pass)
{
    return static_cast<bool>(pass.failure);
}

// Records the first failure only: a read error stands before what it hid.
bool fail(Pass& pass, Message message, InputFile& input)
{
    if (!failed(pass)) {
        pass.failure = failure(message, input.name);
        pass.failedInput = &input;
    }
    return false;
}

bool failRead(Pass& pass, InputFile& input)
{
    if (!failed(pass)) {
        pass.failure = readFailure(input);
        pass.failedInput = &input;
        pass.readFailed = true;
    }
    return false;
}

// Reads the next line of `input` into pass.line. False at the end of the
// file and after a failure.
bool readNext(Pass& pass, InputFile& input)
{
    if (failed(pass))
        return false;
    LineStatus status = readLine(input, pass.line);
    if (status == LineStatus::FAILED)
        failRead(pass, input);
    return status == LineStatus::LINE;
}

// The vertex indices of a face line: its tokens before the last comma, less
// the -1 that ends the face. A face without its final comma loses the -1 to
// the cut and counts one vertex fewer.
int faceSize(std::string_view line)
{
    return static_cast<int>(countTokens(cutAtLast(line, ','), INTEGER_SEPARATORS)) - 1;
}

// Four tabs, then each face's colour index once per vertex of the face.
void writeFrameLine(OutputFile& file, const TransferPlan& plan)
{
    endOpenLine(file);
    writeText(file, "\t\t\t\t");
    for (size_t k = 0; k < plan.faceCount; ++k) {
        int size = k < plan.faceSizes.size() ? plan.faceSizes[k] : 0;
        for (int n = 0; n < size; ++n)
            writeFormatted(file, "%d , ", plan.colourIndices[k]);
    }
    writeText(file, "\n");
}

// Writes one line of the output (in the second pass), or in its place the
// frame's rebuilt line.
void emitLine(Pass& pass, std::string_view line)
{
    if (pass.output == nullptr)
        return;
    if (pass.frame == FrameStage::REPLACE) {
        writeFrameLine(*pass.output, *pass.plan);
        pass.frame = FrameStage::DONE;
        return;
    }
    writeText(*pass.output, line);
    for (const FrameStep& step : FRAME_STEPS) {
        if (step.stage == pass.frame && hasMarker(line, step.marker)) {
            pass.frame = step.next;
            break;
        }
    }
}

// A source's last line without a line end must not run into the destination's next.
void endLine(Pass& pass)
{
    if (pass.output != nullptr)
        endOpenLine(*pass.output);
}

// The source up to its "color [" line, and the line after it into pass.line.
bool findSourceColourTable(Pass& pass)
{
    bool opened = false;
    while (!opened && readNext(pass, pass.source)) {
        if (hasMarker(pass.line, "DEF FRAME"))
            pass.sourceFrame = true;
        opened = hasMarker(pass.line, "color [");
    }
    if (!opened || !readNext(pass, pass.source))
        return fail(pass, Message::SOURCE_TABLE_NOT_FOUND, pass.source);
    return true;
}

bool copyDestinationHead(Pass& pass)
{
    bool opened = false;
    while (!opened && readNext(pass, pass.destination)) {
        emitLine(pass, pass.line);
        if (hasMarker(pass.line, "DEF FRAME"))
            pass.skip = pass.destinationFrame = true;
        opened = hasMarker(pass.line, "color [");
    }
    return opened || fail(pass, Message::DESTINATION_TABLE_NOT_FOUND, pass.destination);
}

// The line findSourceColourTable left in pass.line, then the source through
// its "]" line and the one after it. A source that ends inside its table
// fails later, at its colour indices.
bool copySourceColourTable(Pass& pass)
{
    emitLine(pass, pass.line);
    while (readNext(pass, pass.source)) {
        emitLine(pass, pass.line);
        if (hasMarker(pass.line, "]")) {
            if (readNext(pass, pass.source))
                emitLine(pass, pass.line);
            break;
        }
    }
    endLine(pass);
    return !failed(pass);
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
    return !failed(pass);
}

// Copies the destination through its face list, noting each face's size
// when `faceSizes` is given.
bool copyFaceList(Pass& pass, std::vector<int>* faceSizes)
{
    bool found = false;
    while (!found && readNext(pass, pass.destination)) {
        emitLine(pass, pass.line);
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
        emitLine(pass, pass.line);
        closed = hasMarker(pass.line, "]");
        if (!closed && faceSizes != nullptr)
            faceSizes->push_back(faceSize(pass.line));
    }
    return closed || fail(pass, Message::FACE_LIST_NOT_FOUND, pass.destination);
}

// Reads `input` through its face "colorIndex" line, each line written when
// `copy` is set, and the values line after it into pass.line, not written.
// A wire frame's colour indices come first: while `frameFirst` is set, a
// "colorIndex" line is the frame's and passed over.
bool readFaceColourValues(Pass& pass, InputFile& input, bool& frameFirst, bool copy, Message notFound)
{
    bool taken = false;
    while (!taken && readNext(pass, input)) {
        if (copy)
            emitLine(pass, pass.line);
        if (!hasMarker(pass.line, "colorIndex"))
            continue;
        if (frameFirst)
            frameFirst = false;
        else
            taken = true;
    }
    if (!taken || !readNext(pass, input))
        return fail(pass, notFound, input);
    return true;
}

bool copyDestinationValues(Pass& pass)
{
    return readFaceColourValues(pass, pass.destination, pass.skip, true, Message::DESTINATION_INDICES_NOT_FOUND);
}

bool findSourceValues(Pass& pass)
{
    return readFaceColourValues(pass, pass.source, pass.sourceFrame, false, Message::SOURCE_INDICES_NOT_FOUND);
}

// The rest of the destination. Lines are looked at one by one only while the
// frame's line is still to come; after it, the rest moves in large pieces.
bool copyDestinationRest(Pass& pass)
{
    while (pass.frame != FrameStage::DONE && !failed(pass)) {
        if (pass.frame == FrameStage::SEEK_INDEX) {
            MarkerScan index = makeMarkerScan({"colorIndex"});
            LineStatus status = copyLinesUntil(pass.destination, *pass.output, index);
            if (status == LineStatus::FAILED)
                return failRead(pass, pass.destination);
            if (status == LineStatus::END)
                break;
        }
        if (!readNext(pass, pass.destination))
            break;
        emitLine(pass, pass.line);
    }
    if (failed(pass))
        return false;
    if (pass.frame != FrameStage::DONE) {
        writeFrameLine(*pass.output, *pass.plan);
        return true;
    }
    MarkerScan nothing = makeMarkerScan({});
    if (copyLinesUntil(pass.destination, *pass.output, nothing) == LineStatus::FAILED)
        return failRead(pass, pass.destination);
    return true;
}

}  // namespace

Failure gatherTransfer(InputFile& source, InputFile& destination, TransferPlan& plan)
{
    Pass pass = startPass(source, destination, nullptr, nullptr);
    if (!findSourceColourTable(pass) || !copyDestinationHead(pass) || !copySourceColourTable(pass)
        || !dropDestinationColourTable(pass))
        return pass.failure;
    plan.frameFound = pass.destinationFrame;
    // The destination's faces are read before the source's colour indices,
    // so that the source's values line is read last and counted and kept
    // straight from the reader's buffer; a failure there still comes first.
    bool faces = copyFaceList(pass, &plan.faceSizes) && copyDestinationValues(pass);
    size_t destinationTokens = faces ? countTokens(pass.line, INTEGER_SEPARATORS) : 0;
    Failure destinationFailure = pass.failure;
    pass.failure = {};
    pass.failedInput = nullptr;
    pass.readFailed = false;
    if (!findSourceValues(pass))
        return pass.failure;
    if (destinationFailure)
        return destinationFailure;
    // Counted before anything is kept: a values line that does not match
    // is refused without a table the size of the line.
    if (countTokens(pass.line, INTEGER_SEPARATORS) != destinationTokens)
        return failure(Message::FACE_COUNTS_DIFFER, source.name, destination.name);
    std::string_view rest = pass.line;
    std::string_view token;
    plan.colourIndices.reserve(destinationTokens);
    while (nextToken(rest, INTEGER_SEPARATORS, token))
        plan.colourIndices.push_back(readInteger(token));
    // The line end after a final separator is the last token, not a face.
    plan.faceCount = destinationTokens > 0 ? destinationTokens - 1 : 0;
    return {};
}

Failure writeTransfer(InputFile& source, InputFile& destination, const TransferPlan& plan, OutputFile& output)
{
    for (InputFile* input : {&source, &destination})
        if (!rewindInput(*input))
            return readFailure(*input);
    Pass pass = startPass(source, destination, &output, &plan);
    pass.frame = plan.frameFound ? FrameStage::SEEK_FRAME : FrameStage::DONE;
    bool written = copyDestinationHead(pass) && findSourceColourTable(pass) && copySourceColourTable(pass)
                   && dropDestinationColourTable(pass) && copyFaceList(pass, nullptr) && copyDestinationValues(pass)
                   && findSourceValues(pass);
    if (written) {
        emitLine(pass, pass.line);
        endLine(pass);
        written = copyDestinationRest(pass);
    }
    // What the first pass found is not there now: the file is another.
    if (!written && !pass.readFailed) {
        pass.failedInput->changed = true;
        pass.failure = readFailure(*pass.failedInput);
    }
    return pass.failure;
}
