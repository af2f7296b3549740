// What the Linux build does where the browser build (platform_wasm.cpp)
// differs; the rest of the POSIX half is in platform_posix.cpp.
#include "platform.h"
#include "platform_posix.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

int renameIfFree(int folder, const char* from, const char* to)
{
    if (renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // A file system without that rename (NFS): a second name made by a
    // link, which fails as well when the name is taken, then the first gone.
    if (linkat(folder, from, folder, to, 0) != 0)
        return -1;
    return unlinkat(folder, from, 0);
}

int exchangeNames(int folder, const char* a, const char* b)
{
    return renameat2(folder, a, folder, b, RENAME_EXCHANGE);
}

bool isAppendOnly(int folder)
{
    int flags = 0;
    return ioctl(folder, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL) != 0;
}

void startWriteBack(std::FILE* file)
{
    // The whole file: pages already on their way to the disk are passed over.
    sync_file_range(fileno(file), 0, 0, SYNC_FILE_RANGE_WRITE);
}

mode_t creationMask()
{
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

bool isInteractive()
{
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

int messageErrorNumber(int error)
{
    return error;
}
