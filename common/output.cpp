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

// Hands the pending text to the stream in one call.
void flushPending(OutputFile& output)
{
    if (output.error == 0 && !output.pending.empty()) {
        errno = 0;
        if (std::fwrite(output.pending.data(), 1, output.pending.size(), output.file) != output.pending.size())
            noteError(output);
    }
    output.pending.clear();
}

// Notes whether the open stream is a regular file that a failed run may remove.
void adoptStream(OutputFile& output)
{
    // Lines are gathered in `pending` and written in large pieces, so the
    // stream's own buffer would only copy them once more.
    std::setvbuf(output.file, nullptr, _IONBF, 0);
    output.pending.reserve(WRITE_BUFFER_SIZE);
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

bool createOutputOrReport(OutputFile& output, const std::string& name)
{
    if (createOutput(output, name))
        return true;
    reportOpenForWrite(name, errno);
    return false;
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
    if (output.error != 0)
        return;
    if (output.pending.size() + text.size() < WRITE_BUFFER_SIZE) {
        output.pending.append(text);
        return;
    }
    flushPending(output);
    if (text.size() < WRITE_BUFFER_SIZE) {
        output.pending.append(text);
        return;
    }
    // A long line goes straight to the stream rather than through a copy.
    errno = 0;
    if (output.error == 0 && std::fwrite(text.data(), 1, text.size(), output.file) != text.size())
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
    flushPending(output);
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
    output.pending.clear();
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

bool refuseIfSameFile(const std::string& outputName, const std::string& inputName)
{
    if (!isSameFile(outputName, inputName))
        return false;
    reportSameFile(outputName, inputName);
    return true;
}
