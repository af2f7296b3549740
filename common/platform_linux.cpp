// What the Linux build does where the browser build (platform_wasm.cpp)
// differs; the rest of the POSIX half is in platform_posix.cpp.
#include "platform.h"

#include <cerrno>
#include <fcntl.h>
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

void releaseReadSpace(std::FILE* file, unsigned long long size)
{
    // Whole blocks only, and nothing where the file system cannot.
    constexpr unsigned long long BLOCK = 4096;
    off_t length = static_cast<off_t>(size / BLOCK * BLOCK);
    if (length > 0)
        fallocate(fileno(file), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, length);
}

bool isInteractive()
{
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

int messageErrorNumber(int error)
{
    return error;
}
