// Writes skinwrap's built-in material table as JSON for the page's material
// list, in the table's order, so the table stays the only place the
// materials are written.
#include "materials.h"

#include <cstdio>

namespace {

void writeColour(std::FILE* out, const char* key, const double (&colour)[3])
{
    std::fprintf(out, ",\"%s\":[%.9g,%.9g,%.9g]", key, colour[0], colour[1], colour[2]);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: material-table OUTPUT\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "[\n");
    for (size_t i = 0; i < builtInMaterials.size(); ++i) {
        const BuiltInMaterial& material = builtInMaterials[i];
        std::fprintf(out, "{\"name\":\"%s\"", material.name);
        writeColour(out, "diffuse", material.diffuseColour);
        writeColour(out, "specular", material.specularColour);
        writeColour(out, "emissive", material.emissiveColour);
        std::fprintf(out, ",\"shininess\":%.9g,\"transparency\":%.9g}%s\n", material.shininess,
                     material.transparency, i + 1 < builtInMaterials.size() ? "," : "");
    }
    std::fprintf(out, "]\n");
    return std::fclose(out) == 0 ? 0 : 1;
}
