// What the Linux build does where the browser build (platform_wasm.cpp)
// differs; the rest of the POSIX half is in platform_posix.cpp.
#include "platform.h"

#include <cerrno>
#include <unistd.h>

std::FILE* openAgainForRead(std::FILE* written)
{
    int descriptor = dup(fileno(written));
    if (descriptor < 0)
        return nullptr;
    std::FILE* file = fdopen(descriptor, "rb");
    if (file == nullptr) {
        int error = errno;
        close(descriptor);
        errno = error;
        return nullptr;
    }
    return file;
}

bool isInteractive()
{
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

int messageErrorNumber(int error)
{
    return error;
}
