// The built-in materials that -f, -c and -v accept in place of an image name.
#pragma once

#include <array>
#include <string_view>

struct BuiltInMaterial {
    const char* name;         // as the material block shows it, whatever case was typed
    double diffuseColour[3];  // red, green, blue
    double specularColour[3];
    double emissiveColour[3];
    double shininess;
    double transparency;  // above 0 only in the Glass palette
};

constexpr int BUILT_IN_MATERIAL_COUNT = 498;

// 43 single materials (Gold1 to YellowRubber), then 13 palettes of 35
// entries each (Artdeco00 to Winter34).
extern const std::array<BuiltInMaterial, BUILT_IN_MATERIAL_COUNT> builtInMaterials;

// The index of the entry whose whole name equals `name` when the case of A to
// Z is ignored, or -1. Nothing is trimmed, so "Gold.jpg" and "Gold 1" are no
// material names.
int findBuiltInMaterial(std::string_view name);
