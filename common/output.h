// Checked output files, replaced in one step: an output is written into a
// temporary file beside it and renamed onto its name only when complete,
// so an output name never holds a partial file and a failed run leaves it
// as it was. An output that is no disk file (a device, a FIFO, a terminal)
// is written directly and never renamed over or removed.
#pragma once

#include "messages.h"
#include "platform.h"

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct InputFile;

// An input that the output must never replace, with the name to report.
struct ProtectedInput {
    FileStatus status;
    std::string name;
};

struct OutputFile {
    std::FILE* file = nullptr;
    std::string* memory = nullptr;  // where an output written to memory goes; no file then
    std::string name;               // as given: the name every message uses
    std::string target;             // where the finished file goes, symbolic links followed
    FolderHandle folder;            // the target's folder, held while a temporary stands in it
    std::string temporary;          // the temporary's name in that folder; empty when written directly
    FileStatus replaced;  // the disk file that was opened under the name and may be replaced; none for a new name
    std::vector<ProtectedInput> inputs;
    int error = 0;                    // errno of the first failed write, 0 if none
    bool lineOpen = false;            // the text so far ends inside a line
    std::unique_ptr<char[]> pending;  // written text not yet handed to the stream, WRITE_BUFFER_SIZE bytes
    size_t pendingSize = 0;
    size_t notWrittenBack = 0;  // bytes handed to a temporary since its write-back was last started
};

// Starts the output `name`: a new temporary beside where it leads, or what
// stands there opened as it is (a device, FIFO, terminal, or a descriptor
// of the process such as /dev/stdout). Nothing is created or truncated
// before what the name holds has been opened and found to be no input.
// Where the name leads is where the system's open went, and no further: a
// disk file that was opened is found again, link by link, and must be the
// one opened; a name that was free (or a dangling link, which that open
// does not follow) gets the new file itself. Refuses an output that is one
// of the inputs with "Error: output file %s is the same file as %s\n"; a
// folder where no temporary could be removed again (append-only) with
// "Cannot write file %s. error no = %d\n", creating nothing; any other
// failure is "Cannot open file %s for write. error no = %d\n", with the
// number that opening the name for writing would leave.
Failure createOutput(OutputFile& output, const std::string& name, std::initializer_list<const InputFile*> inputs);

// An output whose text is appended to `bytes`, which must outlive it, with
// no file, folder or temporary behind it: finishing it only hands over what
// is pending, and discarding it empties `bytes`. Line ends stay "\n" on
// every platform. `name` is the name its messages use.
void createMemoryOutput(OutputFile& output, const std::string& name, std::string& bytes);

void writeText(OutputFile& output, std::string_view text);

// Room for a line of at most LINE_ROOM bytes at the end of the text not yet
// written, for the writers of many short lines: the line is made there and
// endLineAt takes it up to `end`, with no copy. Both are called for every
// face line of a model, so they stand here, where the call is inlined.
constexpr size_t LINE_ROOM = 1024;
constexpr size_t WRITE_BUFFER_SIZE = size_t{1} << 20;  // short lines are gathered up to this size before a write

// Hands the text gathered so far to the stream.
void flushPending(OutputFile& output);

inline char* lineRoom(OutputFile& output)
{
    if (output.pendingSize + LINE_ROOM > WRITE_BUFFER_SIZE)
        flushPending(output);
    return output.pending.get() + output.pendingSize;
}

inline void endLineAt(OutputFile& output, const char* end)
{
    const size_t size = static_cast<size_t>(end - (output.pending.get() + output.pendingSize));
    if (output.error != 0 || size == 0)
        return;
    output.lineOpen = end[-1] != '\n';
    output.pendingSize += size;
}

// printf-style write in the "C" locale.
void writeFormatted(OutputFile& output, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Ends a copied last line that had no line end, so what is written next
// starts a line of its own.
void endOpenLine(OutputFile& output);

// Flushes, closes and moves the finished file onto its name, only while the
// name still holds what was checked (nothing, for a new name); from then on
// the run is committed, and no interruption can turn it into a failure. On
// failure the temporary is removed, and the failures are "Cannot write file
// %s. error no = %d\n" (also for a failed rename, or a mode that could not
// be given) or the refusal of createOutput for a name given to an input
// meanwhile, then that of discardOutput.
Failures finishOutput(OutputFile& output);

// Abandons the output: the temporary is removed, the output name stays as
// it was before the run. A temporary that cannot be removed is named:
// "Cannot remove temporary file %s. error no = %d\n".
Failure discardOutput(OutputFile& output);

// The end of a run that wrote `output`: finished while `failed` is empty,
// else discarded, with `failed` first in what went wrong.
Failures endOutput(OutputFile& output, const Failure& failed);

// "Error: output file %s is the same file as %s\n" when the file the output
// name leads to is the opened input: the check that createOutput makes, for
// a tool that must refuse before it reads its input and creates its output
// after.
Failure checkNotSameFile(const std::string& outputName, const InputFile& input);

// The same refusal when two output names lead to one file, also one that
// does not exist yet.
Failure checkNotSameTarget(const std::string& outputName, const std::string& otherName);
