// The POSIX half of platform.h, shared by the Linux build and the browser
// build; what those two do differently is in platform_linux.cpp and
// platform_wasm.cpp.
#include "platform.h"
#include "platform_posix.h"
#include "temporaries.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The run's temporary files (temporaries.h): a folder descriptor and a name
// in it each. The handled signals are blocked while a slot changes.
TemporaryRegistry<char> temporaries{};
// A folder is held only to name files in it: no right to read it is needed.
#ifdef O_PATH
constexpr int FOLDER_OPEN_FLAGS = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int FOLDER_OPEN_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// Whether holdInterruptions has blocked the handled signals, and the mask
// it found (main thread only).
bool interruptionsHeld = false;
sigset_t maskBeforeHold;

// Every signal whose default action ends the process, but for the faults of
// the process itself (SIGSEGV and its kind), which leave nothing to trust;
// the real-time signals, whose numbers are known only when the tool runs,
// come on top.
constexpr int HANDLED_SIGNALS[] = {SIGINT,  SIGTERM, SIGHUP,  SIGPIPE,   SIGXFSZ, SIGQUIT, SIGALRM,
                                   SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,
#ifdef SIGPWR
                                   SIGPWR,
#endif
};

template <typename Take>
void forEachHandledSignal(Take take)
{
    for (int signal : HANDLED_SIGNALS)
        take(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        take(signal);
}

sigset_t handledSignals()
{
    sigset_t set;
    sigemptyset(&set);
    forEachHandledSignal([&](int signal) { sigaddset(&set, signal); });
    return set;
}

void removeRegistered()
{
    long long folder = -1;
    while (char* name = takeRegistered(temporaries, folder))
        unlinkat(static_cast<int>(folder), name, 0);
}

extern "C" void onSignal(int signal)
{
    removeRegistered();
    // Ends with the signal's own status, as if no handler had been set.
    std::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    _exit(128 + signal);
}

void onOutOfMemory()
{
    reportOutOfMemory();
    removeRegistered();
    _exit(255);
}

// Holds the handled signals off while a temporary and its registration
// change together.
struct SignalBlock {
    sigset_t previous;
    SignalBlock()
    {
        sigset_t set = handledSignals();
        sigprocmask(SIG_BLOCK, &set, &previous);
    }
    ~SignalBlock() { sigprocmask(SIG_SETMASK, &previous, nullptr); }
    SignalBlock(const SignalBlock&) = delete;
    SignalBlock& operator=(const SignalBlock&) = delete;
};

long long nanoseconds(const struct timespec& time)
{
    return static_cast<long long>(time.tv_sec) * 1000000000LL + time.tv_nsec;
}

void fillStatus(const struct stat& st, FileStatus& status)
{
    status.exists = true;
    status.regular = S_ISREG(st.st_mode);
    status.volume = static_cast<unsigned long long>(st.st_dev);
    status.index = static_cast<unsigned long long>(st.st_ino);
    status.size = static_cast<unsigned long long>(st.st_size);
    status.modified = nanoseconds(st.st_mtim);
    status.changed = nanoseconds(st.st_ctim);
    status.permissions = static_cast<unsigned>(st.st_mode & 07777);
    status.owner = static_cast<long long>(st.st_uid);
    status.group = static_cast<long long>(st.st_gid);
}

bool isAllDigits(std::string_view text)
{
    return !text.empty() && text.size() < 10 && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Whether `folder` is the process's own folder of descriptors, under any
// of its names (/dev/fd, /proc/self/fd, /proc/PID/fd, /proc/thread-self/fd).
bool isDescriptorFolder(const std::string& folder)
{
    char* real = realpath(folder.empty() ? "." : folder.c_str(), nullptr);
    if (real == nullptr)
        return false;
    std::string path = real;
    std::free(real);
    std::string own = "/proc/" + std::to_string(getpid()) + "/";
    if (path.rfind(own, 0) != 0)
        return false;
    std::string_view rest = std::string_view(path).substr(own.size());
    if (rest == "fd")
        return true;
    // /proc/PID/task/TID/fd
    return rest.rfind("task/", 0) == 0 && rest.size() > 8 && rest.substr(rest.size() - 3) == "/fd"
           && isAllDigits(rest.substr(5, rest.size() - 8));
}

// Follows the symbolic links that start at `name` to where they end
// (`target`), or to the process's own descriptor they reach (`descriptor`,
// else -1: /dev/stdout, /dev/fd/1, ...). Those links are not followed to the
// file behind them: opening that again would start at its first byte,
// without the append mode the shell gave it. False with errno set: a link
// that cannot be read, or a loop.
bool walkLinks(const std::string& name, std::string& target, int& descriptor)
{
    constexpr int MAX_LINKS = 40;
    target = name;
    descriptor = -1;
    for (int k = 0; k < MAX_LINKS; ++k) {
        std::string folder(folderPart(target));
        std::string_view last = std::string_view(target).substr(folder.size());
        if (isAllDigits(last) && isDescriptorFolder(folder)) {
            descriptor = std::atoi(std::string(last).c_str());
            return true;
        }
        struct stat st {};
        if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        std::string text(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        ssize_t length = readlink(target.c_str(), text.data(), text.size());
        if (length < 0)
            return false;
        text.resize(static_cast<size_t>(length));
        target = text[0] == '/' ? text : folder + text;
    }
    errno = ELOOP;
    return false;
}

// The process's own descriptor that `name` leads to, or -1.
int ownDescriptorNamed(const std::string& name)
{
    std::string target;
    int descriptor = -1;
    walkLinks(name, target, descriptor);
    return descriptor;
}

// The number that creating `name`, which ends in a separator, would leave:
// that of its folder, or EISDIR (no file name can end in one).
int errorOfFolderName(std::string name)
{
    while (!name.empty() && name.back() == '/')
        name.pop_back();
    if (name.empty())
        return EISDIR;
    std::string folder(folderPart(name));
    struct stat st {};
    if (stat(folder.empty() ? "." : folder.c_str(), &st) != 0)
        return errno;
    return S_ISDIR(st.st_mode) ? EISDIR : ENOTDIR;
}

std::FILE* streamOfDescriptor(int descriptor, const char* mode)
{
    std::FILE* file = fdopen(descriptor, mode);
    if (file == nullptr) {
        int error = errno;
        close(descriptor);
        errno = error;
    }
    return file;
}

} // namespace

void startTool(int&, char**&)
{
    sigset_t all = handledSignals();
    forEachHandledSignal([&](int signal) {
        struct sigaction current {};
        // A signal the caller ignores (nohup, a shell's trap '') stays ignored.
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            return;
        struct sigaction action {};
        action.sa_handler = onSignal;
        action.sa_mask = all;
        sigaction(signal, &action, nullptr);
    });
    std::set_new_handler(onOutOfMemory);
}

bool statusOfPath(const std::string& name, FileStatus& status)
{
    status = FileStatus{};
    struct stat st {};
    if (stat(name.c_str(), &st) != 0)
        return false;
    fillStatus(st, status);
    return true;
}

bool statusOfOpenFile(std::FILE* file, FileStatus& status)
{
    status = FileStatus{};
    struct stat st {};
    if (fstat(fileno(file), &st) != 0)
        return false;
    fillStatus(st, status);
    return true;
}

bool mayRead(const std::string& name)
{
    return access(name.c_str(), R_OK) == 0;
}

bool isSameName(std::string_view a, std::string_view b)
{
    return a == b;
}

std::FILE* openForRead(const std::string& name)
{
    return std::fopen(name.c_str(), "rb");
}

std::FILE* openOutputAsItIs(const std::string& name, FileStatus& status)
{
    status = FileStatus{};
    if (name.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    int own = ownDescriptorNamed(name);
    if (own >= 0) {
        int descriptor = fcntl(own, F_DUPFD_CLOEXEC, 0);
        if (descriptor < 0) {
            // As opening /dev/fd/N for a descriptor not open would have it.
            errno = errno == EBADF ? ENOENT : errno;
            return nullptr;
        }
        struct stat st {};
        fstat(descriptor, &st);
        fillStatus(st, status);
        return streamOfDescriptor(descriptor, "wb");
    }
    // Neither created nor truncated: a FIFO still waits for its reader, as
    // it would for any writer.
    int descriptor = open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        int error = errno;
        if (name.back() == '/' && (error == ENOENT || error == ENOTDIR))
            error = errorOfFolderName(name);
        errno = error == ENOENT ? 0 : error;
        return nullptr;
    }
    struct stat st {};
    if (fstat(descriptor, &st) != 0) {
        int error = errno;
        close(descriptor);
        errno = error;
        return nullptr;
    }
    fillStatus(st, status);
    if (status.regular) {
        close(descriptor);
        errno = 0;
        return nullptr;
    }
    return streamOfDescriptor(descriptor, "wb");
}

bool followLinks(const std::string& name, std::string& target, bool& direct)
{
    int descriptor = -1;
    if (!walkLinks(name, target, descriptor))
        return false;
    direct = descriptor >= 0;
    if (direct)
        target = name;
    return true;
}

bool openFolder(FolderHandle& folder, const std::string& path)
{
    folder = FolderHandle{};
    folder.path = path;
    int descriptor = open(path.empty() ? "." : path.c_str(), FOLDER_OPEN_FLAGS);
    if (descriptor < 0)
        return false;
    folder.handle = descriptor;
    return true;
}

void closeFolder(FolderHandle& folder)
{
    if (folder.handle >= 0)
        close(static_cast<int>(folder.handle));
    folder.handle = -1;
}

bool statusInFolder(const FolderHandle& folder, const std::string& name, FileStatus& status)
{
    status = FileStatus{};
    struct stat st {};
    if (fstatat(static_cast<int>(folder.handle), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    fillStatus(st, status);
    return true;
}

std::FILE* createNamedTemporary(const FolderHandle& folder, const std::string& name, const FileStatus* replaced)
{
    char* copy = copyName<char>(name);
    if (copy == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    const int at = static_cast<int>(folder.handle);
    SignalBlock block;
    int descriptor = openat(at, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        int error = errno;
        std::free(copy);
        errno = error;
        return nullptr;
    }
    // The signals are blocked: no handler sees a slot half filled.
    bool registered = registerTemporary(temporaries, at, copy);
    if (replaced != nullptr) {
        // Kept where the system allows it (as root); the mode comes after,
        // since a change of owner clears the set-ID bits.
        if (replaced->owner >= 0
            && fchown(descriptor, static_cast<uid_t>(replaced->owner), static_cast<gid_t>(replaced->group)) != 0)
            errno = 0;
        fchmod(descriptor, static_cast<mode_t>(replaced->permissions));
    }
    std::FILE* file = registered ? fdopen(descriptor, "w+b") : nullptr;
    if (file == nullptr) {
        int error = registered ? errno : EMFILE;
        close(descriptor);
        unlinkat(at, name.c_str(), 0);
        if (!forgetTemporary(temporaries, at, name))
            std::free(copy);
        errno = error;
        return nullptr;
    }
    return file;
}

bool flushToDisk(std::FILE* file)
{
    return fsync(fileno(file)) == 0;
}

// The name is not yet checked against `replaced` here: a plain rename.
bool replaceWithTemporary(const FolderHandle& folder, const std::string& temporary, const std::string& target,
                          const FileStatus*)
{
    SignalBlock block;
    const int at = static_cast<int>(folder.handle);
    if (renameat(at, temporary.c_str(), at, target.c_str()) != 0)
        return false;
    forgetTemporary(temporaries, at, temporary);
    return true;
}

void removeTemporary(const FolderHandle& folder, const std::string& name)
{
    SignalBlock block;
    const int at = static_cast<int>(folder.handle);
    unlinkat(at, name.c_str(), 0);
    forgetTemporary(temporaries, at, name);
}

void holdInterruptions()
{
    if (interruptionsHeld)
        return;
    sigset_t set = handledSignals();
    sigprocmask(SIG_BLOCK, &set, &maskBeforeHold);
    interruptionsHeld = true;
}

void releaseInterruptions()
{
    if (!interruptionsHeld)
        return;
    interruptionsHeld = false;
    sigprocmask(SIG_SETMASK, &maskBeforeHold, nullptr);
}

bool writeTextBytes(std::FILE* file, const char* data, std::size_t size)
{
    return std::fwrite(data, 1, size, file) == size;
}

std::FILE* openAgainForRead(std::FILE* written)
{
    int descriptor = descriptorForReadingAgain(written);
    if (descriptor < 0)
        return nullptr;
    return streamOfDescriptor(descriptor, "rb");
}
