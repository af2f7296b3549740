// The OFF file as apexgauge reads it: header, counts, vertices and faces.
#pragma once

#include "lines.h"
#include "messages.h"
#include "point.h"

constexpr int MAX_FACES = 16666;
constexpr int MAX_POLYGON_SIDES = 36;

struct OffCounts {
    int vertices = 0;
    int faces = 0;
    int edges = 0;  // only reported
};

// Vertex numbers in command-line order; the angle is wanted at `second`.
struct Triad {
    int first = 0;
    int second = 0;
    int third = 0;
};

// What the angle needs of the file: the positions of the triad's vertices.
// The other vertices are counted but never converted, which is most of the
// cost of reading a large file.
struct TriadVertices {
    Point first;
    Point second;
    Point third;
};

// Each step reads on from where the one before stopped, and returns what
// went wrong.
Failure readHeader(InputFile& input);
Failure readCounts(InputFile& input, OffCounts& counts);
Failure checkLimits(const OffCounts& counts);
Failure readVertices(InputFile& input, int count, const Triad& triad, TriadVertices& positions);
// Faces are only checked for their number of sides.
Failure readFaces(InputFile& input, int count);

// The steps in the order the file holds them, and the check that it stayed
// what was opened: a file cut short would give counts of its own.
Failure readOffFile(InputFile& input, const Triad& triad, OffCounts& counts, TriadVertices& positions);
