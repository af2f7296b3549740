// skinwrap's texts on standard output.
#pragma once

// The shared table, common/messages.h: quotes would find this file itself.
#include <messages.h>

enum class Message {
    NO_PLACE,
    NO_FACES_FILE,
    NO_CYLINDERS_FILE,
    NO_VERTICES_FILE,
};

inline constexpr MessageText<Message> SKINWRAP_MESSAGES[] = {
    {Message::NO_PLACE, Fill::NAME, "Error: No place found in %s to add texture statements\n"},
    // Warnings: the output stands.
    {Message::NO_FACES_FILE, Fill::NAME, "WARNING: File for faces - %s does not exist.\n"},
    {Message::NO_CYLINDERS_FILE, Fill::NAME, "WARNING: File for cylinders - %s does not exist.\n"},
    {Message::NO_VERTICES_FILE, Fill::NAME, "WARNING: File for vertices - %s does not exist.\n"},
};
static_assert(isWellFormed(SKINWRAP_MESSAGES));

template <>
inline constexpr MessageTable<Message> MESSAGES_OF<Message> = SKINWRAP_MESSAGES;

inline constexpr const char* DONE_LINE = "skinwrap: added texture statements to %s file. Output is %s\n";
