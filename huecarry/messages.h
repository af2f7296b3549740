// huecarry's texts on standard output.
#pragma once

// The shared table, common/messages.h: quotes would find this file itself.
#include <messages.h>

// Names the ways a colour transfer can fail and pairs them with their texts in one table, tied to
// the enum's type; the success line stands apart as a plain format.
enum class Message {
    SOURCE_TABLE_NOT_FOUND,
    DESTINATION_TABLE_NOT_FOUND,
    SOURCE_INDICES_NOT_FOUND,
    DESTINATION_INDICES_NOT_FOUND,
    FACE_LIST_NOT_FOUND,
    FACE_COUNTS_DIFFER,
};

// A NAME row has one %s, a NAMES row two, filled in order.
inline constexpr MessageText<Message> HUECARRY_MESSAGES[] = {
    {Message::SOURCE_TABLE_NOT_FOUND, Fill::NAME, "Color table not found in source file %s\n"},
    {Message::DESTINATION_TABLE_NOT_FOUND, Fill::NAME, "Color table not found in destination file %s\n"},
    {Message::SOURCE_INDICES_NOT_FOUND, Fill::NAME, "ColorIndex not found in source file %s\n"},
    {Message::DESTINATION_INDICES_NOT_FOUND, Fill::NAME, "ColorIndex not found in destination file %s\n"},
    {Message::FACE_LIST_NOT_FOUND, Fill::NAME, "Face list not found in destination file %s\n"},
    // The source, then the destination.
    {Message::FACE_COUNTS_DIFFER, Fill::NAMES,
     "Number of faces in source file %s is not equal to those in destination file %s\n"},
};
static_assert(isWellFormed(HUECARRY_MESSAGES));

// Must be declared before anything uses MESSAGES_OF<Message>.
template <>
inline constexpr MessageTable<Message> MESSAGES_OF<Message> = HUECARRY_MESSAGES;

// main hands this straight to printf with source, destination and output, so it needs exactly
// three %s in that order; the table's static_assert doesn't cover it.
inline constexpr const char* DONE_LINE = "huecarry: File %s color table inserted into %s file. Output is %s\n";
