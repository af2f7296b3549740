#include "output.h"

#include "file_calls.h"
#include "lines.h"
#include "messages.h"
#include "text.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A text of DIRECT_WRITE_SIZE or more (a copied block of lines) goes to the
// stream as it stands, rather than through one more copy.
constexpr size_t DIRECT_WRITE_SIZE = 1 << 16;
static_assert(LINE_ROOM < DIRECT_WRITE_SIZE && DIRECT_WRITE_SIZE < WRITE_BUFFER_SIZE);
// A temporary's bytes start on their way to the disk every so many, so that
// the wait before its rename is for the last of them, not for all.
constexpr size_t WRITE_BACK_STEP = 1 << 23;

void noteError(OutputFile& output)
{
    if (output.error == 0)
        output.error = errno != 0 ? errno : EIO;
}

void writeBytes(OutputFile& output, std::string_view text)
{
    if (output.error != 0)
        return;
    if (output.memory != nullptr) {
        output.memory->append(text);
        return;
    }
    errno = 0;
    if (!fileWrite(output, text)) {
        noteError(output);
        return;
    }
    if (output.temporary.empty())
        return;
    output.notWrittenBack += text.size();
    if (output.notWrittenBack >= WRITE_BACK_STEP) {
        startWriteBack(output.file);
        output.notWrittenBack = 0;
    }
}

}  // namespace

// Hands the pending text to the stream in one call.
void flushPending(OutputFile& output)
{
    if (output.pendingSize != 0)
        writeBytes(output, std::string_view(output.pending.get(), output.pendingSize));
    output.pendingSize = 0;
}

namespace {

// Flushes what is written so far. False, with output.error set, after a
// failed write.
bool flushOutput(OutputFile& output)
{
    flushPending(output);
    errno = 0;
    if (output.file != nullptr && !fileFlush(output))
        noteError(output);
    return output.error == 0;
}

// "Cannot write file %s. error no = %d\n"
Failure writeFailure(const OutputFile& output)
{
    return failure(Shared::WRITE_FAILED, output.name, output.error);
}

Failure sameFileFailure(const std::string& outputName, const std::string& inputName)
{
    return failure(Shared::SAME_FILE, outputName, inputName);
}

bool isAllDigits(std::string_view text)
{
    return !text.empty() && text.size() < 10 && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Whether `folder` is the process's own folder of descriptors, under any
// of its names (/dev/fd, /proc/self/fd, /proc/PID/fd, /proc/thread-self/fd).
bool isDescriptorFolder(const std::string& folder)
{
    std::string path;
    if (!realPathOf(folder.empty() ? "." : folder, path))
        return false;
    std::string own = "/proc/" + std::to_string(processId()) + "/";
    if (path.rfind(own, 0) != 0)
        return false;
    std::string_view rest = std::string_view(path).substr(own.size());
    if (rest == "fd")
        return true;
    // /proc/PID/task/TID/fd
    return rest.rfind("task/", 0) == 0 && rest.size() > 8 && rest.substr(rest.size() - 3) == "/fd"
           && isAllDigits(rest.substr(5, rest.size() - 8));
}

// Where the symbolic links that start at a name end (`target`), or the
// process's own descriptor they reach (`descriptor`, else -1: /dev/stdout,
// /dev/fd/1, ...). Those links are not followed to the file behind them:
// opening that again would start at its first byte, without the append
// mode the shell gave it.
struct LinkWalk {
    std::string target;
    int descriptor = -1;
};

// False with errno set: a link that cannot be read, or a loop.
bool walkLinks(const std::string& name, LinkWalk& walk)
{
    constexpr int MAX_LINKS = 40;
    walk = LinkWalk{};
    walk.target = name;
    for (int k = 0; k < MAX_LINKS; ++k) {
        std::string folder(folderPart(walk.target));
        if constexpr (NAMED_DESCRIPTORS) {
            std::string_view last = std::string_view(walk.target).substr(folder.size());
            if (isAllDigits(last) && isDescriptorFolder(folder)) {
                walk.descriptor = std::atoi(std::string(last).c_str());
                return true;
            }
        }
        std::string text;
        bool relative = false;
        switch (readLinkStep(walk.target, text, relative)) {
        case LinkStep::notALink: return true;
        case LinkStep::unreadable: return false;
        case LinkStep::link: walk.target = relative ? folder + text : text; break;
        }
    }
    errno = ELOOP;
    return false;
}

// The name a new file written where `name` leads takes, whether a file
// stands there yet or not: the name itself for one of the process's own
// descriptors, which are written as they are. False as walkLinks.
bool followLinks(const std::string& name, std::string& target)
{
    LinkWalk walk;
    if (!walkLinks(name, walk))
        return false;
    target = walk.descriptor >= 0 ? name : walk.target;
    return true;
}

// The number that creating `name`, which ends in a separator, leaves where
// such a name is a folder's: that of the folder it would stand in, or
// EISDIR (no file name can end in one).
int errorOfFolderName(std::string name)
{
    name.erase(name.find_last_not_of(PATH_SEPARATORS) + 1);
    if (name.empty())
        return EISDIR;
    FolderHandle folder;
    if (!openFolder(folder, std::string(folderPart(name))))
        return errno;
    closeFolder(folder);
    return EISDIR;
}

// Opens what stands under an output name for writing as it is; one of the
// process's own descriptors through that descriptor, its append mode and
// offset kept. Refused with the number that creating the name would leave
// where that open alone leaves another.
OpenedOutput openOutputName(const std::string& name)
{
    if (name.empty())
        return refusedOutput(ENOENT);  // as the system's own open refuses it
    if constexpr (NAMED_DESCRIPTORS) {
        LinkWalk walk;
        if (walkLinks(name, walk) && walk.descriptor >= 0) {
            OpenedOutput opened = openOwnDescriptor(walk.descriptor);
            // As opening /dev/fd/N for a descriptor not open would have it.
            if (opened.found == OutputFound::refused && opened.error == EBADF)
                opened.error = ENOENT;
            return opened;
        }
    }
    OpenedOutput opened = openOutputAsItIs(name);
    if constexpr (FOLDER_BY_SEPARATOR) {
        // An open that creates nothing finds no file there, or a file before
        // the separator, where creating would find a folder's name.
        bool missing =
            opened.found == OutputFound::nothing || (opened.found == OutputFound::refused && opened.error == ENOTDIR);
        if (missing && PATH_SEPARATORS.find(name.back()) != std::string_view::npos)
            return refusedOutput(errorOfFolderName(name));
    }
    return opened;
}

// Where an output name leads, and what stands there now.
struct OutputPlace {
    std::string target;
    FileStatus file;
};

bool findOutputPlace(const std::string& name, OutputPlace& place)
{
    place = OutputPlace{};
    if (!followLinks(name, place.target))
        return false;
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
    output.pending.reset(new char[WRITE_BUFFER_SIZE]);  // not filled: only what is written is read
}

// The name the finished file takes in output.folder.
std::string targetInFolder(const OutputFile& output)
{
    return output.target.substr(output.folder.path.size());
}

Failure startTemporaryInFolder(OutputFile& output)
{
    if (!mayRemoveIn(output.folder)) {
        output.error = errno;
        closeFolder(output.folder);
        return writeFailure(output);
    }
    const FileStatus* replaced = output.replaced.exists ? &output.replaced : nullptr;
    output.file = createTemporaryFile(output.folder, replaced, output.temporary);
    if (output.file == nullptr) {
        Failure failed = failure(Shared::OPEN_FOR_WRITE, output.name, errno);
        output.temporary.clear();
        closeFolder(output.folder);
        return failed;
    }
    adoptStream(output);
    return {};
}

// Holds the folder of output.target, and finds there what the open found:
// nothing, for a new name (a link that stands there now, dangling or just
// made, is not followed), or the very file that was opened.
Failure holdTargetFolder(OutputFile& output)
{
    std::string folder(folderPart(output.target));
    if (!openFolder(output.folder, folder))
        return failure(Shared::OPEN_FOR_WRITE, output.name, errno);
    int error = 0;
    FileStatus now;
    if (targetInFolder(output).empty())
        error = EISDIR;  // a link's text may end in a separator, which names no file
    else if (!statusInFolder(output.folder, targetInFolder(output), now))
        error = output.replaced.exists ? ENOENT : 0;
    else if (!output.replaced.exists)
        error = ENOENT;  // a link, dangling as the open said, or made since
    else if (!isCheckedFile(now, output.replaced))
        error = EEXIST;
    if (error != 0) {
        closeFolder(output.folder);
        return failure(Shared::OPEN_FOR_WRITE, output.name, error);
    }
    return {};
}

}  // namespace

Failure createOutput(OutputFile& output, const std::string& name, std::initializer_list<const InputFile*> inputs)
{
    output = OutputFile{};
    output.name = name;
    noteFileInUse(name);
    for (const InputFile* input : inputs)
        output.inputs.push_back({input->opened, input->name});
    // A run that committed an output before this one may be interrupted again.
    releaseInterruptions();
    OpenedOutput opened = openOutputName(name);
    if (opened.found == OutputFound::refused) {
        // An input refused by its name alone is still named as the input.
        FileStatus named;
        const ProtectedInput* input = statusOfPath(name, named) ? findInput(output, named) : nullptr;
        if (input != nullptr)
            return sameFileFailure(name, input->name);
        return failure(Shared::OPEN_FOR_WRITE, name, opened.error);
    }
    // Decided on what was opened: a name changed since is no escape.
    if (const ProtectedInput* input = findInput(output, opened.status)) {
        if (opened.file != nullptr)
            std::fclose(opened.file);
        return sameFileFailure(name, input->name);
    }
    output.target = name;
    // What is no disk file is written as it is, never replaced.
    if (opened.found == OutputFound::other) {
        output.file = opened.file;
        // What the tool printed so far stays ahead of what it writes there.
        std::fflush(stdout);
        adoptStream(output);
        return {};
    }
    // A new file, or a disk file replaced: through a temporary, never in place.
    output.replaced = opened.status;
    if (opened.found == OutputFound::diskFile && !followLinks(name, output.target))
        return failure(Shared::OPEN_FOR_WRITE, name, errno);
    Failure failed = holdTargetFolder(output);
    return failed ? failed : startTemporaryInFolder(output);
}

void createMemoryOutput(OutputFile& output, const std::string& name, std::string& bytes)
{
    output = OutputFile{};
    output.name = name;
    output.target = name;
    output.memory = &bytes;
    output.pending.reset(new char[WRITE_BUFFER_SIZE]);  // not filled: only what is written is read
}

void writeText(OutputFile& output, std::string_view text)
{
    if (output.error != 0 || text.empty())
        return;
    output.lineOpen = text.back() != '\n';
    if (text.size() >= DIRECT_WRITE_SIZE) {
        flushPending(output);
        writeBytes(output, text);
        return;
    }
    if (output.pendingSize + text.size() > WRITE_BUFFER_SIZE)
        flushPending(output);
    std::memcpy(output.pending.get() + output.pendingSize, text.data(), text.size());
    output.pendingSize += text.size();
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

Failures finishOutput(OutputFile& output)
{
    flushOutput(output);
    if (output.memory != nullptr)
        return {output.error != 0 ? writeFailure(output) : Failure{}, {}};
    const FileStatus* replaced = output.replaced.exists ? &output.replaced : nullptr;
    errno = 0;
    if (output.error == 0 && !output.temporary.empty()
        && (!fileSync(output) || !widenTemporaryMode(output.file, replaced)))
        noteError(output);
    errno = 0;
    if (!fileClose(output))
        noteError(output);
    output.file = nullptr;
    if (output.error != 0) {
        Failure failed = writeFailure(output);
        return {failed, discardOutput(output)};
    }
    holdInterruptions();
    if (output.temporary.empty())
        return {};
    // The name may have been given to an input meanwhile: the rename would
    // take that input's place. (A link planted there is only replaced.)
    std::string target = targetInFolder(output);
    FileStatus now;
    statusInFolder(output.folder, target, now);
    if (const ProtectedInput* input = findInput(output, now)) {
        releaseInterruptions();
        Failure failed = sameFileFailure(output.name, input->name);
        return {failed, discardOutput(output)};
    }
    if (!fileRename(output, target, replaced)) {
        output.error = errno != 0 ? errno : EIO;
        releaseInterruptions();
        Failure failed = writeFailure(output);
        return {failed, discardOutput(output)};
    }
    output.temporary.clear();
    closeFolder(output.folder);
    return {};
}

Failure discardOutput(OutputFile& output)
{
    output.pendingSize = 0;
    if (output.memory != nullptr)
        output.memory->clear();
    if (output.file != nullptr) {
        std::fclose(output.file);
        output.file = nullptr;
    }
    Failure failed;
    // Named by its folder as given and its name there.
    if (!output.temporary.empty() && !removeTemporary(output.folder, output.temporary))
        failed = failure(Shared::TEMPORARY_LEFT, output.folder.path, output.temporary, errno);
    output.temporary.clear();
    closeFolder(output.folder);
    return failed;
}

Failures endOutput(OutputFile& output, const Failure& failed)
{
    if (!failed)
        return finishOutput(output);
    return {failed, discardOutput(output)};
}

Failure checkNotSameFile(const std::string& outputName, const InputFile& input)
{
    OutputPlace place;
    if (!findOutputPlace(outputName, place) || !isSameFile(place.file, input.opened))
        return {};
    return sameFileFailure(outputName, input.name);
}

Failure checkNotSameTarget(const std::string& outputName, const std::string& otherName)
{
    OutputPlace first;
    OutputPlace second;
    if (!findOutputPlace(outputName, first) || !findOutputPlace(otherName, second))
        return {};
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
        return {};
    return sameFileFailure(outputName, otherName);
}
