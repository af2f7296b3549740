// Checked output files: every write, flush and close is tested, and a failed
// run removes only a regular file that it created or truncated itself.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <sys/types.h>

struct OutputFile {
    std::FILE* file = nullptr;
    std::string name;
    bool regular = false;  // a regular file, so removing it on failure is allowed
    dev_t device = 0;
    ino_t inode = 0;
    int error = 0;  // errno of the first failed write, 0 if none
    std::string pending;  // written text not yet handed to the stream
};

// Creates (or truncates) the file. On failure returns false, errno as the open left it.
bool createOutput(OutputFile& output, const std::string& name);

// createOutput, or on failure the message "Cannot open file %s for write.
// error no = %d\n" and false.
bool createOutputOrReport(OutputFile& output, const std::string& name);

void writeText(OutputFile& output, std::string_view text);

// printf-style write in the "C" locale.
void writeFormatted(OutputFile& output, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Creates a file of a unique name, `target` with ".XXXXXX" made unique, in
// the folder of `target`, with the permission bits of `target` when it
// exists, so it can be written in full and renamed over `target` in one step.
// Checked like any output, and discardOutput removes it. On failure returns
// false, errno as the failed call left it, temporary.name the pattern.
bool createTemporaryBeside(OutputFile& temporary, const std::string& target);

// Flushes and closes; true when every write, the flush and the close succeeded.
bool closeOutput(OutputFile& output);

// Closes if still open and removes the file if it is still the regular file
// that createOutput made; a device or FIFO is never unlinked.
void discardOutput(OutputFile& output);

// "Cannot write file %s. error no = %d\n"
void reportWriteError(const OutputFile& output);

// "Cannot open file %s for read. error no = %d\n" and its "write" twin.
void reportOpenForRead(const std::string& name, int error);
void reportOpenForWrite(const std::string& name, int error);

// True when both names exist and are the same file (same device and inode),
// however the paths are spelled.
bool isSameFile(const std::string& first, const std::string& second);

// "Error: output file %s is the same file as %s\n"
void reportSameFile(const std::string& outputName, const std::string& inputName);

// True, after the message above, when the output is the input under any name.
bool refuseIfSameFile(const std::string& outputName, const std::string& inputName);
