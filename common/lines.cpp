#include "lines.h"

#include "messages.h"
#include "output.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

constexpr size_t READ_CHUNK = 1 << 16;
constexpr size_t READ_PAGE = 4096;

// Refills the buffer, keeping the bytes not yet handed out. Returns false at
// the end of the file or on a read error.
bool fillBuffer(InputFile& input)
{
    if (input.atEnd || input.error != 0)
        return false;
    if (input.start > 0) {
        size_t kept = input.end - input.start;
        if (input.buffer.size() < kept + READ_PAGE + READ_CHUNK)
            input.buffer.resize(kept + READ_PAGE + READ_CHUNK);
        // The kept bytes go where the read after them starts on a page
        // boundary: some processors copy file pages several times slower to
        // an address a few bytes past one. buffer[0] never stands before the
        // start of the file.
        uintptr_t readAt = reinterpret_cast<uintptr_t>(input.buffer.data()) + kept;
        size_t shift = (READ_PAGE - readAt % READ_PAGE) % READ_PAGE;
        if (shift > input.bufferOffset + input.start)
            shift = 0;
        std::memmove(input.buffer.data() + shift, input.buffer.data() + input.start, kept);
        input.bufferOffset = input.bufferOffset + input.start - shift;
        input.start = shift;
        input.end = shift + kept;
    }
    noteInputInUse(input.name);
    if (input.buffer.size() - input.end < READ_CHUNK)
        input.buffer.resize(input.end + READ_CHUNK);
    errno = 0;
    size_t got = std::fread(input.buffer.data() + input.end, 1, READ_CHUNK, input.file);
    input.end += got;
    if (got < READ_CHUNK) {
        if (std::ferror(input.file)) {
            input.error = errno != 0 ? errno : EIO;
            return got > 0;
        }
        input.atEnd = true;
    }
    return got > 0;
}

} // namespace

bool openInput(InputFile& input, const std::string& name)
{
    input = InputFile{};
    input.name = name;
    noteFileInUse(name);
    input.file = openForRead(name);
    if (input.file == nullptr)
        return false;
    statusOfOpenFile(input.file, input.opened);
    return true;
}

bool openInputOrReport(InputFile& input, const std::string& name)
{
    if (openInput(input, name))
        return true;
    reportOpenForRead(name, errno);
    return false;
}

LineStatus readLine(InputFile& input, std::string_view& line)
{
    line = {};
    size_t scanned = input.start;
    for (;;) {
        char* base = input.buffer.data();
        void* newline = scanned < input.end ? std::memchr(base + scanned, '\n', input.end - scanned) : nullptr;
        if (newline != nullptr) {
            size_t stop = static_cast<size_t>(static_cast<char*>(newline) - base);
            size_t begin = input.start;
            input.start = stop + 1;
            // "\r\n" reads as "\n": the line end moves one place forward.
            if (stop > begin && base[stop - 1] == '\r') {
                base[stop - 1] = '\n';
                --stop;
            }
            line = std::string_view(base + begin, stop + 1 - begin);
            return LineStatus::LINE;
        }
        scanned = input.end - input.start;
        bool more = fillBuffer(input);
        scanned += input.start;
        if (!more) {
            if (input.error != 0)
                return LineStatus::FAILED;
            if (input.end == input.start)
                return LineStatus::END;
            line = std::string_view(input.buffer.data() + input.start, input.end - input.start);
            input.start = input.end;
            return LineStatus::LINE;
        }
    }
}

LineStatus readLine(InputFile& input, std::string& line)
{
    std::string_view view;
    LineStatus status = readLine(input, view);
    line.assign(view);
    return status;
}

LineStatus searchInput(InputFile& input, std::string_view marker, bool& found)
{
    found = false;
    for (;;) {
        std::string_view held(input.buffer.data() + input.start, input.end - input.start);
        size_t at = held.find(marker);
        if (at != std::string_view::npos) {
            input.start += at + marker.size();
            found = true;
            return LineStatus::LINE;
        }
        // A marker may straddle the refill: keep its possible beginning.
        if (held.size() >= marker.size())
            input.start = input.end - (marker.size() - 1);
        if (!fillBuffer(input))
            return input.error != 0 ? LineStatus::FAILED : LineStatus::END;
    }
}

MarkerScan makeMarkerScan(std::initializer_list<std::string_view> markers)
{
    MarkerScan scan;
    scan.markers.assign(markers.begin(), markers.end());
    scan.next.assign(markers.size(), NOT_FOUND);
    scan.clearUntil.assign(markers.size(), 0);
    scan.watched = markers.size();
    return scan;
}

namespace {

// The offset in `held` of the first marker that stands in it, or npos.
size_t findFirstMarker(const InputFile& input, std::string_view held, MarkerScan& scan)
{
    const unsigned long long position = input.bufferOffset + input.start;
    const unsigned long long heldEnd = position + held.size();
    unsigned long long first = NOT_FOUND;
    for (size_t k = 0; k < scan.watched && k < scan.markers.size(); ++k) {
        std::string_view marker = scan.markers[k];
        // An occurrence before the reading position was in a line already read.
        if (scan.next[k] != NOT_FOUND && scan.next[k] < position)
            scan.next[k] = NOT_FOUND;
        if (scan.next[k] == NOT_FOUND) {
            unsigned long long from = position;
            if (scan.clearUntil[k] >= position + marker.size())
                from = scan.clearUntil[k] - (marker.size() - 1);
            if (from < heldEnd) {
                size_t at = held.find(marker, static_cast<size_t>(from - position));
                if (at != std::string_view::npos)
                    scan.next[k] = position + at;
                else
                    scan.clearUntil[k] = heldEnd;
            }
        }
        if (scan.next[k] < first)
            first = scan.next[k];
    }
    return first == NOT_FOUND ? std::string_view::npos : static_cast<size_t>(first - position);
}

} // namespace

LineStatus copyLinesUntil(InputFile& input, OutputFile& output, MarkerScan& scan)
{
    // What follows input.start up to `scanned` holds no line end: a line
    // longer than the buffer is searched once, not again after every refill.
    size_t scanned = 0;
    for (;;) {
        std::string_view held(input.buffer.data() + input.start, input.end - input.start);
        size_t hit = findFirstMarker(input, held, scan);
        // Whole lines only: up to the start of the marker's line, or up to the
        // last line end, keeping an unfinished last line for the next refill.
        size_t whole = 0;
        if (hit != std::string_view::npos) {
            size_t lineEnd = held.rfind('\n', hit);
            whole = lineEnd == std::string_view::npos ? 0 : lineEnd + 1;
        } else if (input.atEnd) {
            whole = held.size();
        } else {
            size_t lineEnd = held.substr(scanned).rfind('\n');
            whole = lineEnd == std::string_view::npos ? 0 : scanned + lineEnd + 1;
        }
        std::string_view block = held.substr(0, whole);
        if (block.find('\r') == std::string_view::npos) {
            writeText(output, block);
            input.start += whole;
        } else {
            // Line ends to turn from "\r\n" into "\n": the ordinary way.
            size_t stop = input.start + whole;
            std::string_view line;
            while (input.start < stop && readLine(input, line) == LineStatus::LINE)
                writeText(output, line);
        }
        if (hit != std::string_view::npos)
            return LineStatus::LINE;
        scanned = held.size() - whole;
        if (input.start == input.end && input.atEnd)
            return LineStatus::END;
        if (!fillBuffer(input) && input.error != 0)
            return LineStatus::FAILED;
    }
}

bool confirmUnchanged(InputFile& input)
{
    if (input.changed)
        return false;
    // Only a disk file can be read twice; what it is now is what was opened.
    if (!input.opened.regular)
        return true;
    FileStatus now;
    FileStatus named;
    // The change time catches a rewrite of the same size whose modification
    // time was set back: no one can set it.
    input.changed = !statusOfOpenFile(input.file, now) || !isSameFile(now, input.opened)
                    || now.size != input.opened.size || now.modified != input.opened.modified
                    || now.changed != input.opened.changed || !statusOfPath(input.name, named)
                    || !isSameFile(named, input.opened);
    return !input.changed;
}

bool confirmUnchangedOrReport(InputFile& input)
{
    if (confirmUnchanged(input))
        return true;
    reportReadError(input);
    return false;
}

bool rewindInput(InputFile& input)
{
    if (input.error != 0 || !confirmUnchanged(input))
        return false;
    errno = 0;
    if (std::fseek(input.file, 0, SEEK_SET) != 0) {
        input.error = errno != 0 ? errno : EIO;
        return false;
    }
    std::clearerr(input.file);
    input.start = 0;
    input.end = 0;
    input.bufferOffset = 0;
    input.atEnd = false;
    return true;
}

void closeInput(InputFile& input)
{
    if (input.file != nullptr)
        std::fclose(input.file);
    input.file = nullptr;
}

void reportReadError(const InputFile& input)
{
    printFailure(readFailure(input));
}
