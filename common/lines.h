// Line input: whole lines of any length, "\r\n" read as "\n", read errors
// kept apart from the end of the file.
#pragma once

#include "messages.h"
#include "platform.h"

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

struct OutputFile;

struct InputFile {
    std::FILE* file = nullptr;  // null for an input read from memory
    std::string name;
    std::string_view memory;   // the bytes of an input read from memory
    size_t memoryRead = 0;     // how many of them were handed to the buffer
    std::vector<char> buffer;  // bytes read from the file and not yet handed out
    size_t start = 0;
    size_t end = 0;
    unsigned long long bufferOffset = 0;  // where in the file buffer[0] stands
    bool atEnd = false;
    int error = 0;         // errno of the first failed read or seek, 0 if none
    bool changed = false;  // the file changed while it was read
    FileStatus opened;     // what was opened, as it was then
};

enum class LineStatus { LINE, END, FAILED };

// Opens for reading; on failure returns "Cannot open file %s for read. error
// no = %d\n" with the number the open left.
Failure openInput(InputFile& input, const std::string& name);

// An input whose bytes are `bytes`, which must outlive it, read as a file
// of that content would be; `name` is the name its messages use. It can be
// rewound and never changes.
void openMemoryInput(InputFile& input, const std::string& name, std::string_view bytes);

// Reads the next line into `line`, its "\n" kept (a last line without one has
// none). Returns END at the end of the file and FAILED on a read error
// (input.error holds its errno).
LineStatus readLine(InputFile& input, std::string& line);

// The same without a copy: `line` views the reader's buffer and stays valid
// only until the next read or rewind of `input`.
LineStatus readLine(InputFile& input, std::string_view& line);

// Whether `marker`, which holds no line end, stands anywhere in the rest of
// the input: the answer a line-by-line search gives, without splitting the
// text into lines. Leaves the input at its end, or just after the marker.
LineStatus searchInput(InputFile& input, std::string_view marker, bool& found);

// The markers copyLinesUntil looks for: distinct, none empty, none holding a
// line end.
struct MarkerScan {
    std::vector<std::string_view> markers;
    // Which markers are looked for now (all, as made): a marker that matters
    // only in some states costs nothing in the others.
    std::vector<bool> watched;
};

MarkerScan makeMarkerScan(std::initializer_list<std::string_view> markers);

// The index of `marker` in the scan, added (and watched) if it is not there yet.
size_t addMarker(MarkerScan& scan, std::string_view marker);

// Copies whole lines to `output` as readLine would hand them out, up to the
// first line that holds one of the watched markers; that line is left to be
// read next. LINE when it stands next, END at the end of the input. The text
// between markers moves in large pieces rather than line by line.
LineStatus copyLinesUntil(InputFile& input, OutputFile& output, const MarkerScan& scan);

// The same without an output: the lines before the marked one are passed
// over, and `passed` grows by their number.
LineStatus skipLinesUntil(InputFile& input, const MarkerScan& scan, long& passed);

// Back to the first byte, for tools that read their input more than once.
// Fails (input.error set) on an input that cannot seek, such as a pipe, and
// on one that changed since it was opened (input.changed set).
bool rewindInput(InputFile& input);

// After the last read of an input, before an output made from it is
// finished: false, input.changed set, when the file is no longer what was
// opened (another file under its name, another size, modification or
// change time), so that a file truncated or rewritten while it was read
// never passes for a complete one.
bool confirmUnchanged(InputFile& input);

// Reads the first `size` bytes of `name` into `bytes` when it is a disk file
// that holds that many, without waiting: a FIFO or a device, also one
// swapped in for the name, is found by what was opened and left unread.
// False otherwise.
bool readStartOfFile(const std::string& name, char* bytes, size_t size);

void closeInput(InputFile& input);
