#include "lines.h"

#include "file_calls.h"
#include "messages.h"
#include "output.h"
#include "text.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

// Four times the output's write buffer: the whole lines of a bulk copy then
// go to the stream as they stand, not through another copy. A line longer
// than that grows the buffer by the smaller step, so that holding it costs
// little more than the line itself.
constexpr size_t READ_CHUNK = 1 << 18;
constexpr size_t LONG_LINE_STEP = 1 << 16;
constexpr size_t READ_PAGE = 4096;

// Up to `count` bytes from where the input stands, from its file or its
// memory; input.error set on a failed read.
size_t readBytes(InputFile& input, char* to, size_t count)
{
    if (input.file == nullptr) {
        size_t got = std::min(count, input.memory.size() - input.memoryRead);
        // An empty view may hold no address at all, which memcpy must not get.
        if (got == 0)
            return 0;
        std::memcpy(to, input.memory.data() + input.memoryRead, got);
        input.memoryRead += got;
        return got;
    }
    return fileRead(input, to, count, input.error);
}

// Refills the buffer, keeping the bytes not yet handed out. Returns false at
// the end of the file or on a read error.
bool fillBuffer(InputFile& input)
{
    if (input.atEnd || input.error != 0)
        return false;
    const size_t step = input.end - input.start < READ_CHUNK ? READ_CHUNK : LONG_LINE_STEP;
    if (input.start > 0) {
        size_t kept = input.end - input.start;
        if (input.buffer.size() < kept + READ_PAGE + step)
            input.buffer.resize(kept + READ_PAGE + step);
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
    if (input.buffer.size() - input.end < step)
        input.buffer.resize(input.end + step);
    size_t got = readBytes(input, input.buffer.data() + input.end, step);
    input.end += got;
    if (got < step) {
        if (input.error != 0)
            return got > 0;
        input.atEnd = true;
    }
    return got > 0;
}

}  // namespace

Failure openInput(InputFile& input, const std::string& name)
{
    input = InputFile{};
    input.name = name;
    noteFileInUse(name);
    input.file = openForRead(name);
    if (input.file == nullptr)
        return failure(Shared::OPEN_FOR_READ, name, errno);
    statusOfOpenFile(input.file, input.opened);
    return {};
}

void openMemoryInput(InputFile& input, const std::string& name, std::string_view bytes)
{
    input = InputFile{};
    input.name = name;
    input.memory = bytes;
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
    for (std::string_view marker : markers)
        addMarker(scan, marker);
    return scan;
}

size_t addMarker(MarkerScan& scan, std::string_view marker)
{
    for (size_t k = 0; k < scan.markers.size(); ++k)
        if (scan.markers[k] == marker)
            return k;
    scan.markers.push_back(marker);
    scan.watched.push_back(true);
    return scan.markers.size() - 1;
}

namespace {

// What a byte must be for a watched marker to begin there. The markers'
// first bytes are rare in a model, whose bulk is digits, blanks and commas,
// so most of the text is passed over a block at a time by the bits all
// first bytes share, and only the blocks that show them are looked at byte
// by byte.
struct MarkerStarts {
    bool first[256] = {};
    unsigned char shared = 0xff;  // the bits every first byte has set
    size_t longest = 0;
    bool any = false;
};

MarkerStarts findMarkerStarts(const MarkerScan& scan)
{
    MarkerStarts starts;
    for (size_t k = 0; k < scan.markers.size(); ++k) {
        if (!scan.watched[k])
            continue;
        unsigned char byte = static_cast<unsigned char>(scan.markers[k].front());
        starts.first[byte] = true;
        starts.shared &= byte;
        starts.longest = std::max(starts.longest, scan.markers[k].size());
        starts.any = true;
    }
    return starts;
}

constexpr size_t BLOCK = 64;

// Whether a byte of the block at `at` has every shared bit set: one loop
// without an exit, so that the compiler can take many bytes at once.
bool mayStartMarker(const char* at, unsigned char shared)
{
    unsigned char missing = 0xff;
    for (size_t k = 0; k < BLOCK; ++k) {
        unsigned char byte = static_cast<unsigned char>(at[k]);
        missing = std::min(missing, static_cast<unsigned char>((byte & shared) ^ shared));
    }
    return missing == 0;
}

bool startsMarker(std::string_view text, size_t at, const MarkerScan& scan, const MarkerStarts& starts)
{
    if (!starts.first[static_cast<unsigned char>(text[at])])
        return false;
    std::string_view rest = text.substr(at);
    for (size_t k = 0; k < scan.markers.size(); ++k)
        if (scan.watched[k] && rest.starts_with(scan.markers[k]))
            return true;
    return false;
}

// Where the first watched marker that stands whole in `text` begins, from
// `from` on, or npos.
size_t findFirstMarker(std::string_view text, size_t from, const MarkerScan& scan, const MarkerStarts& starts)
{
    size_t at = from;
    while (at < text.size()) {
        size_t stop = text.size();
        if (text.size() - at >= BLOCK) {
            if (!mayStartMarker(text.data() + at, starts.shared)) {
                at += BLOCK;
                continue;
            }
            stop = at + BLOCK;
        }
        for (; at < stop; ++at)
            if (startsMarker(text, at, scan, starts))
                return at;
    }
    return std::string_view::npos;
}

// The lines before the next that holds a watched marker, moved whole to
// `output` when there is one, else passed over and counted in `passed`.
LineStatus passLinesUntil(InputFile& input, OutputFile* output, long* passed, const MarkerScan& scan)
{
    const MarkerStarts starts = findMarkerStarts(scan);
    // What follows input.start up to `scanned` holds no line end, and no
    // marker begins before `searched`: a line longer than the buffer is
    // searched once, not again after every refill.
    size_t scanned = 0;
    size_t searched = 0;
    for (;;) {
        std::string_view held(input.buffer.data() + input.start, input.end - input.start);
        size_t hit = starts.any ? findFirstMarker(held, searched, scan, starts) : std::string_view::npos;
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
        if (output == nullptr) {
            // A last line without a line end is a line all the same.
            *passed += static_cast<long>(countByte(block, '\n'));
            if (!block.empty() && block.back() != '\n')
                ++*passed;
            input.start += whole;
        } else if (block.find('\r') == std::string_view::npos) {
            writeText(*output, block);
            input.start += whole;
        } else {
            // Line ends to turn from "\r\n" into "\n": the ordinary way.
            size_t stop = input.start + whole;
            std::string_view line;
            while (input.start < stop && readLine(input, line) == LineStatus::LINE)
                writeText(*output, line);
        }
        if (hit != std::string_view::npos)
            return LineStatus::LINE;
        scanned = held.size() - whole;
        // A marker may begin in the last few bytes and end after the refill.
        searched = scanned > starts.longest ? scanned - starts.longest : 0;
        if (input.start == input.end && input.atEnd)
            return LineStatus::END;
        if (!fillBuffer(input) && input.error != 0)
            return LineStatus::FAILED;
    }
}

}  // namespace

LineStatus copyLinesUntil(InputFile& input, OutputFile& output, const MarkerScan& scan)
{
    return passLinesUntil(input, &output, nullptr, scan);
}

LineStatus skipLinesUntil(InputFile& input, const MarkerScan& scan, long& passed)
{
    return passLinesUntil(input, nullptr, &passed, scan);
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

bool rewindInput(InputFile& input)
{
    if (input.error != 0 || !confirmUnchanged(input))
        return false;
    if (input.file == nullptr) {
        input.memoryRead = 0;
    } else {
        errno = 0;
        if (std::fseek(input.file, 0, SEEK_SET) != 0) {
            input.error = errno != 0 ? errno : EIO;
            return false;
        }
        std::clearerr(input.file);
    }
    input.start = 0;
    input.end = 0;
    input.bufferOffset = 0;
    input.atEnd = false;
    return true;
}

bool readStartOfFile(const std::string& name, char* bytes, size_t size)
{
    std::FILE* file = openForReadWithoutWaiting(name);
    if (file == nullptr)
        return false;
    FileStatus status;
    bool read = statusOfOpenFile(file, status) && status.regular && std::fread(bytes, 1, size, file) == size;
    std::fclose(file);
    return read;
}

void closeInput(InputFile& input)
{
    if (input.file != nullptr)
        std::fclose(input.file);
    input.file = nullptr;
}
