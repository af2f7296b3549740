// Writes the tools' command-line tables and skinwrap's built-in materials as
// files that the build turns into the bash completion, the web page's forms
// and material list, and the man-page check, so that the tables in the
// tools' sources stay the only place these are written:
//
//   dump-tables FOLDER
//
// writes FOLDER/options.json (each tool's options and arguments, in the
// tables' order), the same as an ES module for the page (FOLDER/tool-tables.js,
// exporting it as TOOL_TABLES), FOLDER/materials.json (each material's name
// and colours) and FOLDER/material-names.txt (the names, one a line).
#include "apexgauge/options.h"
#include "facetblend/options.h"
#include "huecarry/options.h"
#include "meshport/options.h"
#include "skinwrap/materials.h"
#include "skinwrap/options.h"

#include <cstdio>
#include <span>
#include <string>

namespace {

struct ToolTables {
    const char* name;
    std::span<const Option> options;
    std::span<const Operand> operands;
};

// In the order of tools.txt.
constexpr ToolTables TOOLS[] = {
    {"meshport", meshport::OPTIONS, meshport::OPERANDS},    {"huecarry", huecarry::OPTIONS, huecarry::OPERANDS},
    {"skinwrap", skinwrap::OPTIONS, skinwrap::OPERANDS},    {"facetblend", facetblend::OPTIONS, facetblend::OPERANDS},
    {"apexgauge", apexgauge::OPTIONS, apexgauge::OPERANDS},
};

const char* wordOf(OptionValue value)
{
    switch (value) {
    case OptionValue::NONE: return "none";
    case OptionValue::NEXT: return "next";
    case OptionValue::REST: return "rest";
    }
    return "";
}

const char* wordOf(ValueKind kind)
{
    switch (kind) {
    case ValueKind::NONE: return "none";
    case ValueKind::MATERIAL: return "material";
    case ValueKind::INTEGER: return "integer";
    case ValueKind::REAL: return "real";
    }
    return "";
}

const char* wordOf(OperandKind kind)
{
    switch (kind) {
    case OperandKind::VRML: return "vrml";
    case OperandKind::OFF: return "off";
    case OperandKind::OUTPUT: return "output";
    case OperandKind::VERTEX: return "vertex";
    }
    return "";
}

// A JSON string: the texts hold only printable ASCII and line ends.
std::string quoted(const char* text)
{
    std::string json = "\"";
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '\n')
            json += "\\n";
        else if (*c == '"' || *c == '\\')
            json += std::string("\\") + *c;
        else
            json += *c;
    }
    return json + "\"";
}

void writeOptions(std::FILE* out)
{
    std::fprintf(out, "{\n");
    for (size_t t = 0; t < std::size(TOOLS); ++t) {
        const ToolTables& tool = TOOLS[t];
        std::fprintf(out, "  \"%s\": {\n    \"options\": [", tool.name);
        for (size_t i = 0; i < tool.options.size(); ++i) {
            const Option& option = tool.options[i];
            std::fprintf(
                out,
                "%s\n      {\"letter\": \"%c\", \"value\": \"%s\", \"kind\": \"%s\", \"summary\": %s, \"usage\": %s}",
                i == 0 ? "" : ",", option.letter, wordOf(option.value), wordOf(option.kind),
                quoted(option.summary).c_str(), quoted(option.usage).c_str());
        }
        std::fprintf(out, "%s],\n    \"operands\": [", tool.options.empty() ? "" : "\n    ");
        for (size_t i = 0; i < tool.operands.size(); ++i) {
            const Operand& operand = tool.operands[i];
            std::fprintf(out, "%s\n      {\"name\": \"%s\", \"kind\": \"%s\", \"required\": %s, \"summary\": %s}",
                         i == 0 ? "" : ",", operand.name, wordOf(operand.kind), operand.required ? "true" : "false",
                         quoted(operand.summary).c_str());
        }
        std::fprintf(out, "\n    ]\n  }%s\n", t + 1 < std::size(TOOLS) ? "," : "");
    }
    std::fprintf(out, "}\n");
}

void writeOptionsModule(std::FILE* out)
{
    std::fprintf(out, "// The tools' command-line tables, written at build time by tables/dump-tables.cpp.\n"
                      "export const TOOL_TABLES = ");
    writeOptions(out);
}

void writeColour(std::FILE* out, const char* key, const double (&colour)[3])
{
    std::fprintf(out, ",\"%s\":[%.9g,%.9g,%.9g]", key, colour[0], colour[1], colour[2]);
}

void writeMaterials(std::FILE* out)
{
    std::fprintf(out, "[\n");
    for (size_t i = 0; i < builtInMaterials.size(); ++i) {
        const BuiltInMaterial& material = builtInMaterials[i];
        std::fprintf(out, "{\"name\":\"%s\"", material.name);
        writeColour(out, "diffuse", material.diffuseColour);
        writeColour(out, "specular", material.specularColour);
        writeColour(out, "emissive", material.emissiveColour);
        std::fprintf(out, ",\"shininess\":%.9g,\"transparency\":%.9g}%s\n", material.shininess, material.transparency,
                     i + 1 < builtInMaterials.size() ? "," : "");
    }
    std::fprintf(out, "]\n");
}

void writeMaterialNames(std::FILE* out)
{
    for (const BuiltInMaterial& material : builtInMaterials)
        std::fprintf(out, "%s\n", material.name);
}

// Binary mode: the files are the same bytes whichever system builds them.
bool writeFile(const std::string& name, void (*write)(std::FILE*))
{
    std::FILE* out = std::fopen(name.c_str(), "wb");
    if (out == nullptr) {
        std::perror(name.c_str());
        return false;
    }
    write(out);
    if (std::fclose(out) != 0) {
        std::perror(name.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: dump-tables FOLDER\n");
        return 2;
    }
    std::string folder = argv[1];
    bool written = writeFile(folder + "/options.json", writeOptions)
                   && writeFile(folder + "/tool-tables.js", writeOptionsModule)
                   && writeFile(folder + "/materials.json", writeMaterials)
                   && writeFile(folder + "/material-names.txt", writeMaterialNames);
    return written ? 0 : 1;
}
