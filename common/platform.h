// What differs between the systems the tools run on, behind one small
// interface: platform_posix.cpp with platform_linux.cpp (Linux) or with
// platform_wasm.cpp (the browser), and platform_windows.cpp implement it,
// with the rules they share (temporaries' names, the out-of-memory message)
// in temporaries.cpp; no other file of the project calls the system directly.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// The characters after which a file name's last component begins; on
// Windows also the ":" of a drive ("C:model.wrl"), and no other: a ":"
// further on names a stream of a file, which no output may be.
//
// WRITES_CARRIAGE_RETURNS: whether writeTextBytes turns "\n" into "\r\n",
// so that a file read back has its line ends folded once more, and only then.
#ifdef _WIN32
inline constexpr std::string_view PATH_SEPARATORS = "/\\";
inline constexpr bool DRIVE_PREFIX = true;
inline constexpr bool WRITES_CARRIAGE_RETURNS = true;
#else
inline constexpr std::string_view PATH_SEPARATORS = "/";
inline constexpr bool DRIVE_PREFIX = false;
inline constexpr bool WRITES_CARRIAGE_RETURNS = false;
#endif

// The part of `path` up to and including its last separator: where a name
// beside it begins ("" for a name in the current folder).
inline std::string_view folderPart(std::string_view path)
{
    size_t at = path.find_last_of(PATH_SEPARATORS);
    if (at != std::string_view::npos)
        return path.substr(0, at + 1);
    bool drive = DRIVE_PREFIX && path.size() >= 2 && path[1] == ':'
                 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    return drive ? path.substr(0, 2) : std::string_view();
}

// The first call of every tool: the arguments in UTF-8 (on Windows taken
// from the wide command line, so any name works), and handlers for the
// interruptions (signals, or Ctrl-C and a closed console on Windows) and for
// an allocation that fails, which remove the run's temporary files.
void startTool(int& argc, char**& argv);

// What the tools need to know of a file: its identity, and the size and
// times that betray a change.
struct FileStatus {
    bool exists = false;
    bool regular = false;           // a disk file, not a device, FIFO, terminal or folder
    unsigned long long volume = 0;  // device, or the volume serial number
    unsigned long long index = 0;   // inode, or the file index
    unsigned long long size = 0;
    long long modified = 0;         // nanoseconds
    long long changed = 0;          // nanoseconds: the last change of contents or attributes, which no one can set back
    unsigned permissions = 0;       // the mode bits a replacement keeps (0 where there are none)
    long long owner = -1;           // user and group a replacement keeps (-1 where there are none)
    long long group = -1;
};

// Follows symbolic links. False, `status.exists` false, when nothing can be
// examined under the name.
bool statusOfPath(const std::string& name, FileStatus& status);
bool statusOfOpenFile(std::FILE* file, FileStatus& status);

// Whether this user may read the file, found without opening it: a FIFO or
// a device never blocks.
bool mayRead(const std::string& name);

// True when both exist and are one file, whatever the names.
inline bool isSameFile(const FileStatus& a, const FileStatus& b)
{
    return a.exists && b.exists && a.volume == b.volume && a.index == b.index;
}

// Whether two last components name one entry of a folder (case-blind on Windows).
bool isSameName(std::string_view a, std::string_view b);

// Opens for reading bytes, never in text mode. errno set on failure.
std::FILE* openForRead(const std::string& name);

// Opens what stands under an output name for writing as it is: nothing is
// created or truncated, and `status` is what was opened, not what the name
// led to a moment before. A stream comes back for what is written as it is:
// a device, FIFO or terminal, or one of the process's own descriptors
// (/dev/stdout and the like, written through that descriptor, its append
// mode and offset kept). Null with errno 0 for a disk file (`status` is its
// identity; it is replaced through a temporary, never written in place) or
// when nothing stands there (`status.exists` false). Null with errno set
// when the name cannot be an output: the number that opening it for
// writing would leave (a folder, a name too long, one the system forbids).
std::FILE* openOutputAsItIs(const std::string& name, FileStatus& status);

// Where the symbolic links that start at `name` end: the name that a new file
// written "there" takes, whether a file stands there yet or not. `direct` is
// set when the chain leads into the process's own descriptors
// (/dev/stdout and the like), which must be written as they are. False with
// errno set (a loop of links).
bool followLinks(const std::string& name, std::string& target, bool& direct);

// A folder held open while files are made in it: they are created, renamed
// and removed through it, so they stay reachable however it is moved.
struct FolderHandle {
    std::string path;  // as named, with its separator, or empty for the current folder
    long long handle = -1;
};

// False with errno set: the folder is missing, or no folder.
bool openFolder(FolderHandle& folder, const std::string& path);
void closeFolder(FolderHandle& folder);

// False with errno set (ENAMETOOLONG) when `name` cannot be a name in the folder.
bool checkNameInFolder(const FolderHandle& folder, const std::string& name);

// What the rename onto `name` in the folder would replace (a symbolic link
// itself, not followed). `status.exists` false when nothing stands there.
bool statusInFolder(const FolderHandle& folder, const std::string& name, FileStatus& status);

// Creates a new empty file in `folder` with a short name of its own (fixed
// length, random, never an existing name), returned in `name`. It gets the
// mode a new file would get, or `replaced`'s mode bits (and, where the
// system allows, its owner and group). The file is registered so that an
// interruption removes it. Null with errno set on failure.
std::FILE* createTemporaryFile(const FolderHandle& folder, const FileStatus* replaced, std::string& name);

// Hands the written bytes to the disk, so a crash after the rename cannot
// leave a partial file under the output name.
bool flushToDisk(std::FILE* file);

// Moves the closed temporary onto `target` in the same folder in one step
// and forgets the temporary. With `replaced` null the name must still be
// free: anything standing there fails it (errno EEXIST). Otherwise only a
// disk file with replaced's identity, looked up in the folder without
// following links, is replaced; anything else fails it (errno EEXIST, or
// the number that the change left) and stays under the name. False with
// errno set, the temporary still there.
bool replaceWithTemporary(const FolderHandle& folder, const std::string& temporary, const std::string& target,
                          const FileStatus* replaced);

// Removes a temporary and forgets it.
void removeTemporary(const FolderHandle& folder, const std::string& name);

// From a committed output on (its rename, or a device's close), no
// interruption may turn the run into a failure: they are held off until the
// process ends, or until the next output is started.
void holdInterruptions();
void releaseInterruptions();

// Gives the disk space of the first `size` bytes of an open file back to
// the system where it can (they read as zeros afterwards), for a file that
// no name holds any more and that is read only once: a copy of it then
// needs no second file's space.
void releaseReadSpace(std::FILE* file, unsigned long long size);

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
