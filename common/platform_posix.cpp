// The POSIX half of platform.h, shared by the Linux build and the browser
// build; what those two do differently is in platform_linux.cpp and
// platform_wasm.cpp.
#include "platform.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The run's temporary files, for the signal handler and the out-of-memory
// handler: the one state a run keeps outside its own routine, since a
// handler can reach nothing else. Each name is a heap copy made before the
// file exists, freed only after it is gone.
constexpr size_t MAX_TEMPORARIES = 8;
std::array<std::atomic<char*>, MAX_TEMPORARIES> temporaries{};
std::atomic<const char*> inputInUse{nullptr};

constexpr int HANDLED_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};

sigset_t handledSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : HANDLED_SIGNALS)
        sigaddset(&set, signal);
    return set;
}

void removeRegistered()
{
    for (auto& slot : temporaries) {
        char* name = slot.exchange(nullptr);
        if (name != nullptr)
            unlink(name);
    }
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
    const char* name = inputInUse.load();
    std::printf("Cannot read file %s. Not enough memory.\n", name != nullptr ? name : "");
    std::fflush(stdout);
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

void fillStatus(const struct stat& st, FileStatus& status)
{
    status.exists = true;
    status.regular = S_ISREG(st.st_mode);
    status.volume = static_cast<unsigned long long>(st.st_dev);
    status.index = static_cast<unsigned long long>(st.st_ino);
    status.size = static_cast<unsigned long long>(st.st_size);
    status.modified = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    status.permissions = static_cast<unsigned>(st.st_mode & 07777);
}

bool forgetRegistered(const std::string& name)
{
    for (auto& slot : temporaries) {
        char* held = slot.load();
        if (held != nullptr && name == held) {
            slot.store(nullptr);
            std::free(held);
            return true;
        }
    }
    return false;
}

} // namespace

void startTool(int&, char**&)
{
    for (int signal : HANDLED_SIGNALS) {
        struct sigaction current {};
        // A signal the caller ignores (nohup, a shell's trap '') stays ignored.
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = onSignal;
        action.sa_mask = handledSignals();
        sigaction(signal, &action, nullptr);
    }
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

bool pathExists(const std::string& name)
{
    struct stat st {};
    return stat(name.c_str(), &st) == 0;
}

bool mayWrite(const std::string& name)
{
    return access(name.c_str(), W_OK) == 0;
}

bool isSameName(std::string_view a, std::string_view b)
{
    return a == b;
}

std::FILE* openForRead(const std::string& name)
{
    return std::fopen(name.c_str(), "rb");
}

std::FILE* openDeviceForWrite(const std::string& name)
{
    return std::fopen(name.c_str(), "wb");
}

bool followLinks(const std::string& name, std::string& target, bool& direct)
{
    constexpr int MAX_LINKS = 40;
    target = name;
    direct = false;
    for (int k = 0; k < MAX_LINKS; ++k) {
        struct stat st {};
        if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        std::string text(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        ssize_t length = readlink(target.c_str(), text.data(), text.size());
        if (length < 0)
            return false;
        text.resize(static_cast<size_t>(length));
        // /dev/stdout and its kin lead to the process's descriptors, whose
        // link texts are no names to create a file beside.
        if (text.rfind("/proc/", 0) == 0 || text.rfind("/dev/fd/", 0) == 0) {
            direct = true;
            target = name;
            return true;
        }
        target = text[0] == '/' ? text : std::string(folderPart(target)) + text;
    }
    errno = ELOOP;
    return false;
}

std::FILE* createTemporaryFile(const std::string& prefix, const FileStatus* replaced, std::string& name)
{
    static constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device device;
    std::uniform_int_distribution<size_t> pick(0, sizeof LETTERS - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // A dot, "poly" and six random characters: hidden, short, and the
        // same length whatever the output's name.
        name = prefix + ".poly";
        for (int k = 0; k < 6; ++k)
            name += LETTERS[pick(device)];
        char* copy = strdup(name.c_str());
        if (copy == nullptr) {
            errno = ENOMEM;
            return nullptr;
        }
        SignalBlock block;
        int descriptor = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0) {
            int error = errno;
            std::free(copy);
            if (error == EEXIST)
                continue;
            errno = error;
            return nullptr;
        }
        bool registered = false;
        for (auto& slot : temporaries) {
            char* expected = nullptr;
            if (slot.compare_exchange_strong(expected, copy)) {
                registered = true;
                break;
            }
        }
        if (replaced != nullptr)
            fchmod(descriptor, static_cast<mode_t>(replaced->permissions));
        std::FILE* file = registered ? fdopen(descriptor, "w+b") : nullptr;
        if (file == nullptr) {
            int error = registered ? errno : EMFILE;
            close(descriptor);
            unlink(name.c_str());
            if (!forgetRegistered(name))
                std::free(copy);
            errno = error;
            return nullptr;
        }
        return file;
    }
    errno = EEXIST;
    return nullptr;
}

bool flushToDisk(std::FILE* file)
{
    return fsync(fileno(file)) == 0;
}

bool replaceWithTemporary(const std::string& temporary, const std::string& target)
{
    SignalBlock block;
    if (std::rename(temporary.c_str(), target.c_str()) != 0)
        return false;
    forgetRegistered(temporary);
    return true;
}

void removeTemporary(const std::string& name)
{
    SignalBlock block;
    unlink(name.c_str());
    forgetRegistered(name);
}

bool writeTextBytes(std::FILE* file, const char* data, std::size_t size)
{
    return std::fwrite(data, 1, size, file) == size;
}

void noteInputInUse(const std::string& name)
{
    // A copy of its own: the input's record may be gone when memory runs out.
    const char* held = inputInUse.load();
    if (held != nullptr && name == held)
        return;
    char* copy = strdup(name.c_str());
    if (copy == nullptr)
        return;
    std::free(const_cast<char*>(inputInUse.exchange(copy)));
}
