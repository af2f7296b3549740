#include "model.h"

#include "messages.h"
#include "text.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

constexpr int MAX_VERTEX_INDEX = MAX_POINTS - 1;

// Where a pass over the input stands: the line it holds and its number.
struct LineCursor {
    InputFile& input;
    std::string_view line;
    long number = 0;
    bool failed = false;
    // When set, the lines the pass reads are noted here, also those a reader
    // only reads past: every line that holds "IndexedFaceSet" or
    // "IndexedLineSet", and the header comments.
    std::vector<long>* setBoundaries = nullptr;
    std::vector<std::string>* headerComments = nullptr;
};

bool startPass(LineCursor& cursor)
{
    cursor.failed = !rewindInput(cursor.input);
    return !cursor.failed;
}

// What ended a pass that ran out of lines: nothing, or a read error.
Failure endOfLines(const LineCursor& cursor)
{
    return cursor.failed ? readFailure(cursor.input) : Failure{};
}

// False at the end of the file, or on a read error (cursor.failed set).
bool nextLine(LineCursor& cursor)
{
    if (cursor.failed)
        return false;
    LineStatus status = readLine(cursor.input, cursor.line);
    if (status == LineStatus::LINE) {
        ++cursor.number;
        // One search for what both markers begin with: most lines hold neither.
        if (cursor.setBoundaries && hasMarker(cursor.line, "Indexed")
            && (hasMarker(cursor.line, "IndexedFaceSet") || hasMarker(cursor.line, "IndexedLineSet")))
            cursor.setBoundaries->push_back(cursor.number);
        if (cursor.headerComments && cursor.number <= HEADER_SCAN_LINES && cursor.line[0] == '#')
            cursor.headerComments->emplace_back(cursor.line);
        return true;
    }
    cursor.failed = status == LineStatus::FAILED;
    return false;
}

// Passes over the lines that hold none of the markers, then reads the next
// as nextLine does. Only for a cursor that notes no lines.
bool nextMarkedLine(LineCursor& cursor, const MarkerScan& markers)
{
    if (cursor.failed)
        return false;
    if (skipLinesUntil(cursor.input, markers, cursor.number) == LineStatus::FAILED) {
        cursor.failed = true;
        return false;
    }
    return nextLine(cursor);
}

int colourComponent(double x)
{
    return saturateToInt(std::floor(x * 255.0 + 0.5));
}

// Appends the colours of a value line, three components each; one or two
// left over at the end of the line are dropped. Returns how many it added,
// or -1 when the table is full.
int appendColours(ModelTables& model, std::string_view values)
{
    int added = 0;
    bool fits = forEachTriple(values, [&](const std::string_view(&rgb)[3]) {
        if (static_cast<int>(model.colours.size()) >= MAX_COLOURS)
            return false;
        model.colours.push_back(
            {colourComponent(readReal(rgb[0])), colourComponent(readReal(rgb[1])), colourComponent(readReal(rgb[2]))});
        ++added;
        return true;
    });
    return fits ? added : -1;
}

Failure tooManyColours()
{
    return failure(Message::TOO_MANY_COLOURS, MAX_COLOURS);
}

// Stores one face line of the current face set. False, with `failed`
// set, on a limit: a line's Failure is made only then.
bool readFaceLine(ModelTables& model, FaceSet& set, std::string_view line, Failure& failed)
{
    // The numbers are gathered here and join the table only once the line
    // passes: no table growth per number, nothing to take back.
    int slots[MAX_FACE_SLOTS];
    int count = 0;
    bool anyNumber = false;
    int largest = model.largestNumber;
    // The last number is the terminator; it is only known to be one when the
    // line ends. None beyond the slots is kept: such a line is refused, and
    // once it holds a number, nothing further on it changes which message
    // refuses it.
    forEachIntegerToken(cutAtLast(line, ','), [&](int number, bool digits) {
        anyNumber |= digits;
        if (count >= MAX_FACE_SLOTS) {
            count = MAX_FACE_SLOTS + 1;
            return !anyNumber;
        }
        largest = std::max(largest, number);
        slots[count++] = number;
        return true;
    });
    // A line without any number (an empty line in the list) is no face.
    if (!anyNumber)
        return true;
    if (set.faceCount >= MAX_FACES_PER_SET) {
        failed = failure(Message::TOO_MANY_FACES, MAX_FACES_PER_SET);
        return false;
    }
    if (count > MAX_FACE_SLOTS) {
        failed = failure(Message::POLYGON_TOO_LARGE, MAX_FACE_SLOTS - 1);
        return false;
    }
    const int vertices = count - 1;
    int setLargest = set.largestIndex;
    for (int k = 0; k < vertices; ++k) {
        if (slots[k] < 0 || slots[k] > MAX_VERTEX_INDEX) {
            failed = failure(Message::VERTEX_INDEX_OUTSIDE, slots[k], MAX_VERTEX_INDEX);
            return false;
        }
        setLargest = std::max(setLargest, slots[k]);
    }
    const int terminator = slots[vertices];
    if (terminator < -1 || terminator > MAX_VERTEX_INDEX) {
        failed = failure(Message::VERTEX_INDEX_OUTSIDE, terminator, MAX_VERTEX_INDEX);
        return false;
    }
    model.largestNumber = largest;
    set.largestIndex = setLargest;
    FaceRecord face;
    face.firstIndex = appendIndices(model.indices, slots, vertices);
    face.vertexCount = static_cast<uint8_t>(vertices);
    appendFace(model.faces, face);
    ++set.faceCount;
    return true;
}

// Reads the face set whose "IndexedFaceSet" line was just read, up to the
// line after its face list. At the end of the file `cursor` has no current
// line (`ended`).
Failure readFaceSet(ModelTables& model, LineCursor& cursor, bool& ended)
{
    long setLine = cursor.number;
    do {
        if (!nextLine(cursor)) {
            ended = true;
            return endOfLines(cursor);
        }
    } while (!hasMarker(cursor.line, "coordIndex"));
    if (static_cast<int>(model.faceSets.size()) >= MAX_FACE_SETS)
        return failure(Message::TOO_MANY_FACE_SETS, MAX_FACE_SETS);
    model.faceSets.push_back({faceCount(model.faces), 0, 0, setLine, -1});
    FaceSet& set = model.faceSets.back();
    Failure failed;
    for (;;) {
        if (!nextLine(cursor)) {
            model.faceTotal += set.faceCount;
            ended = true;
            return endOfLines(cursor);
        }
        if (hasMarker(cursor.line, "]"))
            break;
        if (!readFaceLine(model, set, cursor.line, failed))
            return failed;
    }
    model.faceTotal += set.faceCount;
    ended = !nextLine(cursor);
    return endOfLines(cursor);
}

void setColourIndices(ModelTables& model, const FaceSet& set, std::string_view values)
{
    int k = 0;
    forEachIntegerToken(values, [&](int number, bool) {
        if (k >= set.faceCount)
            return false;
        faceAt(model.faces, set.firstFace + static_cast<size_t>(k++)).colourIndex = number;
        return true;
    });
}

// A material colour: appended to the table, and the current face set takes
// the table's last colour.
Failure readMaterialColour(ModelTables& model, std::string_view line)
{
    std::string_view values = cutAtFirst(line, '#');
    std::string_view keyword;
    nextToken(values, REAL_SEPARATORS, keyword);
    int added = appendColours(model, values);
    if (added < 0)
        return tooManyColours();
    if (added == 1) {
        const Colour& c = model.colours.back();
        if (static_cast<long long>(c.red) + c.green + c.blue == 0)
            model.colours.pop_back();
    }
    if (model.faceSets.empty())
        return {};
    const FaceSet& set = model.faceSets.back();
    int last = static_cast<int>(model.colours.size()) - 1;
    for (int k = 0; k < set.faceCount; ++k)
        faceAt(model.faces, set.firstFace + static_cast<size_t>(k)).colourIndex = last;
    return {};
}

// The text is read back by the standard conversion itself: an infinite
// diagonal stays infinite and a NaN stays NaN (the input reading, which takes
// "inf" for 0, would make them equal to a diagonal of 0).
double roundToEightDecimals(double value)
{
    std::string text;
    appendFormatted(text, "%10.8lf", value);
    return std::strtod(text.c_str(), nullptr);
}

}  // namespace

Failure readColourTable(ModelTables& model, InputFile& input)
{
    LineCursor cursor{input, {}, 0, false};
    if (!startPass(cursor))
        return endOfLines(cursor);
    do {
        if (!nextLine(cursor))
            return endOfLines(cursor);
    } while (!hasMarker(cursor.line, "color ["));
    while (nextLine(cursor) && !hasMarker(cursor.line, "]")) {
        if (appendColours(model, cutAtFirst(cursor.line, '#')) < 0)
            return tooManyColours();
    }
    return endOfLines(cursor);
}

Failure readFaceSets(ModelTables& model, InputFile& input)
{
    // This pass reads every line of the file, so it notes the boundaries of
    // the point-list regions and keeps the header comments.
    LineCursor cursor{input, {}, 0, false, &model.setBoundaries, &model.headerComments};
    if (!startPass(cursor))
        return endOfLines(cursor);
    model.inputName = input.name;
    bool frameNext = false;
    bool inLineSet = false;
    bool ended = !nextLine(cursor);
    while (!ended) {
        bool examine = true;
        if (hasMarker(cursor.line, "DEF FRAME"))
            frameNext = true;
        if (hasMarker(cursor.line, "IndexedLineSet"))
            inLineSet = true;
        if (hasMarker(cursor.line, "IndexedFaceSet")) {
            inLineSet = false;
            if (frameNext) {
                frameNext = false;
            } else {
                size_t setsBefore = model.faceSets.size();
                if (Failure failed = readFaceSet(model, cursor, ended))
                    return failed;
                if (ended)
                    break;
                if (model.faceSets.size() > setsBefore && hasMarker(cursor.line, "colorIndex")) {
                    if (!nextLine(cursor))
                        break;
                    setColourIndices(model, model.faceSets.back(), cursor.line);
                    examine = false;
                }
            }
        }
        if (examine && !inLineSet && hasMarker(cursor.line, "diffuseColor")) {
            if (Failure failed = readMaterialColour(model, cursor.line))
                return failed;
        }
        ended = !nextLine(cursor);
    }
    if (cursor.failed)
        return endOfLines(cursor);
    if (model.largestNumber == 0)
        return failure(Message::NO_VERTICES);
    return {};
}

Failure readPoints(ModelTables& model, InputFile& input)
{
    LineCursor cursor{input, {}, 0, false};
    if (!startPass(cursor))
        return endOfLines(cursor);
    bool lineSetNext = false;
    // Only these lines change anything here: the rest is passed over unread.
    const MarkerScan markers = makeMarkerScan({"IndexedLineSet", "Coordinate"});
    while (nextMarkedLine(cursor, markers)) {
        if (hasMarker(cursor.line, "IndexedLineSet"))
            lineSetNext = true;
        if (!hasMarker(cursor.line, "Coordinate"))
            continue;
        if (lineSetNext) {
            lineSetNext = false;
            continue;
        }
        model.pointLists.push_back({cursor.number, static_cast<int>(model.points.size())});
        if (!nextLine(cursor))
            break;
        while (nextLine(cursor) && !hasMarker(cursor.line, "]")) {
            bool fits = forEachTriple(cursor.line, [&](const std::string_view(&xyz)[3]) {
                if (static_cast<int>(model.points.size()) >= MAX_POINTS)
                    return false;
                model.points.push_back({readReal(xyz[0]), readReal(xyz[1]), readReal(xyz[2])});
                return true;
            });
            if (!fits)
                return tooManyPoints();
        }
    }
    return endOfLines(cursor);
}

namespace {

// The last block of `blocks`, with room for `count` more entries in blocks
// of `blockSize`: the first grows as the input shows it must; a model that
// fills it takes the next ones whole.
template <typename Entry>
std::vector<Entry>& blockWithRoom(std::vector<std::vector<Entry>>& blocks, size_t count, size_t blockSize)
{
    if (blocks.empty() || blocks.back().size() + count > blockSize) {
        bool first = blocks.empty();
        blocks.emplace_back();
        if (!first)
            blocks.back().reserve(blockSize);
    }
    return blocks.back();
}

}  // namespace

void appendFace(FaceTable& table, const FaceRecord& face)
{
    blockWithRoom(table.blocks, 1, FACE_BLOCK).push_back(face);
}

uint32_t appendIndices(IndexTable& table, const int* indices, int count)
{
    const size_t size = static_cast<size_t>(count);
    // A block is never quite full, so that a position always names a place
    // in one, also that of a face without vertices.
    std::vector<VertexIndex>& block = blockWithRoom(table.blocks, size + 1, INDEX_BLOCK);
    // Below 2^32: the faces' indices number at most MAX_FACE_SETS *
    // MAX_FACES_PER_SET * (MAX_FACE_SLOTS - 1), and a block leaves fewer
    // than MAX_FACE_SLOTS places unused.
    auto at = static_cast<uint32_t>((table.blocks.size() - 1) * INDEX_BLOCK + block.size());
    block.insert(block.end(), indices, indices + size);  // each narrowed: checked against MAX_POINTS
    return at;
}

void assignPointOffsets(ModelTables& model)
{
    // A later face set indexes its own point list: the first one after its
    // "IndexedFaceSet" line and before the next face set or line set.
    for (size_t s = 1; s < model.faceSets.size(); ++s) {
        FaceSet& set = model.faceSets[s];
        auto boundary = std::upper_bound(model.setBoundaries.begin(), model.setBoundaries.end(), set.line);
        long until = boundary == model.setBoundaries.end() ? -1 : *boundary;
        auto list = std::upper_bound(model.pointLists.begin(), model.pointLists.end(), set.line,
                                     [](long line, const PointList& p) { return line < p.line; });
        if (list != model.pointLists.end() && (until < 0 || list->line < until))
            set.pointOffset = list->pointsBefore;
    }
}

namespace {

// The largest number a face line names, or a face's vertex with its set's offset.
long long largestPointIndex(const ModelTables& model)
{
    long long largest = model.largestNumber;
    for (const FaceSet& set : model.faceSets)
        if (set.largestIndex >= 0)
            largest = std::max(largest, static_cast<long long>(set.largestIndex) + set.pointOffset);
    return largest;
}

}  // namespace

ModelCounts countModel(const ModelTables& model)
{
    ModelCounts counts;
    counts.vertices =
        static_cast<int>(std::max(largestPointIndex(model) + 1, static_cast<long long>(model.points.size())));
    counts.faces = model.faceTotal;
    return counts;
}

int countEdges(const ModelTables& model)
{
    const long long largest = largestPointIndex(model);
    // Distinct edges, as unordered pairs of offset indices.
    auto forEachEdge = [&model](auto&& visit) {
        for (const FaceSet& set : model.faceSets) {
            for (int f = 0; f < set.faceCount; ++f) {
                const FaceRecord& face = faceAt(model.faces, set.firstFace + static_cast<size_t>(f));
                const VertexIndex* v = indicesAt(model.indices, face.firstIndex);
                // Each vertex with the next, the last with the first; no
                // division per edge.
                for (int k = 0, next = 1; k < face.vertexCount; ++k, ++next) {
                    if (next == face.vertexCount)
                        next = 0;
                    int a = v[k] + set.pointOffset;
                    int b = v[next] + set.pointOffset;
                    if (a != b)
                        visit(std::min(a, b), std::max(a, b));
                }
            }
        }
    };
    // Most edges join vertices numbered close together, as a modeller lists
    // them face by face: a pair whose larger end lies at most NEAR past the
    // smaller sets the bit of that distance among the smaller end's
    // NEAR_WORDS words, and the bits are counted. The other pairs are
    // bucketed by their smaller end, and in each bucket every other end
    // counts once.
    constexpr int NEAR_WORDS = 2;
    constexpr int NEAR = 64 * NEAR_WORDS;
    const size_t buckets = static_cast<size_t>(largest) + 2;
    std::vector<uint64_t> nearEnds(buckets * NEAR_WORDS, 0);
    std::vector<size_t> starts(buckets + 1, 0);
    forEachEdge([&nearEnds, &starts](int a, int b) {
        const int distance = b - a - 1;  // from 0, the next vertex
        if (distance < NEAR) {
            uint64_t& word = nearEnds[static_cast<size_t>(a) * NEAR_WORDS + static_cast<size_t>(distance / 64)];
            word |= uint64_t{1} << (distance % 64);
        } else {
            ++starts[static_cast<size_t>(a) + 1];
        }
    });
    long long edges = 0;
    for (uint64_t ends : nearEnds)
        edges += std::popcount(ends);
    for (size_t k = 1; k < starts.size(); ++k)
        starts[k] += starts[k - 1];
    if (starts.back() == 0)
        return static_cast<int>(edges);
    // The far ends, in two bytes each where every end fits.
    auto countFar = [&](auto end) {
        using End = decltype(end);
        std::vector<End> others(starts.back());
        std::vector<size_t> fill(starts.begin(), starts.end() - 1);
        forEachEdge([&others, &fill](int a, int b) {
            if (b - a - 1 >= NEAR)
                others[fill[static_cast<size_t>(a)]++] = static_cast<End>(b);
        });
        // Within a bucket, an end already met is marked with the bucket's number.
        std::vector<long long> seenIn(buckets, -1);
        long long distinct = 0;
        for (size_t a = 0; a < buckets; ++a) {
            for (size_t k = starts[a]; k < starts[a + 1]; ++k) {
                long long& seen = seenIn[static_cast<size_t>(others[k])];
                if (seen != static_cast<long long>(a)) {
                    seen = static_cast<long long>(a);
                    ++distinct;
                }
            }
        }
        return distinct;
    };
    edges += largest <= UINT16_MAX ? countFar(uint16_t{}) : countFar(int{});
    return static_cast<int>(edges);
}

void markRhombi(ModelTables& model)
{
    for (const FaceSet& set : model.faceSets) {
        for (int f = 0; f < set.faceCount; ++f) {
            FaceRecord& face = faceAt(model.faces, set.firstFace + static_cast<size_t>(f));
            if (face.vertexCount != 4)
                continue;
            const VertexIndex* v = indicesAt(model.indices, face.firstIndex);
            double first = distance(pointAt(model, set, v[0]), pointAt(model, set, v[2]));
            double second = distance(pointAt(model, set, v[1]), pointAt(model, set, v[3]));
            face.rhombus = roundToEightDecimals(first) != roundToEightDecimals(second);
        }
    }
}

Failure computeScaleFactor(const ModelTables& model, double& scaleFactor)
{
    double sum = 0.0;
    long long pairs = 0;
    for (const FaceSet& set : model.faceSets) {
        for (int f = 0; f < set.faceCount; ++f) {
            const FaceRecord& face = faceAt(model.faces, set.firstFace + static_cast<size_t>(f));
            if (face.vertexCount < 2)
                continue;
            const VertexIndex* v = indicesAt(model.indices, face.firstIndex);
            // The open chain only: the pair that closes the face is left out.
            for (int k = 0; k + 1 < face.vertexCount; ++k)
                sum += distance(pointAt(model, set, v[k]), pointAt(model, set, v[k + 1]));
            pairs += face.vertexCount - 1;
        }
    }
    double average = pairs > 0 ? sum / static_cast<double>(pairs) : 0.0;
    double factor = 1.0 / average;
    if (pairs == 0 || average == 0.0 || !std::isfinite(average) || !std::isfinite(factor))
        return failure(Message::CANNOT_SCALE);
    scaleFactor = factor;
    return {};
}

Failure readModel(ModelTables& model, InputFile& input)
{
    Failure failed = readColourTable(model, input);
    if (!failed)
        failed = readFaceSets(model, input);
    if (!failed)
        failed = readPoints(model, input);
    if (!failed && !confirmUnchanged(input))
        failed = readFailure(input);
    return failed;
}
