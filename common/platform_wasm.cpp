// What the browser build (Emscripten) does where the Linux build
// (platform_linux.cpp) differs; the rest of the POSIX half is in
// platform_posix.cpp, compiled for both.
#include "platform.h"
#include "platform_posix.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct ErrorNumbers {
    int here;
    int linux;
};

// This C library numbers its errors in an order of its own; the messages
// print the numbers a Linux user and the Linux build know.
constexpr ErrorNumbers LINUX_NUMBERS[] = {
    {EPERM, 1},       {ENOENT, 2},      {ESRCH, 3},    {EINTR, 4},      {EIO, 5},           {ENXIO, 6},
    {E2BIG, 7},       {ENOEXEC, 8},     {EBADF, 9},    {ECHILD, 10},    {EAGAIN, 11},       {ENOMEM, 12},
    {EACCES, 13},     {EFAULT, 14},     {EBUSY, 16},   {EEXIST, 17},    {EXDEV, 18},        {ENODEV, 19},
    {ENOTDIR, 20},    {EISDIR, 21},     {EINVAL, 22},  {ENFILE, 23},    {EMFILE, 24},       {ENOTTY, 25},
    {ETXTBSY, 26},    {EFBIG, 27},      {ENOSPC, 28},  {ESPIPE, 29},    {EROFS, 30},        {EMLINK, 31},
    {EPIPE, 32},      {EDOM, 33},       {ERANGE, 34},  {EDEADLK, 35},   {ENAMETOOLONG, 36}, {ENOLCK, 37},
    {ENOSYS, 38},     {ENOTEMPTY, 39},  {ELOOP, 40},   {EOVERFLOW, 75}, {EILSEQ, 84},       {ENOTSOCK, 88},
    {EOPNOTSUPP, 95}, {ETIMEDOUT, 110}, {ESTALE, 116}, {EDQUOT, 122},   {ECANCELED, 125},
};

}  // namespace

// This file system has neither renameat2 nor file attributes. Nothing but
// the run itself changes a page's files while it runs, so a look just
// before the rename holds until the rename.
int renameIfFree(int folder, const char* from, const char* to)
{
    struct stat st {};
    if (fstatat(folder, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return renameat(folder, from, folder, to);
}

int exchangeNames(int, const char*, const char*)
{
    errno = ENOSYS;
    return -1;
}

bool isAppendOnly(int)
{
    return false;
}

void startWriteBack(std::FILE*)
{
    // The outputs live in memory until the page or node takes them.
}

mode_t creationMask()
{
    // This file system applies no umask: a new file has the mode it is made with.
    return 0;
}

bool isInteractive()
{
    // Its standard streams claim to be a terminal, and a page has no
    // console in which to answer a prompt.
    return false;
}

int messageErrorNumber(int error)
{
    for (const ErrorNumbers& numbers : LINUX_NUMBERS)
        if (numbers.here == error)
            return numbers.linux;
    return error;
}
