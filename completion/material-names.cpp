// Writes the names of skinwrap's built-in materials to a file, one a line,
// in the table's order. The bash completion is generated from this list at
// build time, so the table stays the only place the names are written.
#include "materials.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: material-names OUTPUT\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    for (const BuiltInMaterial& material : builtInMaterials)
        std::fprintf(out, "%s\n", material.name);
    return std::fclose(out) == 0 ? 0 : 1;
}
