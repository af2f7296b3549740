// apexgauge's texts on standard output.
#pragma once

// The shared table, common/messages.h: quotes would find this file itself.
#include <messages.h>

enum class Message {
    NOT_OFF,
    UNEXPECTED_END,
    TOO_MANY_FACES,
    POLYGON_TOO_LARGE,
    OUTSIDE_RANGE,
    SAME_POSITION,
    NOT_MEASURABLE,
};

inline constexpr MessageText<Message> APEXGAUGE_MESSAGES[] = {
    {Message::NOT_OFF, Fill::NAME, "%s appears not to be an OFF file.\n"},
    {Message::UNEXPECTED_END, Fill::NAME, "Error: Unexpected end of file %s\n"},
    // The limit messages have no line end.
    {Message::TOO_MANY_FACES, Fill::NUMBER, "Error: Maximum Number of Faces is  %d"},
    {Message::POLYGON_TOO_LARGE, Fill::NUMBER, "Error: Maximum Polygon Size in Tessary is %d"},
    // Wider than int, so the most negative count has an end below it too.
    {Message::OUTSIDE_RANGE, Fill::WIDE_NUMBER, "ERROR: Coordinates range from 0 to %lld.\n"},
    {Message::SAME_POSITION, Fill::NUMBERS,
     "Error: Vertices %d and %d are at the same position. The angle is undefined.\n"},
    {Message::NOT_MEASURABLE, Fill::NUMBER,
     "Error: The angle at vertex %d cannot be computed from these coordinates.\n"},
};
static_assert(isWellFormed(APEXGAUGE_MESSAGES));

template <>
inline constexpr MessageTable<Message> MESSAGES_OF<Message> = APEXGAUGE_MESSAGES;

// The lines of a measurement.
inline constexpr const char* COUNTS_LINE = "apexgauge: Vertices: %d  Faces: %d  Edges: %d\n\n";
inline constexpr const char* SEGMENT_LINE = "Segment from %d to %d = %10.18lf\n";
inline constexpr const char* FIRST_ANGLE_LINE = "\nAngle for Vertex %d at %d\\%d/%d = %10.11lf (degrees)\n";
inline constexpr const char* THIRD_ANGLE_LINE = "Angle for Vertex %d at %d\\%d/%d = %10.11lf (degrees)\n\n";
inline constexpr const char* MIDDLE_ANGLE_LINE = "Angle for Vertex %d at %d\\%d/%d = %10.11lf (degrees)\n";
inline constexpr const char* FIT_LINE = "Suggested Polygon Fit is a %6.3lf -gon\n";
