#include "writers.h"

#include "output.h"
#include "text.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The header comments, with their first character replaced by `lead`.
void writeHeaderComments(OutputFile& output, const ModelTables& model, char lead)
{
    std::string line;
    for (const std::string& comment : model.headerComments) {
        line = comment;
        line[0] = lead;
        writeText(output, line);
    }
}

constexpr int COORDINATE_WIDTH = 10;  // "%10.15lf" and "%10.18lf": pads only "inf" and "nan"
constexpr int NET_DECIMALS = 15;
constexpr int OFF_DECIMALS = 18;

// A line in the making, in an output's room for it (lineRoom) or in a
// buffer of LINE_ROOM bytes. The longest is a face line of 78 indices, a
// count, a colour and the marks around them, or a point line of three
// coordinates.
static_assert(LINE_ROOM >= std::max(size_t{MAX_FACE_SLOTS + 5} * 12, 3 * (FIXED_TEXT_SIZE + 1) + 4));

struct LineText {
    char* text;
    char* end;
};

LineText lineAt(char* room)
{
    return {room, room};
}

// A line made apart from any output.
struct LineBuffer {
    char bytes[LINE_ROOM];
};

// `lead`, then x, y and z of the point scaled, each followed by its character
// of `after`. Coordinates are the bulk of the numbers written: formatFixed,
// not printf.
std::string_view formatPointLine(LineText& line, std::string_view lead, const Point& p, double scaleFactor,
                                 int decimals, const char (&after)[4])
{
    line.end = std::copy(lead.begin(), lead.end(), line.text);
    const double coordinates[3] = {p.x * scaleFactor, p.y * scaleFactor, p.z * scaleFactor};
    for (int k = 0; k < 3; ++k) {
        line.end = formatFixed(line.end, coordinates[k], COORDINATE_WIDTH, decimals);
        *line.end++ = after[k];
    }
    return std::string_view(line.text, static_cast<size_t>(line.end - line.text));
}

// The net text's coordinate lines, formatted once for every net that repeats them.
std::string formatNetPoints(const ModelTables& model, int vertexCount, double scaleFactor)
{
    std::string text;
    LineBuffer buffer;
    LineText line = lineAt(buffer.bytes);
    for (int k = 0; k < vertexCount; ++k) {
        text += formatPointLine(line, "\t\t", pointOrOrigin(model, k), scaleFactor, NET_DECIMALS, ",,,");
        text += '\n';
    }
    return text;
}

// The decimal texts of the numbers from 0 to below the vertex count (and
// 256, for the colours), made once per file: face lines hold millions of
// vertex indices, each a copy of its text here.
struct NumberTexts {
    struct Text {
        char digits[7];
        unsigned char length;
    };
    std::vector<Text> texts;
};

constexpr int MAX_TABLED_NUMBER = 999999;  // six digits

NumberTexts makeNumberTexts(const ModelCounts& counts)
{
    NumberTexts numbers;
    numbers.texts.resize(static_cast<size_t>(std::min(std::max(counts.vertices, 256), MAX_TABLED_NUMBER + 1)));
    for (size_t value = 0; value < numbers.texts.size(); ++value) {
        NumberTexts::Text& text = numbers.texts[value];
        char* end = std::to_chars(text.digits, text.digits + sizeof text.digits, value).ptr;
        text.length = static_cast<unsigned char>(end - text.digits);
    }
    return numbers;
}

// Writes the text of `value` at `end` and returns where it ends. A text of
// the table is moved whole, length byte and all, in one eight-byte copy: a
// line's buffer has room for a whole Text beyond any number it holds.
char* copyNumber(char* end, char* limit, const NumberTexts& numbers, int value)
{
    static_assert(sizeof(NumberTexts::Text) == 8);
    if (value >= 0 && static_cast<size_t>(value) < numbers.texts.size()) {
        const NumberTexts::Text& text = numbers.texts[static_cast<size_t>(value)];
        std::memcpy(end, &text, sizeof text);
        return end + text.length;
    }
    return std::to_chars(end, limit, value).ptr;
}

void appendNumber(LineText& line, const NumberTexts& numbers, int value, char after)
{
    line.end = copyNumber(line.end, line.text + LINE_ROOM, numbers, value);
    *line.end++ = after;
}

// The vertex indices of a face with its set's offset, each followed by
// `after`: the bulk of both files' bytes, so the line's end is kept in a
// register meanwhile rather than stored back after every number.
void appendFaceIndices(LineText& line, const NumberTexts& numbers, const VertexIndex* indices, int count, int offset,
                       char after)
{
    char* end = line.end;
    char* limit = line.text + LINE_ROOM;
    for (int k = 0; k < count; ++k) {
        end = copyNumber(end, limit, numbers, indices[k] + offset);
        *end++ = after;
    }
    line.end = end;
}

void appendText(LineText& line, std::string_view text)
{
    line.end = std::copy(text.begin(), text.end(), line.end);
}

// The end of a face's line in the OFF file for each colour of the table,
// and last for red, the colour of a face outside it: made once, and moved
// whole into every face's line, which has room for it beyond any line end.
struct ColourText {
    char bytes[47];  // two blanks, three numbers of at most 11 characters and their separators
    unsigned char length;
};

// A face's count and vertex indices, then its colour moved whole.
static_assert(LINE_ROOM >= size_t{MAX_FACE_SLOTS} * 12 + sizeof(ColourText::bytes));

std::vector<ColourText> makeColourTexts(const ModelTables& model, const NumberTexts& numbers)
{
    std::vector<ColourText> texts;
    texts.reserve(model.colours.size() + 1);
    LineBuffer buffer;
    LineText line = lineAt(buffer.bytes);
    auto add = [&](const Colour& c) {
        line.end = line.text;
        appendText(line, "  ");
        appendNumber(line, numbers, c.red, ' ');
        appendNumber(line, numbers, c.green, ' ');
        appendNumber(line, numbers, c.blue, '\n');
        ColourText& text = texts.emplace_back();
        text.length = static_cast<unsigned char>(line.end - line.text);
        std::memcpy(text.bytes, line.text, text.length);
    };
    for (const Colour& c : model.colours)
        add(c);
    add(Colour{255, 0, 0});
    return texts;
}

}  // namespace

void writeNetText(OutputFile& output, const ModelTables& model, const ModelCounts& counts,
                  const ConverterOptions& options, double scaleFactor)
{
    writeHeaderComments(output, model, '\'');
    writeFormatted(output, "'\n' File %s converted to Tessary format by meshport %s\n'\n",
                   withoutLineEnds(model.inputName).c_str(), VERSION_TEXT);
    const std::string points =
        options.writeCoordinates ? formatNetPoints(model, counts.vertices, scaleFactor) : std::string();
    const size_t last = model.faceSets.size() - 1;
    const NumberTexts numbers = makeNumberTexts(counts);
    for (size_t p = 0; p < model.faceSets.size(); ++p) {
        const FaceSet& set = model.faceSets[p];
        if (!options.merge || p == 0)
            writeText(output, "\t\t{\n");
        for (int f = 0; f < set.faceCount; ++f) {
            const FaceRecord& face = faceAt(model.faces, set.firstFace + static_cast<size_t>(f));
            LineText faceLine = lineAt(lineRoom(output));
            appendText(faceLine, options.rhombusDetect && face.rhombus ? "\t\tD" : "\t\t");
            appendFaceIndices(faceLine, numbers, indicesAt(model.indices, face.firstIndex), face.vertexCount,
                              set.pointOffset, ',');
            appendText(faceLine, "-1,\n");
            endLineAt(output, faceLine.end);
        }
        bool closesNet = !options.merge || p == last;
        if (options.writeCoordinates && closesNet) {
            writeText(output, "\t\t(\n");
            writeText(output, points);
            writeText(output, "\t\t)");
        }
        if (closesNet)
            writeText(output, "\n\t\t}");
        if (!options.merge && p < last)
            writeText(output, "\n");
    }
}

void writeOffFile(OutputFile& output, const ModelTables& model, const ModelCounts& counts, double scaleFactor)
{
    writeText(output, "OFF\n");
    writeHeaderComments(output, model, '#');
    writeFormatted(output, "#\n# File %s converted to OFF format by meshport %s\n#\n",
                   withoutLineEnds(model.inputName).c_str(), VERSION_TEXT);
    writeText(output, "# Vertices Faces Edges\n");
    writeFormatted(output, "%d %d %d\n", counts.vertices, counts.faces, counts.edges);
    writeText(output, "#\n# Vertices\n");
    LineBuffer buffer;
    LineText pointLine = lineAt(buffer.bytes);
    for (int k = 0; k < counts.vertices; ++k)
        writeText(output, formatPointLine(pointLine, "", pointOrOrigin(model, k), scaleFactor, OFF_DECIMALS, "  \n"));
    writeText(output, "# Sides and colors\n");
    const NumberTexts numbers = makeNumberTexts(counts);
    const std::vector<ColourText> colourTexts = makeColourTexts(model, numbers);
    for (const FaceSet& set : model.faceSets) {
        for (int f = 0; f < set.faceCount; ++f) {
            const FaceRecord& face = faceAt(model.faces, set.firstFace + static_cast<size_t>(f));
            LineText faceLine = lineAt(lineRoom(output));
            appendNumber(faceLine, numbers, face.vertexCount, ' ');
            appendFaceIndices(faceLine, numbers, indicesAt(model.indices, face.firstIndex), face.vertexCount,
                              set.pointOffset, ' ');
            // Outside the table (-1 included) nothing is looked up: such a face is red.
            bool known = face.colourIndex >= 0 && face.colourIndex < static_cast<int>(model.colours.size());
            const ColourText& colour =
                colourTexts[known ? static_cast<size_t>(face.colourIndex) : model.colours.size()];
            std::memcpy(faceLine.end, colour.bytes, sizeof colour.bytes);
            faceLine.end += colour.length;
            endLineAt(output, faceLine.end);
        }
    }
}
