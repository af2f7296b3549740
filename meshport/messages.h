// meshport's texts on standard output.
#pragma once

// The shared table, common/messages.h: quotes would find this file itself.
#include <messages.h>

enum class Message {
    TOO_MANY_COLOURS,
    TOO_MANY_FACE_SETS,
    TOO_MANY_FACES,
    POLYGON_TOO_LARGE,
    VERTEX_INDEX_OUTSIDE,
    NO_VERTICES,
    CANNOT_SCALE,
    OUTPUT_IS_MODEL,
};

// The limit messages have two blanks before the number and no line end.
inline constexpr MessageText<Message> MESHPORT_MESSAGES[] = {
    {Message::TOO_MANY_COLOURS, Fill::NUMBER, "Error: Maximum Number of Colors is  %d"},
    {Message::TOO_MANY_FACE_SETS, Fill::NUMBER, "Error: Maximum Number of Faces Sets is  %d"},
    {Message::TOO_MANY_FACES, Fill::NUMBER, "Error: Maximum Number of Faces is  %d"},
    {Message::POLYGON_TOO_LARGE, Fill::NUMBER, "Error: Maximum Polygon Size is  %d"},
    {Message::VERTEX_INDEX_OUTSIDE, Fill::NUMBERS, "Error: Vertex index %d is outside 0 to %d\n"},
    {Message::NO_VERTICES, Fill::NOTHING, "Error: Number of Vertices is Zero.\n"},
    {Message::CANNOT_SCALE, Fill::NOTHING, "Error: Cannot scale, the average edge length is zero.\n"},
    {Message::OUTPUT_IS_MODEL, Fill::NAME,
     "Error: output file %s is a VRML model. meshport writes only net text and OFF files.\n"},
};
static_assert(isWellFormed(MESHPORT_MESSAGES));

template <>
inline constexpr MessageTable<Message> MESSAGES_OF<Message> = MESHPORT_MESSAGES;

// The closing lines of a conversion.
inline constexpr const char* MULTIPLE_NETS_WARNING =
    "\nmeshport: WARNING: MULTIPLE NETS FOUND. Use -m option to merge them if desired.\n\n";
inline constexpr const char* COUNTS_LINE = "meshport: Vertices: %d  Faces: %d  Edges: %d\n";
inline constexpr const char* NET_TEXT_DONE = "meshport: File %s converted to Tessary format. Output is %s\n";
inline constexpr const char* OFF_DONE = "meshport: File %s converted to OFF (Ombrel) format. Output is %s\n";
