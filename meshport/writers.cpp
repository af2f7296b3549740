#include "writers.h"

#include "output.h"
#include "text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>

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

// The net text's coordinate lines, formatted once for every net that repeats them.
std::string formatNetPoints(const ModelTables& model, int vertexCount, double scaleFactor)
{
    std::string text;
    for (int k = 0; k < vertexCount; ++k) {
        Point p = pointOrOrigin(model, k);
        appendFormatted(text, "\t\t%10.15lf,%10.15lf,%10.15lf,\n", p.x * scaleFactor, p.y * scaleFactor,
                        p.z * scaleFactor);
    }
    return text;
}

// A face line in the making: at most 78 indices, a count, a colour and the
// marks around them, so a fixed buffer holds any of them.
struct FaceLine {
    char text[(MAX_FACE_SLOTS + 5) * 12];
    char* end = text;
};

// Face lines hold millions of numbers: to_chars, not printf, for each.
void appendNumber(FaceLine& line, int value, char after)
{
    line.end = std::to_chars(line.end, line.text + sizeof line.text, value).ptr;
    *line.end++ = after;
}

void appendText(FaceLine& line, std::string_view text)
{
    line.end = std::copy(text.begin(), text.end(), line.end);
}

} // namespace

void writeNetText(OutputFile& output, const ModelTables& model, const ModelCounts& counts,
                  const ConverterOptions& options, double scaleFactor)
{
    writeHeaderComments(output, model, '\'');
    writeFormatted(output, "'\n' File %s converted to Tessary format by meshport %s\n'\n",
                   withoutLineEnds(model.inputName).c_str(), VERSION_TEXT);
    const std::string points =
        options.writeCoordinates ? formatNetPoints(model, counts.vertices, scaleFactor) : std::string();
    const size_t last = model.faceSets.size() - 1;
    FaceLine faceLine;
    for (size_t p = 0; p < model.faceSets.size(); ++p) {
        const FaceSet& set = model.faceSets[p];
        if (!options.merge || p == 0)
            writeText(output, "\t\t{\n");
        for (int f = 0; f < set.faceCount; ++f) {
            const FaceRecord& face = model.faces[set.firstFace + static_cast<size_t>(f)];
            faceLine.end = faceLine.text;
            appendText(faceLine, options.rhombusDetect && face.rhombus ? "\t\tD" : "\t\t");
            for (int k = 0; k < face.vertexCount; ++k)
                appendNumber(faceLine, model.indices[face.firstIndex + static_cast<size_t>(k)] + set.pointOffset, ',');
            appendText(faceLine, "-1,\n");
            writeText(output, std::string_view(faceLine.text, static_cast<size_t>(faceLine.end - faceLine.text)));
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
    for (int k = 0; k < counts.vertices; ++k) {
        Point p = pointOrOrigin(model, k);
        writeFormatted(output, "%10.18lf %10.18lf %10.18lf\n", p.x * scaleFactor, p.y * scaleFactor,
                       p.z * scaleFactor);
    }
    writeText(output, "# Sides and colors\n");
    const Colour red{255, 0, 0};
    FaceLine faceLine;
    for (const FaceSet& set : model.faceSets) {
        for (int f = 0; f < set.faceCount; ++f) {
            const FaceRecord& face = model.faces[set.firstFace + static_cast<size_t>(f)];
            faceLine.end = faceLine.text;
            appendNumber(faceLine, face.vertexCount, ' ');
            for (int k = 0; k < face.vertexCount; ++k)
                appendNumber(faceLine, model.indices[face.firstIndex + static_cast<size_t>(k)] + set.pointOffset, ' ');
            // Outside the table (-1 included) nothing is looked up: such a face is red.
            bool known = face.colourIndex >= 0 && face.colourIndex < static_cast<int>(model.colours.size());
            const Colour& c = known ? model.colours[static_cast<size_t>(face.colourIndex)] : red;
            appendText(faceLine, "  ");
            appendNumber(faceLine, c.red, ' ');
            appendNumber(faceLine, c.green, ' ');
            appendNumber(faceLine, c.blue, '\n');
            writeText(output, std::string_view(faceLine.text, static_cast<size_t>(faceLine.end - faceLine.text)));
        }
    }
}
