// What the Linux build does where the browser build (platform_wasm.cpp)
// differs; the rest of the POSIX half is in platform_posix.cpp.
#include "platform.h"

#include <unistd.h>

bool isInteractive()
{
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

int messageErrorNumber(int error)
{
    return error;
}
