/*
 * Makes the file in one pass: mkstemp gives name and descriptor, the target lends its mode, and a
 * buffered stream takes over the descriptor before the file's identity is recorded.
 */
#include "temporary.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t WRITE_BUFFER_SIZE = 1 << 16;

} // namespace

bool createTemporaryBeside(OutputFile& temporary, const std::string& target)
{
    temporary = OutputFile{};
    temporary.name = target + ".XXXXXX";
    // mkstemp writes the chosen name into its argument, so it needs a writable copy ending in NUL.
    std::vector<char> pattern(temporary.name.begin(), temporary.name.end());
    pattern.push_back('\0');
    int descriptor = mkstemp(pattern.data());
    if (descriptor < 0)
        return false;
    temporary.name = pattern.data();
    // mkstemp makes the file private; the replacement keeps the mode of the file it replaces.
    struct stat status {};
    if (stat(target.c_str(), &status) == 0)
        fchmod(descriptor, status.st_mode & 0777);
    temporary.file = fdopen(descriptor, "wb");
    if (temporary.file == nullptr) {
        // close and unlink may overwrite the errno that fdopen set.
        int error = errno;
        close(descriptor);
        unlink(temporary.name.c_str());
        temporary.name = target + ".XXXXXX";
        errno = error;
        return false;
    }
    // Must precede any other operation on the stream.
    std::setvbuf(temporary.file, nullptr, _IOFBF, WRITE_BUFFER_SIZE);
    // Until this call, status may still describe the target.
    if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
        temporary.regular = true;
        temporary.device = status.st_dev;
        temporary.inode = status.st_ino;
    }
    return true;
}
