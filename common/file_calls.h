// The calls through which the bytes of the tools' files pass: every read
// of an input's file, and every write, flush, sync, close and rename of an
// output's. The tools' build gets them from file_calls.cpp, where each is
// the system's call; a test build links its own in their place
// (tests/fault_calls.cpp) to make one fail at an exact point, so the same
// fault cases run wherever the tools do.
#pragma once

#include "platform.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

struct InputFile;
struct OutputFile;

// Up to `count` bytes of the input's file into `to`, from where it stands;
// fewer at its end, or after a failed read, whose errno is then in `error`
// (0 otherwise).
std::size_t fileRead(InputFile& input, char* to, std::size_t count, int& error);

// Text to the output's stream, "\n" as the platform's line end. False with errno set.
bool fileWrite(OutputFile& output, std::string_view text);

// False with errno set: the output's stream flushed, its bytes handed to the
// disk, the stream closed (closed even when that fails), the closed
// temporary moved onto `target` in its folder (as replaceWithTemporary).
bool fileFlush(OutputFile& output);
bool fileSync(OutputFile& output);
bool fileClose(OutputFile& output);
bool fileRename(OutputFile& output, const std::string& target, const FileStatus* replaced);

// What each call is on the system, for file_calls.cpp and for a test
// build's calls where no fault is planned.
namespace system_call {

inline std::size_t read(std::FILE* file, char* to, std::size_t count, int& error)
{
    errno = 0;
    std::size_t got = std::fread(to, 1, count, file);
    error = got < count && std::ferror(file) ? (errno != 0 ? errno : EIO) : 0;
    return got;
}

inline bool write(std::FILE* file, std::string_view text)
{
    return writeTextBytes(file, text.data(), text.size());
}

inline bool flush(std::FILE* file)
{
    return std::fflush(file) == 0;
}

inline bool close(std::FILE* file)
{
    return std::fclose(file) == 0;
}

}  // namespace system_call
