// A library preloaded into a tool (LD_PRELOAD) to make something happen at
// an exact moment of a run, which no timing from outside can hit twice:
//   FAULT_AT="rewind 2"   the moment: the second time a stream goes back to
//                         its first byte (an input before its next pass)
//   FAULT_AT="write 4096" the first write to an output (any stream but the
//                         standard ones) once 4096 bytes have gone to the
//                         outputs; "write 0" is the first write
//   FAULT_AT="read 65536" the first read once 65536 bytes have been read
//   FAULT_AT="fsync 1"    the first call of fsync, which the output code
//                         makes once per output, just before its rename;
//                         also dup, rename (renameat and renameat2 too),
//                         unlink (unlinkat too), fchmod, fchown, setvbuf
//                         (once per output, as it is started)
//   FAULT_AT="open out.wrl"  the moment the name out.wrl is opened for
//                         writing (open, openat or fopen)
//   FAULT_AT="opened out.wrl"  just after that open returned, whatever it found
//   FAULT_AT="open-read out.wrl"  the moment out.wrl is opened for reading only
//   FAULT_AT="created 1"  just after the first new file was made (open or
//                         openat with O_CREAT)
//   FAULT_DO="kill TERM"  what happens: a signal (TERM, INT, HUP, PIPE, XFSZ,
//            QUIT, ALRM, USR1, USR2, VTALRM, PROF, KILL),
//            "append FILE TEXT", "symlink TARGET NAME", "link FILE NAME",
//            "sh COMMAND" (run to its end by /bin/sh, without this library),
//            "limit MB" (the address space capped at MB beyond what is in use),
//            "exhaust" (capped where it is, and the heap's free space taken
//            too, so that the next allocation fails whatever the allocator),
//            "fail N" (the call is not made and fails with errno N; for the
//            calls named with a count, and open)
// Otherwise the call itself then goes on as usual.
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

int calls = 0;
long long bytesWritten = 0;
long long bytesRead = 0;
bool done = false;
bool busy = false;

int signalNamed(const std::string& name)
{
    static const struct {
        const char* name;
        int number;
    } SIGNALS[] = {
        {"TERM", SIGTERM}, {"INT", SIGINT},       {"HUP", SIGHUP},   {"PIPE", SIGPIPE},
        {"XFSZ", SIGXFSZ}, {"QUIT", SIGQUIT},     {"ALRM", SIGALRM}, {"USR1", SIGUSR1},
        {"USR2", SIGUSR2}, {"VTALRM", SIGVTALRM}, {"PROF", SIGPROF}, {"KILL", SIGKILL},
    };
    for (const auto& signal : SIGNALS)
        if (name == signal.name)
            return signal.number;
    return 0;
}

// What the action asks the call to fail with (fail N), or 0.
int perform(const char* action)
{
    std::string text = action;
    size_t space = text.find(' ');
    std::string verb = text.substr(0, space);
    std::string rest = space == std::string::npos ? std::string() : text.substr(space + 1);
    size_t second = rest.find(' ');
    std::string first = rest.substr(0, second);
    std::string other = second == std::string::npos ? std::string() : rest.substr(second + 1);
    if (verb == "kill") {
        raise(signalNamed(first));
    } else if (verb == "append") {
        if (std::FILE* file = std::fopen(first.c_str(), "ab")) {
            std::fputs(other.c_str(), file);
            std::fclose(file);
        }
    } else if (verb == "symlink") {
        unlink(other.c_str());
        if (symlink(first.c_str(), other.c_str()) != 0)
            std::perror("faults: symlink");
    } else if (verb == "link") {
        unlink(other.c_str());
        if (link(first.c_str(), other.c_str()) != 0)
            std::perror("faults: link");
    } else if (verb == "limit" || verb == "exhaust") {
        unsigned long pages = 0;
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%lu", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE))
                       + static_cast<rlim_t>(std::atol(first.c_str())) * 1024 * 1024;
        struct rlimit cap = {limit, limit};
        if (pages == 0 || setrlimit(RLIMIT_AS, &cap) != 0)
            std::perror("faults: limit");
        // Every free block of the heap, from the largest down, held for good
        // (kept in a volatile, which no compiler may drop as unused).
        if (verb == "exhaust") {
            void* volatile held = nullptr;
            for (size_t size = size_t{1} << 20; size >= 16; size /= 2)
                do
                    held = std::malloc(size);
                while (held != nullptr);
        }
    } else if (verb == "sh") {
        // The shell and what it starts are no part of the run.
        unsetenv("LD_PRELOAD");
        if (std::system(rest.c_str()) != 0)
            std::fprintf(stderr, "faults: %s failed\n", rest.c_str());
    } else if (verb == "fail") {
        return std::atoi(first.c_str());
    }
    return 0;
}

int performOnce()
{
    const char* action = std::getenv("FAULT_DO");
    if (action == nullptr || done)
        return 0;
    done = true;
    int saved = errno;
    busy = true;
    int error = perform(action);
    busy = false;
    errno = saved;
    return error;
}

// Whether this call of `function` is the moment FAULT_AT names; the errno
// the call must fail with, or 0 for a call that goes on.
int atCall(const char* function)
{
    const char* at = std::getenv("FAULT_AT");
    if (at == nullptr || busy || done)
        return 0;
    size_t length = std::strlen(function);
    if (std::strncmp(at, function, length) != 0 || at[length] != ' ')
        return 0;
    if (++calls == std::atoi(at + length + 1))
        return performOnce();
    return 0;
}

// A call that fails with `error` instead of being made.
int failWith(int error)
{
    errno = error;
    return -1;
}

// Whether the bytes moved so far, `total`, make this call of `moment` the
// one FAULT_AT names.
void atBytes(const char* moment, long long total)
{
    const char* at = std::getenv("FAULT_AT");
    if (at == nullptr || busy || done)
        return;
    size_t length = std::strlen(moment);
    if (std::strncmp(at, moment, length) == 0 && at[length] == ' ' && total >= std::atoll(at + length + 1))
        performOnce();
}

// Whether opening `path` (for writing or not) is the moment FAULT_AT names
// with `moment` ("open", "opened", "open-read"); the errno for the open to
// fail with, or 0.
int atOpen(const char* moment, const char* path)
{
    const char* at = std::getenv("FAULT_AT");
    size_t length = std::strlen(moment);
    if (at == nullptr || busy || done || std::strncmp(at, moment, length) != 0 || at[length] != ' ')
        return 0;
    if (std::strcmp(at + length + 1, path) == 0)
        return performOnce();
    return 0;
}

bool writes(int flags)
{
    return (flags & O_ACCMODE) != O_RDONLY;
}

template <typename Function>
Function real(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int descriptor)
{
    if (int error = atCall("fsync"))
        return failWith(error);
    return real<int (*)(int)>("fsync")(descriptor);
}

extern "C" int fchmod(int descriptor, mode_t mode)
{
    if (int error = atCall("fchmod"))
        return failWith(error);
    return real<int (*)(int, mode_t)>("fchmod")(descriptor, mode);
}

extern "C" int fchown(int descriptor, uid_t owner, gid_t group)
{
    if (int error = atCall("fchown"))
        return failWith(error);
    return real<int (*)(int, uid_t, gid_t)>("fchown")(descriptor, owner, group);
}

extern "C" int setvbuf(std::FILE* file, char* buffer, int mode, size_t size)
{
    atCall("setvbuf");
    return real<int (*)(std::FILE*, char*, int, size_t)>("setvbuf")(file, buffer, mode, size);
}

extern "C" int fseek(std::FILE* file, long offset, int whence)
{
    if (offset == 0 && whence == SEEK_SET)
        atCall("rewind");
    return real<int (*)(std::FILE*, long, int)>("fseek")(file, offset, whence);
}

extern "C" void rewind(std::FILE* file)
{
    atCall("rewind");
    real<void (*)(std::FILE*)>("rewind")(file);
}

extern "C" size_t fread(void* data, size_t size, size_t count, std::FILE* file)
{
    atBytes("read", bytesRead);
    size_t got = real<size_t (*)(void*, size_t, size_t, std::FILE*)>("fread")(data, size, count, file);
    if (!busy)
        bytesRead += static_cast<long long>(got * size);
    return got;
}

extern "C" size_t fwrite(const void* data, size_t size, size_t count, std::FILE* file)
{
    if (file == stdout || file == stderr)
        return real<size_t (*)(const void*, size_t, size_t, std::FILE*)>("fwrite")(data, size, count, file);
    atBytes("write", bytesWritten);
    size_t put = real<size_t (*)(const void*, size_t, size_t, std::FILE*)>("fwrite")(data, size, count, file);
    if (!busy)
        bytesWritten += static_cast<long long>(put * size);
    return put;
}

extern "C" int dup(int descriptor)
{
    if (int error = atCall("dup"))
        return failWith(error);
    return real<int (*)(int)>("dup")(descriptor);
}

extern "C" int rename(const char* from, const char* to)
{
    if (int error = atCall("rename"))
        return failWith(error);
    return real<int (*)(const char*, const char*)>("rename")(from, to);
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to)
{
    if (int error = atCall("rename"))
        return failWith(error);
    return real<int (*)(int, const char*, int, const char*)>("renameat")(fromFolder, from, toFolder, to);
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags)
{
    if (int error = atCall("rename"))
        return failWith(error);
    return real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(fromFolder, from, toFolder, to,
                                                                                    flags);
}

extern "C" int unlink(const char* name)
{
    if (int error = atCall("unlink"))
        return failWith(error);
    return real<int (*)(const char*)>("unlink")(name);
}

extern "C" int unlinkat(int folder, const char* name, int flags)
{
    if (int error = atCall("unlink"))
        return failWith(error);
    return real<int (*)(int, const char*, int)>("unlinkat")(folder, name, flags);
}

extern "C" std::FILE* fopen(const char* name, const char* mode)
{
    bool writing = std::strpbrk(mode, "wa+") != nullptr;
    if (int error = atOpen(writing ? "open" : "open-read", name)) {
        errno = error;
        return nullptr;
    }
    std::FILE* file = real<std::FILE* (*)(const char*, const char*)>("fopen")(name, mode);
    if (writing)
        atOpen("opened", name);
    return file;
}

namespace {

// The moments around an open: before it, and after it for what it found or made.
template <typename Open>
int openAtMoments(const char* name, int flags, Open open)
{
    if (int error = atOpen(writes(flags) ? "open" : "open-read", name))
        return failWith(error);
    int descriptor = open();
    int saved = errno;
    if (writes(flags))
        atOpen("opened", name);
    if (descriptor >= 0 && (flags & O_CREAT) != 0)
        atCall("created");
    errno = saved;
    return descriptor;
}

}  // namespace

extern "C" int open(const char* name, int flags, ...)
{
    std::va_list arguments;
    va_start(arguments, flags);
    mode_t mode = (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
    va_end(arguments);
    return openAtMoments(name, flags, [&] { return real<int (*)(const char*, int, ...)>("open")(name, flags, mode); });
}

extern "C" int openat(int folder, const char* name, int flags, ...)
{
    std::va_list arguments;
    va_start(arguments, flags);
    mode_t mode = (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
    va_end(arguments);
    return openAtMoments(
        name, flags, [&] { return real<int (*)(int, const char*, int, ...)>("openat")(folder, name, flags, mode); });
}
