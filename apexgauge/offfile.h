// The OFF file as apexgauge reads it: header, counts, vertex and face tables.
#pragma once

#include "lines.h"

#include <cstddef>
#include <vector>

constexpr int MAX_VERTICES = 50000;
constexpr int MAX_FACES = 16666;
constexpr int MAX_POLYGON_SIDES = 36;

struct Vertex {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

struct OffCounts {
    int vertices = 0;
    int faces = 0;
    int edges = 0;  // only reported
};

struct FaceRecord {
    int sides = 0;
    size_t firstVertex = 0;  // where its vertex numbers start in OffTables::faceVertices
};

// Sized to what the file announces and holds, within the limits above.
struct OffTables {
    std::vector<Vertex> vertices;  // the entry of vertex k is the k-th vertex of the file
    std::vector<FaceRecord> faces;
    std::vector<int> faceVertices;  // the vertex numbers of every face, face after face
};

// Each step reads on from where the one before stopped; on failure it has
// printed its message.
bool readHeader(InputFile& input);
bool readCounts(InputFile& input, OffCounts& counts);
bool checkLimits(const OffCounts& counts);
bool readVertices(InputFile& input, int count, OffTables& tables);
bool readFaces(InputFile& input, int count, OffTables& tables);
