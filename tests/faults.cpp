// A library preloaded into a tool (LD_PRELOAD) to make something happen at
// an exact moment of a run, which no timing from outside can hit twice:
//   FAULT_AT="fsync 1"    the moment: the first call of fsync (or fseek, dup,
//                         fwrite: "fwrite 5" is well inside a large output)
//   FAULT_DO="kill TERM"  what happens: a signal (TERM, INT, HUP, PIPE, XFSZ),
//            "append FILE TEXT", "symlink TARGET NAME", "link FILE NAME"
// The call itself then goes on as usual.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace {

int calls = 0;

int signalNamed(const std::string& name)
{
    if (name == "TERM")
        return SIGTERM;
    if (name == "INT")
        return SIGINT;
    if (name == "HUP")
        return SIGHUP;
    if (name == "PIPE")
        return SIGPIPE;
    if (name == "XFSZ")
        return SIGXFSZ;
    return 0;
}

void perform(const char* action)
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
    }
}

// Whether this call of `function` is the moment FAULT_AT names.
void atCall(const char* function)
{
    const char* at = std::getenv("FAULT_AT");
    const char* action = std::getenv("FAULT_DO");
    if (at == nullptr || action == nullptr)
        return;
    size_t length = std::strlen(function);
    if (std::strncmp(at, function, length) != 0 || at[length] != ' ')
        return;
    if (++calls == std::atoi(at + length + 1)) {
        int saved = errno;
        perform(action);
        errno = saved;
    }
}

template <typename Function>
Function real(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int fsync(int descriptor)
{
    atCall("fsync");
    return real<int (*)(int)>("fsync")(descriptor);
}

extern "C" int fseek(std::FILE* file, long offset, int whence)
{
    atCall("fseek");
    return real<int (*)(std::FILE*, long, int)>("fseek")(file, offset, whence);
}

extern "C" size_t fwrite(const void* data, size_t size, size_t count, std::FILE* file)
{
    atCall("fwrite");
    return real<size_t (*)(const void*, size_t, size_t, std::FILE*)>("fwrite")(data, size, count, file);
}

extern "C" int dup(int descriptor)
{
    atCall("dup");
    return real<int (*)(int)>("dup")(descriptor);
}
