// The Windows half of platform.h. Names are UTF-8 inside the tools and
// UTF-16 at the system's edge; every file is opened through CreateFileW with
// all three share modes (a temporary, which no other program may read, with
// the one for removal), so that, as on POSIX, an open file may be renamed
// over or removed by another process, and handed to the C runtime as a
// binary stream.
#include "platform.h"
#include "temporaries.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
// windows.h first: the other two need what it defines.
#include <windows.h>

#include <shellapi.h>
#include <winioctl.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <new>
#include <vector>

namespace {

// The run's temporary files (temporaries.h), each under the full wide name
// it was created with. The console's control handler runs on a thread of
// its own: the lock keeps it from removing a file while the main thread
// registers, renames or forgets it; nothing is allocated while it is held.
TemporaryRegistry<wchar_t> temporaries{};
SRWLOCK temporariesLock = SRWLOCK_INIT;
// Set by holdInterruptions, under the lock: a committed run is not ended.
bool interruptionsHeld = false;

// A second handle on each temporary, from its creation to its rename or
// removal. Through it the file is marked for deletion while it is written,
// so that the system removes it however the process ends (TerminateProcess
// included), unmarked just before the rename, and renamed: never by name.
// Only the main thread uses these.
struct KeptTemporary {
    std::wstring path;
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool marked = false;
};
std::array<KeptTemporary, MAX_TEMPORARIES> keptTemporaries{};

// When standard output is a console, the tools' printf goes into a pipe and
// a thread of the process hands it to the console as UTF-16: the C runtime
// would re-encode the UTF-8 bytes of a name in its own code page on the
// way to a console.
HANDLE relayThread = nullptr;
bool outputIsConsole = false;

// What a process stopped by Ctrl-C ends with when it has no handler.
constexpr UINT INTERRUPTED_STATUS = 0xC000013A;
// The status of a failed run: the -1 that the tools return.
constexpr int FAILED_STATUS = -1;

// The volume of devices, which have no volume and file index: it cannot be
// a volume serial number (those are 32 bits).
constexpr unsigned long long DEVICE_VOLUME = ~0ULL;

// A name the system takes for a device needs no more than this.
constexpr size_t SHORT_PATH_LIMIT = MAX_PATH - 12;

// The attributes that a replacement keeps from the file it replaces.
constexpr DWORD KEPT_ATTRIBUTES = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool startsWith(std::wstring_view text, std::wstring_view start)
{
    return text.substr(0, start.size()) == start;
}

std::wstring toWide(std::string_view text)
{
    if (text.empty())
        return {};
    int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string toUtf8(std::wstring_view wide)
{
    if (wide.empty())
        return {};
    int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length, nullptr, nullptr);
    return text;
}

int errnoOf(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_NETWORK_ACCESS_DENIED: return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_CANT_RESOLVE_FILENAME: return ELOOP;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return EPIPE;
    case ERROR_BUSY:
    case ERROR_PATH_BUSY: return EBUSY;
    default: return EIO;
    }
}

void setErrnoFromLastError()
{
    errno = errnoOf(GetLastError());
}

std::wstring fullPathOf(const std::wstring& wide)
{
    DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (length == 0)
        return wide;
    std::wstring full(length, L'\0');
    length = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
    full.resize(length);
    return full;
}

// The wide name to hand to the system: as typed, or, when its full path
// is too long for the plain Win32 names, that full path in the \\?\ form,
// which reaches any length.
std::wstring systemPath(const std::string& name)
{
    std::wstring wide = toWide(name);
    if (wide.empty() || startsWith(wide, L"\\\\?\\") || startsWith(wide, L"\\\\.\\"))
        return wide;
    std::wstring full = fullPathOf(wide);
    if (full.size() < SHORT_PATH_LIMIT || startsWith(full, L"\\\\.\\"))
        return wide;
    if (startsWith(full, L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// A device is never the same file as anything, itself included: writing
// to NUL or CON harms no input, and `meshport -o m.wrl NUL` writes both
// outputs there (NUL.off is NUL too).
void fillDeviceStatus(FileStatus& status)
{
    static std::atomic<unsigned long long> devicesSeen{0};
    status.exists = true;
    status.regular = false;
    status.volume = DEVICE_VOLUME;
    status.index = ++devicesSeen;
}

bool fillStatus(HANDLE handle, FileStatus& status)
{
    status = FileStatus{};
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        fillDeviceStatus(status);
        return true;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information)) {
        setErrnoFromLastError();
        return false;
    }
    // FILETIME counts 100 ns from 1601; from 1970, in nanoseconds, it fits.
    constexpr long long FROM_1601_TO_1970 = 116444736000000000LL;
    unsigned long long written = (static_cast<unsigned long long>(information.ftLastWriteTime.dwHighDateTime) << 32)
                                 | information.ftLastWriteTime.dwLowDateTime;
    status.exists = true;
    status.regular = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    status.volume = information.dwVolumeSerialNumber;
    status.index = (static_cast<unsigned long long>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    status.size = (static_cast<unsigned long long>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    status.modified = (static_cast<long long>(written) - FROM_1601_TO_1970) * 100;
    status.permissions = information.dwFileAttributes & KEPT_ATTRIBUTES;
    // The change time, which no program sets back, where the file system keeps one.
    FILE_BASIC_INFO basic{};
    if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))
        status.changed = (basic.ChangeTime.QuadPart - FROM_1601_TO_1970) * 100;
    return true;
}

// What a device or the file `path` is, opened with `flags` only to be
// examined: the handle says which, whatever the spelling of the name.
bool statusOfSystemPath(const std::wstring& path, DWORD flags, FileStatus& status)
{
    HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        setErrnoFromLastError();
        return false;
    }
    bool filled = fillStatus(handle, status);
    CloseHandle(handle);
    return filled;
}

HANDLE handleOf(std::FILE* file)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
}

// A stream on the C runtime's descriptor; the descriptor is closed on failure.
std::FILE* streamOfDescriptor(int descriptor, const char* mode)
{
    std::FILE* file = _fdopen(descriptor, mode);
    if (file == nullptr) {
        int error = errno;
        _close(descriptor);
        errno = error;
    }
    return file;
}

// Hands an open handle to the C runtime as a stream; the handle is closed on failure.
std::FILE* streamOf(HANDLE handle, int flags, const char* mode)
{
    int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), flags);
    if (descriptor < 0) {
        CloseHandle(handle);
        errno = EMFILE;
        return nullptr;
    }
    return streamOfDescriptor(descriptor, mode);
}

// Removes every registered temporary. Called with the lock held.
void removeRegistered()
{
    long long folder = -1;
    // A temporary still open is removed when the process ends.
    while (wchar_t* name = takeRegistered(temporaries, folder))
        DeleteFileW(name);
}

struct ConsoleRelay {
    HANDLE pipe;
    HANDLE console;
};

// Whole UTF-8 sequences to the console; a sequence cut by the end of a read
// waits for the next.
DWORD WINAPI relayToConsole(void* parameter)
{
    ConsoleRelay relay = *static_cast<ConsoleRelay*>(parameter);
    delete static_cast<ConsoleRelay*>(parameter);
    char bytes[8192];
    wchar_t wide[8192];
    DWORD held = 0;
    for (;;) {
        DWORD got = 0;
        bool more = ReadFile(relay.pipe, bytes + held, sizeof bytes - held, &got, nullptr) && got > 0;
        DWORD total = held + got;
        DWORD whole = total;
        if (more) {
            for (DWORD back = 1; back <= 3 && back <= total; ++back) {
                unsigned char c = static_cast<unsigned char>(bytes[total - back]);
                if ((c & 0xC0) == 0x80)
                    continue;
                DWORD length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
                if (length > back)
                    whole = total - back;
                break;
            }
        }
        int count = MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(whole), wide, 8192);
        for (int done = 0; done < count;) {
            DWORD written = 0;
            if (!WriteConsoleW(relay.console, wide + done, static_cast<DWORD>(count - done), &written, nullptr)
                || written == 0)
                break;
            done += static_cast<int>(written);
        }
        held = total - whole;
        std::memmove(bytes, bytes + whole, held);
        if (!more)
            break;
    }
    CloseHandle(relay.pipe);
    CloseHandle(relay.console);
    return 0;
}

void startConsoleRelay(HANDLE output)
{
    HANDLE console = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), output, GetCurrentProcess(), &console, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return;
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, nullptr, 1 << 16)) {
        CloseHandle(console);
        return;
    }
    auto* relay = new ConsoleRelay{readEnd, console};
    HANDLE thread = CreateThread(nullptr, 0, relayToConsole, relay, 0, nullptr);
    if (thread == nullptr) {
        delete relay;
        CloseHandle(readEnd);
        CloseHandle(writeEnd);
        CloseHandle(console);
        return;
    }
    // Text mode, so the runtime still writes "\n" as "\r\n".
    int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(writeEnd), _O_TEXT);
    if (descriptor < 0)
        CloseHandle(writeEnd);
    else if (_dup2(descriptor, _fileno(stdout)) == 0)
        relayThread = thread;
    if (descriptor >= 0)
        _close(descriptor);
    if (relayThread == nullptr) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
}

// Everything printed reaches the console before the process ends.
void finishConsoleRelay()
{
    if (relayThread == nullptr)
        return;
    std::fflush(stdout);
    _close(_fileno(stdout));
    WaitForSingleObject(relayThread, 10000);
    relayThread = nullptr;
}

// Ctrl-C, Ctrl-Break, the console window closed, a logoff or shutdown.
BOOL WINAPI onConsoleEvent(DWORD event)
{
    AcquireSRWLockExclusive(&temporariesLock);
    if (interruptionsHeld) {
        ReleaseSRWLockExclusive(&temporariesLock);
        // A committed run ends as it would have: Ctrl-C is ignored, and for
        // a closed console the main thread's exit ends this wait.
        if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
            return TRUE;
        Sleep(INFINITE);
    }
    // Never released: the process ends here, the main thread wherever it is.
    removeRegistered();
    // No exit routines: the main thread may hold the runtime's locks.
    TerminateProcess(GetCurrentProcess(), INTERRUPTED_STATUS);
    return TRUE;
}

void onOutOfMemory()
{
    reportOutOfMemory();
    finishConsoleRelay();
    AcquireSRWLockExclusive(&temporariesLock);
    removeRegistered();
    _exit(FAILED_STATUS);
}

// The system drops dots and blanks at the end of a name ("cube.wrl." is
// cube.wrl), except in "." and "..".
std::wstring_view withoutTrailingDots(std::wstring_view name)
{
    if (name.find_first_not_of(L'.') == std::wstring_view::npos)
        return name;
    size_t last = name.find_last_not_of(L". ");
    return last == std::wstring_view::npos ? std::wstring_view() : name.substr(0, last + 1);
}

// The layout of a symbolic link's reparse data (REPARSE_DATA_BUFFER, which
// only the driver headers declare), up to its path buffer.
struct SymbolicLinkData {
    ULONG tag;
    USHORT dataLength;
    USHORT reserved;
    USHORT substituteOffset;
    USHORT substituteLength;
    USHORT printOffset;
    USHORT printLength;
    ULONG flags;
};
constexpr ULONG LINK_IS_RELATIVE = 1;
constexpr DWORD REPARSE_DATA_LIMIT = 16 * 1024;

// The text of the symbolic link `path`, or false when it is none (a plain
// file, a folder junction, a cloud placeholder or anything else).
bool readSymbolicLink(const std::wstring& path, std::wstring& text, bool& relative)
{
    HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    std::vector<unsigned char> buffer(REPARSE_DATA_LIMIT);
    DWORD size = 0;
    BOOL read = DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                                static_cast<DWORD>(buffer.size()), &size, nullptr);
    CloseHandle(handle);
    SymbolicLinkData link{};
    if (!read || size < sizeof link)
        return false;
    std::memcpy(&link, buffer.data(), sizeof link);
    if (link.tag != IO_REPARSE_TAG_SYMLINK)
        return false;
    const unsigned char* names = buffer.data() + sizeof link;
    auto nameAt = [&](USHORT offset, USHORT length) {
        if (sizeof link + offset + length > size)
            return std::wstring();
        std::wstring name(length / sizeof(wchar_t), L'\0');
        std::memcpy(name.data(), names + offset, name.size() * sizeof(wchar_t));
        return name;
    };
    text = nameAt(link.printOffset, link.printLength);
    if (text.empty()) {
        // The NT form: \??\C:\... or \??\UNC\server\...
        text = nameAt(link.substituteOffset, link.substituteLength);
        if (startsWith(text, L"\\??\\UNC\\"))
            text = L"\\\\" + text.substr(8);
        else if (startsWith(text, L"\\??\\"))
            text = text.substr(4);
    }
    relative = (link.flags & LINK_IS_RELATIVE) != 0;
    return !text.empty();
}

// The names that the system gives to devices in every folder, whatever
// the extension ("nul.wrl" is NUL).
bool isReservedDeviceName(std::string_view component)
{
    std::string_view base = component.substr(0, component.find('.'));
    while (!base.empty() && base.back() == ' ')
        base.remove_suffix(1);
    std::string upper(base);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    for (std::string_view reserved : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (upper == reserved)
            return true;
    if (upper.substr(0, 3) != "COM" && upper.substr(0, 3) != "LPT")
        return false;
    std::string_view number = std::string_view(upper).substr(3);
    // A digit, or a superscript one, two or three in UTF-8.
    return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\xc2\xb9" || number == "\xc2\xb2"
           || number == "\xc2\xb3";
}

// A name no output may have: a character that the system forbids in a
// name, a ":" other than a drive's (which would name a stream of a file,
// an input's own data among them), or a device's name in a folder spelled
// past the system's rules (\\?\C:\dir\CON), which would become a disk
// file that hardly any program can open again.
bool isForbiddenOutputName(std::string_view name)
{
    bool spelledPast = false;
    for (std::string_view prefix : {"\\\\?\\UNC\\", "\\\\?\\", "\\\\.\\"})
        if (name.substr(0, prefix.size()) == prefix) {
            name.remove_prefix(prefix.size());
            spelledPast = true;
            break;
        }
    for (size_t k = 0; k < name.size(); ++k) {
        unsigned char c = static_cast<unsigned char>(name[k]);
        if (c < 32 || std::strchr("<>\"|?*", c) != nullptr)
            return true;
        bool drive = k == 1 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
        if (c == ':' && !drive)
            return true;
    }
    // \\.\CON itself is the device.
    size_t folderEnd = name.find_last_of(PATH_SEPARATORS);
    return spelledPast && folderEnd != std::string_view::npos && isReservedDeviceName(name.substr(folderEnd + 1));
}

KeptTemporary* findKept(std::wstring_view path)
{
    for (KeptTemporary& kept : keptTemporaries)
        if (kept.handle != INVALID_HANDLE_VALUE && kept.path == path)
            return &kept;
    return nullptr;
}

bool markForDeletion(HANDLE handle, bool deletion)
{
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = deletion;
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// A rename by handle onto `path`, in the system's own form of the full
// name (as the Win32 names resolve it: no trailing dot, no "..").
std::vector<unsigned char> renameRequest(const std::wstring& path, bool replace)
{
    std::wstring full = fullPathOf(path);
    std::wstring nt;
    if (startsWith(full, L"\\\\?\\") || startsWith(full, L"\\\\.\\"))
        nt = L"\\??\\" + full.substr(4);
    else if (startsWith(full, L"\\\\"))
        nt = L"\\??\\UNC\\" + full.substr(2);
    else
        nt = L"\\??\\" + full;
    std::vector<unsigned char> request(sizeof(FILE_RENAME_INFO) + nt.size() * sizeof(wchar_t));
    auto* information = reinterpret_cast<FILE_RENAME_INFO*>(request.data());
    information->ReplaceIfExists = replace;
    information->RootDirectory = nullptr;
    information->FileNameLength = static_cast<DWORD>(nt.size() * sizeof(wchar_t));
    std::memcpy(information->FileName, nt.data(), information->FileNameLength);
    return request;
}

// Another process may hold a file open for a moment (a second run finishing
// the same output, a virus scanner, an indexer): the system refuses to
// replace it until it lets go.
bool isBusy(DWORD error)
{
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
}

// Removes a temporary, its kept handle closed: a marked file goes with the
// last handle on it (a read-back of it may still be open).
bool removeKept(const std::wstring& path)
{
    KeptTemporary* kept = findKept(path);
    bool removed = kept != nullptr && (kept->marked || markForDeletion(kept->handle, true));
    if (kept != nullptr) {
        CloseHandle(kept->handle);
        kept->handle = INVALID_HANDLE_VALUE;
    }
    if (!removed)
        removed = DeleteFileW(path.c_str()) != 0 || GetLastError() == ERROR_FILE_NOT_FOUND;
    if (!removed)
        setErrnoFromLastError();
    return removed;
}

std::wstring pathInFolder(const FolderHandle& folder, const std::string& name)
{
    return systemPath(folder.path + name);
}

}  // namespace

void startTool(int& argc, char**& argv)
{
    // The C runtime's argv holds the names in the ANSI code page, which
    // loses every letter outside it; the wide command line holds them all.
    static std::vector<std::string> arguments;
    static std::vector<char*> pointers;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide != nullptr) {
        arguments.clear();
        for (int k = 0; k < count; ++k)
            arguments.push_back(toUtf8(wide[k]));
        LocalFree(wide);
        pointers.clear();
        for (std::string& argument : arguments)
            pointers.push_back(argument.data());
        pointers.push_back(nullptr);
        argc = count;
        argv = pointers.data();
    }

    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    outputIsConsole = GetConsoleMode(output, &mode) != 0;
    if (outputIsConsole) {
        startConsoleRelay(output);
        std::atexit(finishConsoleRelay);
    }

    // No dialog box for a drive without a disk: the open just fails.
    SetErrorMode(SetErrorMode(0) | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    std::set_new_handler(onOutOfMemory);
}

bool statusOfPath(const std::string& name, FileStatus& status)
{
    status = FileStatus{};
    std::wstring path = systemPath(name);
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    return statusOfSystemPath(path, FILE_FLAG_BACKUP_SEMANTICS, status);
}

bool statusOfOpenFile(std::FILE* file, FileStatus& status)
{
    status = FileStatus{};
    HANDLE handle = handleOf(file);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return false;
    }
    return fillStatus(handle, status);
}

bool mayRead(const std::string& name)
{
    // Windows keeps no mode bits to ask: a file or device that is there can
    // be read. Examined only, which never waits.
    std::wstring path = systemPath(name);
    FileStatus status;
    return !path.empty() && statusOfSystemPath(path, FILE_FLAG_BACKUP_SEMANTICS, status);
}

bool isSameName(std::string_view a, std::string_view b)
{
    std::wstring wideA = toWide(a);
    std::wstring wideB = toWide(b);
    std::wstring_view first = withoutTrailingDots(wideA);
    std::wstring_view second = withoutTrailingDots(wideB);
    return CompareStringOrdinal(first.data(), static_cast<int>(first.size()), second.data(),
                                static_cast<int>(second.size()), TRUE)
           == CSTR_EQUAL;
}

std::FILE* openForRead(const std::string& name)
{
    std::wstring path = systemPath(name);
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        setErrnoFromLastError();
        return nullptr;
    }
    // Binary, so Ctrl-Z is a byte like any other and "\r\n" stays two.
    return streamOf(handle, _O_RDONLY, "rb");
}

std::FILE* openForReadWithoutWaiting(const std::string& name)
{
    // No open here waits: a pipe's or a device's open returns at once.
    return openForRead(name);
}

OpenedOutput openOutputAsItIs(const std::string& name)
{
    if (isForbiddenOutputName(name))
        return refusedOutput(errnoOf(ERROR_INVALID_NAME));
    // No file system takes a longer name; the system would find that out
    // only at the rename.
    constexpr size_t MAX_NAME_LENGTH = 255;
    if (toWide(std::string_view(name).substr(folderPart(name).size())).size() > MAX_NAME_LENGTH)
        return refusedOutput(errnoOf(ERROR_FILENAME_EXCED_RANGE));
    std::wstring path = systemPath(name);
    // Opened for writing as it stands, nothing created or truncated: the
    // handle tells a disk file, which is only examined here and replaced
    // through a temporary, from a device, whatever the spelling (\\.\C:\...
    // is a disk file, C:\dir\nul.wrl the device NUL).
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION) {
        // A disk file that another program keeps from writers is still
        // replaced once it lets go; a device that is busy is refused.
        handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING, 0, nullptr);
        if (handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_DISK) {
            CloseHandle(handle);
            handle = INVALID_HANDLE_VALUE;
            SetLastError(ERROR_SHARING_VIOLATION);
        }
    }
    if (handle == INVALID_HANDLE_VALUE) {
        // A folder or a write-protected file, as opening it for writing has it.
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? OpenedOutput{} : refusedOutput(errnoOf(error));
    }
    OpenedOutput opened;
    if (GetFileType(handle) == FILE_TYPE_DISK) {
        BY_HANDLE_FILE_INFORMATION information{};
        errno = 0;
        bool filled = fillStatus(handle, opened.status) && GetFileInformationByHandle(handle, &information);
        CloseHandle(handle);
        // Write-protected, though a privileged open for writing may pass.
        if (filled && (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
            filled = false;
            errno = EACCES;
        }
        if (!filled)
            return errno != 0 ? refusedOutput(errno) : OpenedOutput{};
        opened.found = OutputFound::diskFile;
        return opened;
    }
    fillDeviceStatus(opened.status);
    // The console that standard output is: through its descriptor, so the
    // names' letters reach it as the tool's messages do.
    DWORD mode = 0;
    if (outputIsConsole && GetConsoleMode(handle, &mode)) {
        CloseHandle(handle);
        std::fflush(stdout);
        int descriptor = _dup(_fileno(stdout));
        if (descriptor < 0)
            return refusedOutput(errno);
        // The line ends are made by writeTextBytes already.
        _setmode(descriptor, _O_BINARY);
        opened.file = streamOfDescriptor(descriptor, "wb");
    } else {
        opened.file = streamOf(handle, 0, "wb");
    }
    if (opened.file == nullptr)
        return refusedOutput(errno);
    opened.found = OutputFound::other;
    return opened;
}

LinkStep readLinkStep(const std::string& name, std::string& text, bool& relative)
{
    std::wstring path = systemPath(name);
    if (path.empty())
        return LinkStep::notALink;
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return LinkStep::notALink;
    std::wstring wide;
    if (!readSymbolicLink(path, wide, relative))
        return LinkStep::notALink;
    text = toUtf8(wide);
    return LinkStep::link;
}

bool openFolder(FolderHandle& folder, const std::string& path)
{
    folder = FolderHandle{};
    folder.path = path;
    std::wstring wide = systemPath(path.empty() ? "." : path);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        setErrnoFromLastError();
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

void closeFolder(FolderHandle& folder)
{
    folder.handle = -1;
}

bool statusInFolder(const FolderHandle& folder, const std::string& name, FileStatus& status)
{
    status = FileStatus{};
    // The entry itself, as the rename would replace it: a link is not followed.
    return statusOfSystemPath(pathInFolder(folder, name), FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                              status);
}

std::FILE* createNamedTemporary(const FolderHandle& folder, const std::string& name, const FileStatus* replaced)
{
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    if (replaced != nullptr && (replaced->permissions & KEPT_ATTRIBUTES) != 0)
        attributes = replaced->permissions & KEPT_ATTRIBUTES;
    std::wstring path = pathInFolder(folder, name);
    wchar_t* copy = copyName<wchar_t>(path);
    if (copy == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    KeptTemporary* kept = nullptr;
    for (KeptTemporary& slot : keptTemporaries)
        if (kept == nullptr && slot.handle == INVALID_HANDLE_VALUE)
            kept = &slot;
    if (kept == nullptr) {
        std::free(copy);
        errno = EMFILE;
        return nullptr;
    }
    kept->path = path;
    AcquireSRWLockExclusive(&temporariesLock);
    // Shared with no other program but for its removal: none reads it
    // before it is complete.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr,
                                CREATE_NEW, attributes, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        ReleaseSRWLockExclusive(&temporariesLock);
        std::free(copy);
        errno = errnoOf(error);
        return nullptr;
    }
    HANDLE keeper = INVALID_HANDLE_VALUE;
    if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &keeper, 0, FALSE, DUPLICATE_SAME_ACCESS)
        || !registerTemporary(temporaries, folder.handle, copy)) {
        if (keeper != INVALID_HANDLE_VALUE)
            CloseHandle(keeper);
        bool marked = markForDeletion(handle, true);
        CloseHandle(handle);
        if (!marked)
            DeleteFileW(path.c_str());
        ReleaseSRWLockExclusive(&temporariesLock);
        std::free(copy);
        errno = EMFILE;
        return nullptr;
    }
    kept->handle = keeper;
    // Where the file system cannot mark it, it is removed by name instead.
    kept->marked = markForDeletion(keeper, true);
    ReleaseSRWLockExclusive(&temporariesLock);
    std::FILE* file = streamOf(handle, 0, "w+b");
    if (file == nullptr) {
        int error = errno;
        removeTemporary(folder, name);
        errno = error;
    }
    return file;
}

void startWriteBack(std::FILE*)
{
    // The system has no call that starts the write without waiting for it.
}

bool flushToDisk(std::FILE* file)
{
    if (std::fflush(file) != 0)
        return false;
    HANDLE handle = handleOf(file);
    if (GetFileType(handle) != FILE_TYPE_DISK)
        return true;
    if (!FlushFileBuffers(handle)) {
        setErrnoFromLastError();
        return false;
    }
    return true;
}

bool replaceWithTemporary(const FolderHandle& folder, const std::string& temporary, const std::string& target,
                          const FileStatus* replaced)
{
    std::wstring from = pathInFolder(folder, temporary);
    std::wstring to = pathInFolder(folder, target);
    KeptTemporary* kept = findKept(from);
    if (kept == nullptr) {
        errno = EBADF;
        return false;
    }
    // Without `replaced`, the rename replaces nothing: a name taken
    // meanwhile fails it.
    std::vector<unsigned char> request = renameRequest(to, replaced != nullptr);
    constexpr int ATTEMPTS = 100;
    constexpr DWORD PAUSE_MS = 20;
    DWORD error = 0;
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        // The file under the name itself, a link not followed, held so
        // that no other program moves or removes it until the instant of
        // the rename (which replaces no file that is open).
        HANDLE old = INVALID_HANDLE_VALUE;
        if (replaced != nullptr) {
            old =
                CreateFileW(to.c_str(), DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
            error = old == INVALID_HANDLE_VALUE ? GetLastError() : 0;
            FileStatus now;
            if (error == 0 && (!fillStatus(old, now) || !isCheckedFile(now, *replaced)))
                error = ERROR_FILE_EXISTS;
            if (error != 0) {
                if (old != INVALID_HANDLE_VALUE)
                    CloseHandle(old);
                if (!isBusy(error))
                    break;
                Sleep(PAUSE_MS);
                continue;
            }
        }
        AcquireSRWLockExclusive(&temporariesLock);
        bool moved = false;
        if (!kept->marked || markForDeletion(kept->handle, false)) {
            if (old != INVALID_HANDLE_VALUE)
                CloseHandle(old);
            old = INVALID_HANDLE_VALUE;
            moved = SetFileInformationByHandle(kept->handle, FileRenameInfo, request.data(),
                                               static_cast<DWORD>(request.size()))
                    != 0;
            error = GetLastError();
            if (moved)
                forgetTemporary(temporaries, folder.handle, from);
            else if (kept->marked)
                kept->marked = markForDeletion(kept->handle, true);
        } else {
            error = GetLastError();
        }
        ReleaseSRWLockExclusive(&temporariesLock);
        if (old != INVALID_HANDLE_VALUE)
            CloseHandle(old);
        if (moved) {
            CloseHandle(kept->handle);
            kept->handle = INVALID_HANDLE_VALUE;
            return true;
        }
        if (!isBusy(error))
            break;
        Sleep(PAUSE_MS);
    }
    errno = errnoOf(error);
    return false;
}

bool removeTemporary(const FolderHandle& folder, const std::string& name)
{
    std::wstring path = pathInFolder(folder, name);
    AcquireSRWLockExclusive(&temporariesLock);
    bool removed = removeKept(path);
    int error = errno;
    forgetTemporary(temporaries, folder.handle, path);
    ReleaseSRWLockExclusive(&temporariesLock);
    errno = error;
    return removed;
}

bool mayRemoveIn(const FolderHandle&)
{
    return true;
}

bool widenTemporaryMode(std::FILE*, const FileStatus*)
{
    // No mode bits: what a replaced file keeps it has from its creation.
    return true;
}

void holdInterruptions()
{
    AcquireSRWLockExclusive(&temporariesLock);
    interruptionsHeld = true;
    ReleaseSRWLockExclusive(&temporariesLock);
}

void releaseInterruptions()
{
    AcquireSRWLockExclusive(&temporariesLock);
    interruptionsHeld = false;
    ReleaseSRWLockExclusive(&temporariesLock);
}

bool writeTextBytes(std::FILE* file, const char* data, std::size_t size)
{
    // The outputs are binary streams: the line ends are made here, in
    // pieces of a fixed buffer, whatever the length of the text.
    char converted[1 << 15];
    size_t used = 0;
    auto flush = [&] {
        bool written = std::fwrite(converted, 1, used, file) == used;
        used = 0;
        return written;
    };
    const char* end = data + size;
    while (data < end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(data, '\n', static_cast<size_t>(end - data)));
        size_t length = static_cast<size_t>((lineEnd != nullptr ? lineEnd : end) - data);
        if (length + 2 > sizeof converted - used) {
            if (!flush())
                return false;
            if (length + 2 > sizeof converted) {
                if (std::fwrite(data, 1, length, file) != length)
                    return false;
                data += length;
                length = 0;
            }
        }
        std::memcpy(converted + used, data, length);
        used += length;
        data += length;
        if (lineEnd != nullptr) {
            converted[used++] = '\r';
            converted[used++] = '\n';
            ++data;
        }
    }
    return used == 0 || flush();
}

bool isInteractive()
{
    // Standard output may be the console relay's pipe by now.
    DWORD mode = 0;
    return outputIsConsole && GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode);
}

int messageErrorNumber(int error)
{
    return error;
}
