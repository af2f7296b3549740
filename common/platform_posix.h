// Between the POSIX half (platform_posix.cpp) and the two builds that share
// it, Linux (platform_linux.cpp) and the browser (platform_wasm.cpp).
#pragma once

#include <sys/types.h>

// Renames `from` to `to` in the folder open as `folder` only while `to` is
// free: 0, or -1 with errno set (EEXIST when something stands there).
int renameIfFree(int folder, const char* from, const char* to);

// Swaps the entries `a` and `b` of the folder in one step: 0, or -1 with
// errno set (EINVAL or ENOSYS where the file system cannot).
int exchangeNames(int folder, const char* a, const char* b);

// Whether the folder open for reading as `folder` is append-only.
bool isAppendOnly(int folder);

// The bits that the file system takes away from the mode a new file is
// made with (the umask, where there is one).
mode_t creationMask();
