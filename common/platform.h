// What differs between the systems the tools run on, behind one small
// interface: platform_posix.cpp with platform_linux.cpp (Linux) or with
// platform_wasm.cpp (the browser), and platform_windows.cpp implement it,
// and no other file of the project calls the system directly.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// The characters after which a file name's last component begins.
#ifdef _WIN32
inline constexpr std::string_view PATH_SEPARATORS = "/\\:";
#else
inline constexpr std::string_view PATH_SEPARATORS = "/";
#endif

// The part of `path` up to and including its last separator: where a name
// beside it begins ("" for a name in the current folder).
inline std::string_view folderPart(std::string_view path)
{
    size_t at = path.find_last_of(PATH_SEPARATORS);
    return at == std::string_view::npos ? std::string_view() : path.substr(0, at + 1);
}

// The first call of every tool: the arguments in UTF-8 (on Windows taken
// from the wide command line, so any name works), and handlers for the
// interruptions (signals, or Ctrl-C and a closed console on Windows) and for
// an allocation that fails, which remove the run's temporary files.
void startTool(int& argc, char**& argv);

// What the tools need to know of a file: its identity, and the size and
// modification time that betray a change.
struct FileStatus {
    bool exists = false;
    bool regular = false;           // a disk file, not a device, FIFO, terminal or folder
    unsigned long long volume = 0;  // device, or the volume serial number
    unsigned long long index = 0;   // inode, or the file index
    unsigned long long size = 0;
    long long modified = 0;         // nanoseconds
    unsigned permissions = 0;       // the mode bits a replacement keeps (0 where there are none)
};

// Follows symbolic links. False, `status.exists` false, when nothing can be
// examined under the name.
bool statusOfPath(const std::string& name, FileStatus& status);
bool statusOfOpenFile(std::FILE* file, FileStatus& status);

// Whether a name exists, found without opening it: a FIFO or a device never blocks.
bool pathExists(const std::string& name);

// Whether the existing file may be written by this user (a write-protected
// file is never replaced).
bool mayWrite(const std::string& name);

// True when both exist and are one file, whatever the names.
inline bool isSameFile(const FileStatus& a, const FileStatus& b)
{
    return a.exists && b.exists && a.volume == b.volume && a.index == b.index;
}

// Whether two last components name one entry of a folder (case-blind on Windows).
bool isSameName(std::string_view a, std::string_view b);

// Opens for reading bytes, never in text mode. errno set on failure.
std::FILE* openForRead(const std::string& name);

// Opens an existing file that is not a disk file (a device, FIFO, terminal)
// for writing, as it is. errno set on failure.
std::FILE* openDeviceForWrite(const std::string& name);

// Where the symbolic links that start at `name` end: the name that a new file
// written "there" takes, whether a file stands there yet or not. `direct` is
// set when the chain leads into the process's own descriptors
// (/dev/stdout and the like), which must be written as they are. False with
// errno set (a loop of links).
bool followLinks(const std::string& name, std::string& target, bool& direct);

// Creates a new empty file with a short name of its own (fixed length,
// random, never an existing name) whose full name is `prefix` (the folder
// part of the output name, with its separator, or empty) and that name. It
// gets the mode a new file would get, or `replaced`'s mode bits. The name is
// registered so that an interruption removes it. Null with errno set on failure.
std::FILE* createTemporaryFile(const std::string& prefix, const FileStatus* replaced, std::string& name);

// Hands the written bytes to the disk, so a crash after the rename cannot
// leave a partial file under the output name.
bool flushToDisk(std::FILE* file);

// Moves the closed temporary onto `target` in one step, replacing a file
// there, and forgets the temporary. False with errno set.
bool replaceWithTemporary(const std::string& temporary, const std::string& target);

// Removes a temporary (or a file this run made) and forgets it.
void removeTemporary(const std::string& name);

// A second stream on the file `written`, for reading it back through what
// was opened and never again by name. Its position may be shared with
// `written` or its own: rewind it before reading. Null with errno set.
std::FILE* openAgainForRead(std::FILE* written);

// Writes bytes of text to a file: "\n" becomes the platform's line end
// ("\r\n" on Windows). False with errno set.
bool writeTextBytes(std::FILE* file, const char* data, std::size_t size);

// Whether standard input and output are both a terminal or console.
bool isInteractive();

// The number that a message prints for the error `error`: the Linux
// number, whatever this C library calls it.
int messageErrorNumber(int error);

// The name of the input being read, for the message when memory runs out.
void noteInputInUse(const std::string& name);
