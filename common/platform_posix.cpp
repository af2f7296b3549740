// The POSIX half of platform.h, shared by the Linux build and the browser
// build; what those two do differently is in platform_linux.cpp and
// platform_wasm.cpp.
#include "platform_posix.h"
#include "platform.h"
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
constexpr int HANDLED_SIGNALS[] = {
    SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,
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

}  // namespace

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

std::FILE* openForReadWithoutWaiting(const std::string& name)
{
    int descriptor = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    return streamOfDescriptor(descriptor, "rb");
}

OpenedOutput openOutputAsItIs(const std::string& name)
{
    // Neither created nor truncated: a FIFO still waits for its reader, as
    // it would for any writer.
    int descriptor = open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return errno == ENOENT ? OpenedOutput{} : refusedOutput(errno);
    OpenedOutput opened;
    struct stat st {};
    if (fstat(descriptor, &st) != 0) {
        int error = errno;
        close(descriptor);
        return refusedOutput(error);
    }
    fillStatus(st, opened.status);
    if (opened.status.regular) {
        close(descriptor);
        opened.found = OutputFound::diskFile;
        return opened;
    }
    opened.file = streamOfDescriptor(descriptor, "wb");
    if (opened.file == nullptr)
        return refusedOutput(errno);
    opened.found = OutputFound::other;
    return opened;
}

OpenedOutput openOwnDescriptor(int descriptor)
{
    int copy = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return refusedOutput(errno);
    OpenedOutput opened;
    struct stat st {};
    fstat(copy, &st);
    fillStatus(st, opened.status);
    opened.file = streamOfDescriptor(copy, "wb");
    if (opened.file == nullptr)
        return refusedOutput(errno);
    opened.found = OutputFound::other;
    return opened;
}

bool realPathOf(const std::string& name, std::string& path)
{
    char* real = realpath(name.c_str(), nullptr);
    if (real == nullptr)
        return false;
    path = real;
    std::free(real);
    return true;
}

long long processId()
{
    return static_cast<long long>(getpid());
}

LinkStep readLinkStep(const std::string& name, std::string& text, bool& relative)
{
    struct stat st {};
    if (lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return LinkStep::notALink;
    text.assign(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t length = readlink(name.c_str(), text.data(), text.size());
    if (length < 0)
        return LinkStep::unreadable;
    text.resize(static_cast<size_t>(length));
    relative = text.empty() || text[0] != '/';
    return LinkStep::link;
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

namespace {

// Owner read and write: no other user can open a temporary.
constexpr mode_t PRIVATE_MODE = 0600;

// The mode a temporary is made with: private, or the replaced file's
// where that is narrower.
mode_t narrowMode(const FileStatus* replaced)
{
    return replaced != nullptr ? PRIVATE_MODE & static_cast<mode_t>(replaced->permissions) : PRIVATE_MODE;
}

// Whether the entry `name` of the folder, not followed if a link, is the
// disk file `replaced`.
bool holdsCheckedFile(int at, const char* name, const FileStatus& replaced)
{
    struct stat st {};
    if (fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    FileStatus now;
    fillStatus(st, now);
    return isCheckedFile(now, replaced);
}

// Puts the temporary in the checked file's place: the two entries swap in
// one step and what came out under the temporary's name is looked at, so
// nothing can come between the look and the rename. Anything but the
// checked file is swapped back, as is the old file when it cannot be removed.
bool swapWithChecked(int at, const char* temporary, const char* target, const FileStatus& replaced)
{
    if (exchangeNames(at, temporary, target) != 0) {
        if (errno != EINVAL && errno != ENOSYS)
            return false;
        // A file system that cannot swap (NFS): the look just before the
        // rename is all it allows.
        if (!holdsCheckedFile(at, target, replaced)) {
            errno = EEXIST;
            return false;
        }
        return renameat(at, temporary, at, target) == 0;
    }
    int error = EEXIST;
    if (holdsCheckedFile(at, temporary, replaced)) {
        if (unlinkat(at, temporary, 0) == 0)
            return true;
        error = errno;
    }
    if (exchangeNames(at, temporary, target) != 0) {
        // What stands under the temporary's name now is not the run's own,
        // and is never removed as if it were.
        error = errno;
        forgetTemporary(temporaries, at, temporary);
    }
    errno = error;
    return false;
}

}  // namespace

std::FILE* createNamedTemporary(const FolderHandle& folder, const std::string& name, const FileStatus* replaced)
{
    char* copy = copyName<char>(name);
    if (copy == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    const int at = static_cast<int>(folder.handle);
    SignalBlock block;
    int descriptor = openat(at, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, narrowMode(replaced));
    if (descriptor < 0) {
        int error = errno;
        std::free(copy);
        errno = error;
        return nullptr;
    }
    // The signals are blocked: no handler sees a slot half filled.
    bool registered = registerTemporary(temporaries, at, copy);
    // Kept where the system allows it (as root); the mode is widened only
    // after, since a change of owner clears the set-ID bits.
    if (replaced != nullptr && replaced->owner >= 0
        && fchown(descriptor, static_cast<uid_t>(replaced->owner), static_cast<gid_t>(replaced->group)) != 0)
        errno = 0;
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

bool widenTemporaryMode(std::FILE* file, const FileStatus* replaced)
{
    mode_t mask = creationMask();
    mode_t wanted = replaced != nullptr ? static_cast<mode_t>(replaced->permissions) : 0666 & ~mask;
    int descriptor = fileno(file);
    if (fchmod(descriptor, wanted) == 0)
        return true;
    int error = errno;
    // A file system that keeps no modes (vfat, some network shares) showed
    // another mode than the one the file was made with, and gives every file
    // the same: there the mode stays as the file system has it.
    struct stat st {};
    if (fstat(descriptor, &st) == 0 && (st.st_mode & 07777) != (narrowMode(replaced) & ~mask))
        return true;
    errno = error;
    return false;
}

bool mayRemoveIn(const FolderHandle& folder)
{
    // The held descriptor names the folder only; its attributes need one
    // opened for reading, and a folder this user cannot read is not looked at.
    int readable = openat(static_cast<int>(folder.handle), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable < 0)
        return true;
    bool appendOnly = isAppendOnly(readable);
    close(readable);
    if (appendOnly)
        errno = EPERM;
    return !appendOnly;
}

bool flushToDisk(std::FILE* file)
{
    return fsync(fileno(file)) == 0;
}

bool replaceWithTemporary(const FolderHandle& folder, const std::string& temporary, const std::string& target,
                          const FileStatus* replaced)
{
    SignalBlock block;
    const int at = static_cast<int>(folder.handle);
    bool moved = replaced == nullptr ? renameIfFree(at, temporary.c_str(), target.c_str()) == 0
                                     : swapWithChecked(at, temporary.c_str(), target.c_str(), *replaced);
    if (moved)
        forgetTemporary(temporaries, at, temporary);
    return moved;
}

bool removeTemporary(const FolderHandle& folder, const std::string& name)
{
    SignalBlock block;
    const int at = static_cast<int>(folder.handle);
    // Only the run's own: a name forgotten holds nothing of it any more.
    if (!forgetTemporary(temporaries, at, name))
        return true;
    // One that someone else removed is gone all the same.
    return unlinkat(at, name.c_str(), 0) == 0 || errno == ENOENT;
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
