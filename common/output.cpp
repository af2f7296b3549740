#include "output.h"

#include "text.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t WRITE_BUFFER_SIZE = 1 << 16;

void noteError(OutputFile& output)
{
    if (output.error == 0)
        output.error = errno != 0 ? errno : EIO;
}

// Buffers the open stream and notes whether it is a regular file that a
// failed run may remove.
void adoptStream(OutputFile& output)
{
    std::setvbuf(output.file, nullptr, _IOFBF, WRITE_BUFFER_SIZE);
    struct stat status {};
    if (fstat(fileno(output.file), &status) == 0 && S_ISREG(status.st_mode)) {
        output.regular = true;
        output.device = status.st_dev;
        output.inode = status.st_ino;
    }
}

} // namespace

bool createOutput(OutputFile& output, const std::string& name)
{
    output = OutputFile{};
    output.name = name;
    output.file = std::fopen(name.c_str(), "wb");
    if (output.file == nullptr)
        return false;
    adoptStream(output);
    return true;
}

bool createTemporaryBeside(OutputFile& temporary, const std::string& target)
{
    temporary = OutputFile{};
    temporary.name = target + ".XXXXXX";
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
        int error = errno;
        close(descriptor);
        unlink(temporary.name.c_str());
        temporary.name = target + ".XXXXXX";
        errno = error;
        return false;
    }
    adoptStream(temporary);
    return true;
}

void writeText(OutputFile& output, std::string_view text)
{
    if (output.error != 0 || text.empty())
        return;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), output.file) != text.size())
        noteError(output);
}

void writeFormatted(OutputFile& output, const char* format, ...)
{
    if (output.error != 0)
        return;
    std::string text;
    std::va_list arguments;
    va_start(arguments, format);
    appendFormattedList(text, format, arguments);
    va_end(arguments);
    writeText(output, text);
}

bool closeOutput(OutputFile& output)
{
    if (output.file == nullptr)
        return output.error == 0;
    errno = 0;
    if (std::fflush(output.file) != 0)
        noteError(output);
    errno = 0;
    if (std::fclose(output.file) != 0)
        noteError(output);
    output.file = nullptr;
    return output.error == 0;
}

void discardOutput(OutputFile& output)
{
    if (output.file != nullptr) {
        std::fclose(output.file);
        output.file = nullptr;
    }
    if (!output.regular)
        return;
    // Unlink only what this run made: the name may have been replaced meanwhile.
    struct stat status {};
    if (lstat(output.name.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_dev == output.device
        && status.st_ino == output.inode)
        unlink(output.name.c_str());
    output.regular = false;
}

void reportWriteError(const OutputFile& output)
{
    std::printf("Cannot write file %s. error no = %d\n", output.name.c_str(), output.error);
}

void reportOpenForRead(const std::string& name, int error)
{
    std::printf("Cannot open file %s for read. error no = %d\n", name.c_str(), error);
}

void reportOpenForWrite(const std::string& name, int error)
{
    std::printf("Cannot open file %s for write. error no = %d\n", name.c_str(), error);
}

bool isSameFile(const std::string& first, const std::string& second)
{
    struct stat a {};
    struct stat b {};
    if (stat(first.c_str(), &a) != 0 || stat(second.c_str(), &b) != 0)
        return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void reportSameFile(const std::string& outputName, const std::string& inputName)
{
    std::printf("Error: output file %s is the same file as %s\n", outputName.c_str(), inputName.c_str());
}
