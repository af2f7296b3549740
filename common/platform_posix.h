// Between the POSIX half (platform_posix.cpp) and the two builds that share
// it, Linux (platform_linux.cpp) and the browser (platform_wasm.cpp).
#pragma once

#include <cstdio>

// A new descriptor that reads the file open as `written` from its own
// position, or -1 with errno set.
int descriptorForReadingAgain(std::FILE* written);
