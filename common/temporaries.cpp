// The rules of platform.h that are no system calls, for both halves.
#include "temporaries.h"

#include "messages.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

// The name for the out-of-memory message, where its handler can reach it,
// and whether an input has been read (its name then stays).
std::atomic<char*> inputInUse{nullptr};
std::atomic<bool> readingBegun{false};

void noteName(const std::string& name)
{
    // A copy of its own: the file's record may be gone when memory runs out.
    const char* held = inputInUse.load();
    if (held != nullptr && name == held)
        return;
    char* copy = copyName<char>(name);
    if (copy == nullptr)
        return;
    std::free(inputInUse.exchange(copy));
}

}  // namespace

std::FILE* createTemporaryFile(const FolderHandle& folder, const FileStatus* replaced, std::string& name)
{
    // One case: where names are compared case-blind, "A" and "a" are one.
    static constexpr std::string_view LETTERS = "abcdefghijklmnopqrstuvwxyz0123456789";
    constexpr int ATTEMPTS = 100;
    std::random_device device;
    std::uniform_int_distribution<size_t> pick(0, LETTERS.size() - 1);
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        // A dot, "poly" and six random characters: short, the same length
        // whatever the output's name, and hidden where a dot hides a name.
        name = ".poly";
        for (int k = 0; k < 6; ++k)
            name += LETTERS[pick(device)];
        std::FILE* file = createNamedTemporary(folder, name, replaced);
        if (file != nullptr || errno != EEXIST)
            return file;
    }
    errno = EEXIST;
    return nullptr;
}

void noteInputInUse(const std::string& name)
{
    readingBegun.store(true);
    noteName(name);
}

void noteFileInUse(const std::string& name)
{
    if (!readingBegun.load())
        noteName(name);
}

void reportOutOfMemory()
{
    const char* name = inputInUse.load();
    // Out of memory: printed from the table directly, with nothing allocated.
    std::printf(textOf(Shared::OUT_OF_MEMORY).format, name != nullptr ? name : "");
    std::fflush(stdout);
}
