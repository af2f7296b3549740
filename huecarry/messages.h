// huecarry's own messages: one printf format for each failure it names.
// The texts of the command line and of opening, reading and writing files
// are common/'s.
#pragma once

enum class Message {
    NONE,
    SOURCE_TABLE_NOT_FOUND,         // the source
    DESTINATION_TABLE_NOT_FOUND,    // the destination
    SOURCE_INDICES_NOT_FOUND,       // the source
    DESTINATION_INDICES_NOT_FOUND,  // the destination
    FACE_LIST_NOT_FOUND,            // the destination
    FACE_COUNTS_DIFFER,             // the source, then the destination
    READ_FAILED,                    // common/'s read message for the input named
};

// Null for the two that print no text of their own.
inline constexpr const char* MESSAGES[] = {
    nullptr,
    "Color table not found in source file %s\n",
    "Color table not found in destination file %s\n",
    "ColorIndex not found in source file %s\n",
    "ColorIndex not found in destination file %s\n",
    "Face list not found in destination file %s\n",
    "Number of faces in source file %s is not equal to those in destination file %s\n",
    nullptr,
};

static_assert(sizeof(MESSAGES) / sizeof(MESSAGES[0]) == static_cast<int>(Message::READ_FAILED) + 1);
