// What the browser build (Emscripten) does where the Linux build
// (platform_linux.cpp) differs; the rest of the POSIX half is in
// platform_posix.cpp, compiled for both.
#include "platform.h"
#include "platform_posix.h"

#include <cerrno>
#include <cstdio>
#include <emscripten.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A stream of its own, read only, on the file open at `descriptor`. This
// dup() opens the path again as the descriptor was opened, permission checks
// included, where the system's shares the open file.
EM_JS(int, openReadingStream, (int descriptor), {
    var stream = FS.getStream(descriptor);
    if (!stream)
        return -1;
    var reading = FS.createStream({node : stream.node, path : stream.path, flags : 0, seekable : true,
                                   position : 0, stream_ops : stream.stream_ops, ungotten : [], error : false});
    return reading.fd;
});

struct ErrorNumbers {
    int here;
    int linux;
};

// This C library numbers its errors in an order of its own; the messages
// print the numbers a Linux user and the Linux build know.
constexpr ErrorNumbers LINUX_NUMBERS[] = {
    {EPERM, 1},         {ENOENT, 2},        {ESRCH, 3},         {EINTR, 4},         {EIO, 5},           {ENXIO, 6},
    {E2BIG, 7},         {ENOEXEC, 8},       {EBADF, 9},         {ECHILD, 10},       {EAGAIN, 11},       {ENOMEM, 12},
    {EACCES, 13},       {EFAULT, 14},       {EBUSY, 16},        {EEXIST, 17},       {EXDEV, 18},        {ENODEV, 19},
    {ENOTDIR, 20},      {EISDIR, 21},       {EINVAL, 22},       {ENFILE, 23},       {EMFILE, 24},       {ENOTTY, 25},
    {ETXTBSY, 26},      {EFBIG, 27},        {ENOSPC, 28},       {ESPIPE, 29},       {EROFS, 30},        {EMLINK, 31},
    {EPIPE, 32},        {EDOM, 33},         {ERANGE, 34},       {EDEADLK, 35},      {ENAMETOOLONG, 36}, {ENOLCK, 37},
    {ENOSYS, 38},       {ENOTEMPTY, 39},    {ELOOP, 40},        {EOVERFLOW, 75},    {EILSEQ, 84},       {ENOTSOCK, 88},
    {EOPNOTSUPP, 95},   {ETIMEDOUT, 110},   {ESTALE, 116},      {EDQUOT, 122},      {ECANCELED, 125},
};

} // namespace

int descriptorForReadingAgain(std::FILE* written)
{
    int descriptor = openReadingStream(fileno(written));
    if (descriptor < 0)
        errno = EBADF;
    return descriptor;
}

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

mode_t creationMask()
{
    // This file system applies no umask: a new file has the mode it is made with.
    return 0;
}

void releaseReadSpace(std::FILE*, unsigned long long)
{
    // This file system cannot punch holes; a page's files are gone with it.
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
