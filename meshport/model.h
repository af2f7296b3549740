// The converter's model: what the three reading passes leave, the counts and
// the two analyses that run on it before anything is written.
#pragma once

#include "lines.h"
#include "messages.h"
#include "point.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int MAX_COLOURS = 16666;
constexpr int MAX_FACE_SETS = 100;
constexpr int MAX_FACES_PER_SET = 16666;
constexpr int MAX_FACE_SLOTS = 79;  // vertex indices and the terminator
constexpr int HEADER_SCAN_LINES = 14;

struct Colour {
    int red = 0;
    int green = 0;
    int blue = 0;
};

// Twelve bytes: a model holds up to MAX_FACE_SETS * MAX_FACES_PER_SET of
// them, and their table is walked by every pass after the reading.
struct FaceRecord {
    uint32_t firstIndex = 0;  // where its vertex indices start in ModelTables::indices (indicesAt)
    int colourIndex = 0;
    uint8_t vertexCount = 0;  // at most MAX_FACE_SLOTS - 1
    bool rhombus = false;
};

struct FaceSet {
    size_t firstFace = 0;  // where its faces start in ModelTables::faces
    int faceCount = 0;
    int pointOffset = 0;    // added to its indices wherever they name a point
    long line = 0;          // line number of its "IndexedFaceSet" line
    int largestIndex = -1;  // largest vertex index of its faces, before the offset; -1 for none
};

// A point list that belongs to no line set, as the point pass met it.
struct PointList {
    long line = 0;  // line number of its "Coordinate" line
    int pointsBefore = 0;
};

// The faces of every set, set after set, in blocks of FACE_BLOCK: the
// table grows a block at a time, and never copies what it holds into a
// larger one.
constexpr size_t FACE_BLOCK = size_t{1} << 16;

struct FaceTable {
    std::vector<std::vector<FaceRecord>> blocks;
};

void appendFace(FaceTable& table, const FaceRecord& face);

inline size_t faceCount(const FaceTable& table)
{
    return table.blocks.empty() ? 0 : (table.blocks.size() - 1) * FACE_BLOCK + table.blocks.back().size();
}

inline FaceRecord& faceAt(FaceTable& table, size_t at)
{
    return table.blocks[at / FACE_BLOCK][at % FACE_BLOCK];
}

inline const FaceRecord& faceAt(const FaceTable& table, size_t at)
{
    return table.blocks[at / FACE_BLOCK][at % FACE_BLOCK];
}

// A stored vertex index, before its set's offset: one that passed the
// check against MAX_POINTS, so two bytes hold it, and the table of a
// large model takes half the memory (and half the time to fill).
using VertexIndex = uint16_t;
static_assert(MAX_POINTS - 1 <= UINT16_MAX);

// The vertex indices of every face, face after face, in blocks of
// INDEX_BLOCK that a face never straddles: the table grows a block at a
// time, and never copies what it holds into a larger one.
constexpr size_t INDEX_BLOCK = size_t{1} << 19;

struct IndexTable {
    std::vector<std::vector<VertexIndex>> blocks;
};

// Appends a face's indices, each between 0 and MAX_POINTS - 1; returns
// where they start, for indicesAt.
uint32_t appendIndices(IndexTable& table, const int* indices, int count);

inline const VertexIndex* indicesAt(const IndexTable& table, uint32_t first)
{
    return table.blocks[first / INDEX_BLOCK].data() + first % INDEX_BLOCK;
}

// Tables grow with the input, up to the limits above. With the header
// comments and the name the input was given, they hold all the writers need.
struct ModelTables {
    std::string inputName;                    // as typed on the command line
    std::vector<std::string> headerComments;  // the lines among the first HEADER_SCAN_LINES that begin with "#"
    std::vector<Colour> colours;
    std::vector<FaceSet> faceSets;
    FaceTable faces;
    IndexTable indices;  // vertex indices of every face, face after face, as read
    std::vector<Point> points;
    int faceTotal = 0;      // F
    int largestNumber = 0;  // largest number on any face line, terminators included
    std::vector<PointList> pointLists;
    std::vector<long> setBoundaries;  // line numbers of all lines holding "IndexedFaceSet" or "IndexedLineSet"
};

struct ModelCounts {
    int vertices = 0;
    int faces = 0;
    int edges = 0;
};

// Each pass rewinds the input first, and returns what went wrong.
Failure readColourTable(ModelTables& model, InputFile& input);
// Reads every line, so it also keeps the input's name and header comments.
Failure readFaceSets(ModelTables& model, InputFile& input);
Failure readPoints(ModelTables& model, InputFile& input);
// The three in their order, and the check that the input stayed what was opened.
Failure readModel(ModelTables& model, InputFile& input);

// Gives every later face set with a point list of its own the offset of that list.
void assignPointOffsets(ModelTables& model);

// The vertices and faces; the edges are countEdges', which takes longer.
ModelCounts countModel(const ModelTables& model);
// The distinct edges, as unordered pairs of vertices with their sets' offsets.
int countEdges(const ModelTables& model);

void markRhombi(ModelTables& model);

// Fails when the average edge length gives no usable factor.
Failure computeScaleFactor(const ModelTables& model, double& scaleFactor);

// The point a face's index names, with its face set's offset; points the
// lists never filled are at the origin.
inline Point pointAt(const ModelTables& model, const FaceSet& set, int index)
{
    long long at = static_cast<long long>(index) + set.pointOffset;
    if (at < 0 || at >= static_cast<long long>(model.points.size()))
        return Point{};
    return model.points[static_cast<size_t>(at)];
}

inline Point pointOrOrigin(const ModelTables& model, int index)
{
    if (index < 0 || index >= static_cast<int>(model.points.size()))
        return Point{};
    return model.points[static_cast<size_t>(index)];
}
