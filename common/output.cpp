#include "output.h"

#include "lines.h"
#include "text.h"

#include <cerrno>
#include <cstdarg>
#include <string>

namespace {

constexpr size_t WRITE_BUFFER_SIZE = 1 << 16;

void noteError(OutputFile& output)
{
    if (output.error == 0)
        output.error = errno != 0 ? errno : EIO;
}

void writeBytes(OutputFile& output, std::string_view text)
{
    errno = 0;
    if (output.error == 0 && !writeTextBytes(output.file, text.data(), text.size()))
        noteError(output);
}

// Hands the pending text to the stream in one call.
void flushPending(OutputFile& output)
{
    if (!output.pending.empty())
        writeBytes(output, output.pending);
    output.pending.clear();
}

// Where an output name leads, and what stands there now.
struct OutputPlace {
    std::string target;
    FileStatus file;
};

bool findOutputPlace(const std::string& name, OutputPlace& place)
{
    place = OutputPlace{};
    bool direct = false;
    if (!followLinks(name, place.target, direct))
        return false;
    if (direct)
        place.target = name;
    statusOfPath(place.target, place.file);
    return true;
}

// The input that `status` is, if any.
const ProtectedInput* findInput(const OutputFile& output, const FileStatus& status)
{
    for (const ProtectedInput& input : output.inputs)
        if (isSameFile(status, input.status))
            return &input;
    return nullptr;
}

// Lines are gathered in `pending` and written in large pieces, so the
// stream's own buffer would only copy them once more.
void adoptStream(OutputFile& output)
{
    std::setvbuf(output.file, nullptr, _IONBF, 0);
    output.pending.reserve(WRITE_BUFFER_SIZE);
}

// The name the finished file takes in output.folder.
std::string targetInFolder(const OutputFile& output)
{
    return output.target.substr(output.folder.path.size());
}

bool startTemporaryInFolder(OutputFile& output, const FileStatus& replaced)
{
    output.file = createTemporaryFile(output.folder, replaced.exists ? &replaced : nullptr, output.temporary);
    if (output.file == nullptr) {
        reportOpenForWrite(output.name, errno);
        output.temporary.clear();
        closeFolder(output.folder);
        return false;
    }
    adoptStream(output);
    return true;
}

// The temporary beside output.target that becomes the output when finished.
bool startTemporary(OutputFile& output, const FileStatus& replaced)
{
    std::string folder(folderPart(output.target));
    if (!openFolder(output.folder, folder)) {
        reportOpenForWrite(output.name, errno);
        return false;
    }
    // A link's text may end in a separator, which names no file.
    if (targetInFolder(output).empty()) {
        closeFolder(output.folder);
        reportOpenForWrite(output.name, EISDIR);
        return false;
    }
    return startTemporaryInFolder(output, replaced);
}

} // namespace

bool createOutputOrReport(OutputFile& output, const std::string& name,
                          std::initializer_list<const InputFile*> inputs)
{
    output = OutputFile{};
    output.name = name;
    for (const InputFile* input : inputs)
        output.inputs.push_back({input->opened, input->name});
    // A run that committed an output before this one may be interrupted again.
    releaseInterruptions();
    FileStatus opened;
    errno = 0;
    output.file = openOutputAsItIs(name, opened);
    if (output.file == nullptr && errno != 0) {
        int error = errno;
        // An input refused by its name alone is still named as the input.
        FileStatus named;
        const ProtectedInput* input = statusOfPath(name, named) ? findInput(output, named) : nullptr;
        if (input != nullptr)
            reportSameFile(name, input->name);
        else
            reportOpenForWrite(name, error);
        return false;
    }
    // Decided on what was opened: a name changed since is no escape.
    if (const ProtectedInput* input = findInput(output, opened)) {
        if (output.file != nullptr)
            std::fclose(output.file);
        output.file = nullptr;
        reportSameFile(name, input->name);
        return false;
    }
    if (output.file != nullptr) {
        output.target = name;
        // What the tool printed so far stays ahead of what it writes there.
        std::fflush(stdout);
        adoptStream(output);
        return true;
    }
    output.replaced = opened;
    bool direct = false;
    if (!followLinks(name, output.target, direct)) {
        reportOpenForWrite(name, errno);
        return false;
    }
    return startTemporary(output, opened);
}

bool restartOutput(OutputFile& output)
{
    std::fclose(output.file);
    output.file = nullptr;
    removeTemporary(output.folder, output.temporary);
    output.temporary.clear();
    output.error = 0;
    output.lineOpen = false;
    output.pending.clear();
    FileStatus replaced;
    statusInFolder(output.folder, targetInFolder(output), replaced);
    return startTemporaryInFolder(output, replaced);
}

void writeText(OutputFile& output, std::string_view text)
{
    if (output.error != 0 || text.empty())
        return;
    output.lineOpen = text.back() != '\n';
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
    writeBytes(output, text);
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

void endOpenLine(OutputFile& output)
{
    if (output.lineOpen)
        writeText(output, "\n");
}

bool flushOutput(OutputFile& output)
{
    flushPending(output);
    errno = 0;
    if (std::fflush(output.file) != 0)
        noteError(output);
    return output.error == 0;
}

bool finishOutput(OutputFile& output)
{
    flushOutput(output);
    const FileStatus* replaced = output.replaced.exists ? &output.replaced : nullptr;
    errno = 0;
    if (output.error == 0 && !output.temporary.empty() && !flushToDisk(output.file))
        noteError(output);
    errno = 0;
    if (std::fclose(output.file) != 0)
        noteError(output);
    output.file = nullptr;
    if (output.error != 0) {
        reportWriteError(output);
        discardOutput(output);
        return false;
    }
    holdInterruptions();
    if (output.temporary.empty())
        return true;
    // The name may have been given to an input meanwhile: the rename would
    // take that input's place. (A link planted there is only replaced.)
    std::string target = targetInFolder(output);
    FileStatus now;
    statusInFolder(output.folder, target, now);
    if (const ProtectedInput* input = findInput(output, now)) {
        releaseInterruptions();
        reportSameFile(output.name, input->name);
        discardOutput(output);
        return false;
    }
    if (!replaceWithTemporary(output.folder, output.temporary, target, replaced)) {
        output.error = errno != 0 ? errno : EIO;
        releaseInterruptions();
        reportWriteError(output);
        discardOutput(output);
        return false;
    }
    output.temporary.clear();
    closeFolder(output.folder);
    return true;
}

void discardOutput(OutputFile& output)
{
    output.pending.clear();
    if (output.file != nullptr) {
        std::fclose(output.file);
        output.file = nullptr;
    }
    if (!output.temporary.empty())
        removeTemporary(output.folder, output.temporary);
    output.temporary.clear();
    closeFolder(output.folder);
}

void reportWriteError(const OutputFile& output)
{
    std::printf("Cannot write file %s. error no = %d\n", output.name.c_str(), messageErrorNumber(output.error));
}

void reportOpenForRead(const std::string& name, int error)
{
    std::printf("Cannot open file %s for read. error no = %d\n", name.c_str(), messageErrorNumber(error));
}

void reportOpenForWrite(const std::string& name, int error)
{
    std::printf("Cannot open file %s for write. error no = %d\n", name.c_str(), messageErrorNumber(error));
}

void reportSameFile(const std::string& outputName, const std::string& inputName)
{
    std::printf("Error: output file %s is the same file as %s\n", outputName.c_str(), inputName.c_str());
}

bool refuseIfSameFile(const std::string& outputName, const InputFile& input)
{
    OutputPlace place;
    if (!findOutputPlace(outputName, place) || !isSameFile(place.file, input.opened))
        return false;
    reportSameFile(outputName, input.name);
    return true;
}

bool refuseIfSameTarget(const std::string& outputName, const std::string& otherName)
{
    OutputPlace first;
    OutputPlace second;
    if (!findOutputPlace(outputName, first) || !findOutputPlace(otherName, second))
        return false;
    bool same = false;
    if (first.file.exists || second.file.exists) {
        same = isSameFile(first.file, second.file);
    } else {
        // Neither exists yet: one folder and one name there are one file to be.
        std::string firstFolder(folderPart(first.target));
        std::string secondFolder(folderPart(second.target));
        FileStatus a;
        FileStatus b;
        statusOfPath(firstFolder.empty() ? "." : firstFolder, a);
        statusOfPath(secondFolder.empty() ? "." : secondFolder, b);
        same = (isSameFile(a, b) || firstFolder == secondFolder)
               && isSameName(std::string_view(first.target).substr(firstFolder.size()),
                             std::string_view(second.target).substr(secondFolder.size()));
    }
    if (!same)
        return false;
    reportSameFile(outputName, otherName);
    return true;
}
