// facetblend's texts on standard output.
#pragma once

// The shared table, common/messages.h: quotes would find this file itself.
#include <messages.h>

enum class Message {
    NO_PLACE,
};

inline constexpr MessageText<Message> FACETBLEND_MESSAGES[] = {
    {Message::NO_PLACE, Fill::NAME, "Error: No place found in %s to add smoothing\n"},
};
static_assert(isWellFormed(FACETBLEND_MESSAGES));

template <>
inline constexpr MessageTable<Message> MESSAGES_OF<Message> = FACETBLEND_MESSAGES;

inline constexpr const char* DONE_LINE = "facetblend: smoothing of %s inserted into %s file. Output is %s\n";
