// What differs between the systems the tools run on, behind one small
// interface: platform_posix.cpp with platform_linux.cpp (Linux) or with
// platform_wasm.cpp (the browser), and platform_windows.cpp implement it,
// with the rules they share (temporaries' names, the out-of-memory message)
// in temporaries.cpp; no other file of the project calls the system directly.
// The halves answer questions of fact (what an open found, what a link
// says); what the tools do with the answers (where links lead, what is
// written directly and what through a temporary) is decided in output.cpp.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// The characters after which a file name's last component begins; on
// Windows also the ":" of a drive ("C:model.wrl"), and no other: a ":"
// further on names a stream of a file, which no output may be.
//
// Whether a name that ends in a separator names a folder whatever stands
// under it, as on POSIX ("old.wrl/" is never the file old.wrl), so that
// creating it fails as a folder would; on Windows it names nothing.

#ifdef _WIN32
inline constexpr std::string_view PATH_SEPARATORS = "/\\";
inline constexpr bool DRIVE_PREFIX = true;
inline constexpr bool FOLDER_BY_SEPARATOR = false;
#else
inline constexpr std::string_view PATH_SEPARATORS = "/";
inline constexpr bool DRIVE_PREFIX = false;
inline constexpr bool FOLDER_BY_SEPARATOR = true;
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
    long long modified = 0;    // nanoseconds
    long long changed = 0;     // nanoseconds: the last change of contents or attributes, which no one can set back
    unsigned permissions = 0;  // the mode bits a replacement keeps (0 where there are none)
    long long owner = -1;      // user and group a replacement keeps (-1 where there are none)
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

// Whether `now`, found under an output's name without following links, is
// still the disk file `checked` that was opened there: the one thing a
// finished output may replace.
inline bool isCheckedFile(const FileStatus& now, const FileStatus& checked)
{
    return now.regular && isSameFile(now, checked);
}

// Whether two last components name one entry of a folder (case-blind on Windows).
bool isSameName(std::string_view a, std::string_view b);

// Opens for reading bytes, never in text mode. errno set on failure.
std::FILE* openForRead(const std::string& name);

// The same, but the open itself never waits, for a writer of a FIFO or for
// a device, and takes no terminal: what was opened is then asked of the
// stream (statusOfOpenFile). Reading what is no disk file may find nothing
// yet.
std::FILE* openForReadWithoutWaiting(const std::string& name);

// What opening an output name for writing, as it stands, found there.
enum class OutputFound {
    nothing,   // no file stands under the name, nor behind a dangling link there
    diskFile,  // a disk file, examined only and closed again: `status` is its identity
    other,     // a device, FIFO, terminal or console, open for writing in `file`
    refused,   // no output can have the name: `error`
};

struct OpenedOutput {
    OutputFound found = OutputFound::nothing;
    std::FILE* file = nullptr;
    FileStatus status;  // what was opened, not what the name led to a moment before
    int error = 0;      // for `refused`: the number opening it for writing left
};

inline OpenedOutput refusedOutput(int error)
{
    OpenedOutput opened;
    opened.found = OutputFound::refused;
    opened.error = error;
    return opened;
}

// Opens what stands under `name`, never empty, for writing as it is, the
// system's own open following its links: nothing is created or truncated.
// Refused, with the number that open left, are a folder, a name too long
// and one the system forbids.
OpenedOutput openOutputAsItIs(const std::string& name);

// Whether the system names the process's own descriptors as files
// (/dev/stdout, /dev/fd/1, /proc/self/fd/1). On Windows no name leads into
// the process's handles: CON and CONOUT$ are the console, a device like any
// other. Only where it does are the three questions below asked (the
// Windows half leaves them out).
#ifdef _WIN32
inline constexpr bool NAMED_DESCRIPTORS = false;
#else
inline constexpr bool NAMED_DESCRIPTORS = true;
#endif

// The process's own descriptor `descriptor`, opened again for writing
// through a copy of it (`other`), or `refused` with the copy's errno.
OpenedOutput openOwnDescriptor(int descriptor);

// The absolute name of `name` with every link resolved. False when it
// cannot be found.
bool realPathOf(const std::string& name, std::string& path);

long long processId();

// One step of a chain of symbolic links.
enum class LinkStep {
    notALink,    // nothing under the name, or no symbolic link
    link,        // `text` is what it points at, `relative` to the link's folder or not
    unreadable,  // a link whose text cannot be read: errno set
};
LinkStep readLinkStep(const std::string& name, std::string& text, bool& relative);

// A folder held open while files are made in it: they are created, renamed
// and removed through it, so they stay reachable however it is moved.
struct FolderHandle {
    std::string path;  // as named, with its separator, or empty for the current folder
    long long handle = -1;
};

// False with errno set: the folder is missing, or no folder.
bool openFolder(FolderHandle& folder, const std::string& path);
void closeFolder(FolderHandle& folder);

// What the rename onto `name` in the folder would replace (a symbolic link
// itself, not followed). `status.exists` false when nothing stands there.
bool statusInFolder(const FolderHandle& folder, const std::string& name, FileStatus& status);

// False with errno set (EPERM) when a file made in the folder could not be
// renamed or removed again (an append-only folder), so that no temporary
// is made there.
bool mayRemoveIn(const FolderHandle& folder);

// Creates a new empty file in `folder` with a short name of its own (fixed
// length, random, never an existing name), returned in `name`. No other
// user can open it: its mode is private (or `replaced`'s where that is
// narrower) until widenTemporaryMode; where the system allows, it has
// `replaced`'s owner and group. The file is registered so that an
// interruption removes it. Null with errno set on failure.
std::FILE* createTemporaryFile(const FolderHandle& folder, const FileStatus* replaced, std::string& name);

// Gives the finished temporary the mode of `replaced`, or a new file's mode
// when it is null. False with errno set when that fails on a file system
// that keeps modes; the file then keeps its narrower mode.
bool widenTemporaryMode(std::FILE* file, const FileStatus* replaced);

// Hands the written bytes to the disk, so a crash after the rename cannot
// leave a partial file under the output name.
bool flushToDisk(std::FILE* file);

// Asks the system to start writing what `file` holds so far to the disk,
// without waiting for it, so that flushToDisk later waits only for the
// rest. A hint: where it does nothing, or fails, flushToDisk still does
// all of it.
void startWriteBack(std::FILE* file);

// Moves the closed temporary onto `target` in the same folder in one step
// and forgets the temporary. With `replaced` null the name must still be
// free: anything standing there fails it (errno EEXIST). Otherwise only a
// disk file with replaced's identity, looked up in the folder without
// following links, is replaced; anything else fails it (errno EEXIST, or
// the number that the change left) and stays under the name. False with
// errno set, the temporary still there.
bool replaceWithTemporary(const FolderHandle& folder, const std::string& temporary, const std::string& target,
                          const FileStatus* replaced);

// Removes a temporary and forgets it; a name that is no longer the run's
// temporary is left alone. False with errno set when it could not be
// removed (it is forgotten all the same).
bool removeTemporary(const FolderHandle& folder, const std::string& name);

// From a committed output on (its rename, or a device's close), no
// interruption may turn the run into a failure: they are held off until the
// process ends, or until the next output is started.
void holdInterruptions();
void releaseInterruptions();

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
// The name for that message until an input is read: an output being
// started, or an input opened. Ignored once reading has begun.
void noteFileInUse(const std::string& name);
