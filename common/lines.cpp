#include "lines.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr size_t READ_CHUNK = 1 << 16;

// Refills the buffer, keeping the bytes not yet handed out. Returns false at
// the end of the file or on a read error.
bool fillBuffer(InputFile& input)
{
    if (input.atEnd || input.error != 0)
        return false;
    if (input.start > 0) {
        std::memmove(input.buffer.data(), input.buffer.data() + input.start, input.end - input.start);
        input.end -= input.start;
        input.start = 0;
    }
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
    input.file = std::fopen(name.c_str(), "rb");
    return input.file != nullptr;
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

bool rewindInput(InputFile& input)
{
    if (input.error != 0)
        return false;
    errno = 0;
    if (std::fseek(input.file, 0, SEEK_SET) != 0) {
        input.error = errno != 0 ? errno : EIO;
        return false;
    }
    std::clearerr(input.file);
    input.start = 0;
    input.end = 0;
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
    std::printf("Cannot read file %s. error no = %d\n", input.name.c_str(), input.error);
}
