// How a value of -f, -c or -v sets its target: a built-in material by its
// name, or else the name of a texture file.
#pragma once

#include "materials.h"
#include "rewrite.h"

inline void takeTargetValue(Target& target, const char* value)
{
    target.requested = true;
    int material = findBuiltInMaterial(value);
    if (material >= 0) {
        target.material = material;
    } else {
        target.textureName = value;
        target.imageTarget = true;
    }
}
