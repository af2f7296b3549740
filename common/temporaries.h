// What both halves of platform.h share about the run's temporary files and
// the handlers that end a run early: the rules, written once here. Each half
// keeps the storage, its locking and the system calls.
#pragma once

#include "platform.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>

// The run's temporary files, for the handlers that remove them (an
// interruption, memory running out): the one state a run keeps outside its
// own routine, since a handler can reach nothing else. A slot holds the
// folder's handle and a heap copy of the name in the system's own
// characters, as the half's removal takes them; the copy is made before the
// file exists and freed only after it is gone. The half keeps its handlers
// off while a slot changes.
template <typename Char>
struct RegisteredTemporary {
    std::atomic<long long> folder{-1};
    std::atomic<Char*> name{nullptr};
};

inline constexpr size_t MAX_TEMPORARIES = 8;

template <typename Char>
using TemporaryRegistry = std::array<RegisteredTemporary<Char>, MAX_TEMPORARIES>;

// A copy on the heap that a handler can still read; null when memory is out.
template <typename Char>
Char* copyName(std::basic_string_view<Char> name)
{
    auto* copy = static_cast<Char*>(std::malloc((name.size() + 1) * sizeof(Char)));
    if (copy == nullptr)
        return nullptr;
    std::copy(name.begin(), name.end(), copy);
    copy[name.size()] = Char();
    return copy;
}

// Takes the first free slot for `name` (a copyName); false when none is free.
template <typename Char>
bool registerTemporary(TemporaryRegistry<Char>& registry, long long folder, Char* name)
{
    for (auto& slot : registry) {
        if (slot.name.load() == nullptr) {
            slot.folder.store(folder);
            slot.name.store(name);
            return true;
        }
    }
    return false;
}

// Empties the slot of `name` in `folder` and frees its copy; false when no
// slot holds it.
template <typename Char>
bool forgetTemporary(TemporaryRegistry<Char>& registry, long long folder,
                     std::type_identity_t<std::basic_string_view<Char>> name)
{
    for (auto& slot : registry) {
        Char* held = slot.name.load();
        if (held != nullptr && slot.folder.load() == folder && name == held) {
            slot.name.store(nullptr);
            std::free(held);
            return true;
        }
    }
    return false;
}

// For a handler, which removes the files: empties one slot and returns its
// name and folder, or null when all are empty. Nothing is freed.
template <typename Char>
Char* takeRegistered(TemporaryRegistry<Char>& registry, long long& folder)
{
    for (auto& slot : registry) {
        Char* name = slot.name.exchange(nullptr);
        if (name != nullptr) {
            folder = slot.folder.load();
            return name;
        }
    }
    return nullptr;
}

// Made by each half: creates the new empty file `name` in `folder`, never
// one that exists (null, errno EEXIST), and registers it in the same step
// for the handlers; the rest as createTemporaryFile. Null with errno set on
// failure.
std::FILE* createNamedTemporary(const FolderHandle& folder, const std::string& name, const FileStatus* replaced);

// "Cannot read file %s. Not enough memory.\n" with the name noteInputInUse
// was given last, flushed: the out-of-memory handler's message. The one text
// common/ prints itself: the handler ends the run from inside a failed
// allocation, where there is no caller to return a Failure to.
void reportOutOfMemory();
