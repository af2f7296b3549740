// What the Linux build does where the browser build (platform_wasm.cpp)
// differs; the rest of the POSIX half is in platform_posix.cpp.
#include "platform.h"
#include "platform_posix.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

int descriptorForReadingAgain(std::FILE* written)
{
    return dup(fileno(written));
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
