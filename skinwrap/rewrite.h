// The single rewrite pass that copies a model file and adds texture and
// material blocks at the places its markers show.
#pragma once

#include "lines.h"
#include "output.h"

#include <string>

// Always in this order, which is also the order of the texture file check.
enum TargetIndex { FACES = 0, CYLINDERS = 1, VERTICES = 2, TARGET_COUNT = 3 };

struct Target {
    bool requested = false;
    bool imageTarget = false;  // once a value was no material name, for the rest of the run
    int material = -1;         // index into builtInMaterials of the last value that named one
    std::string textureName;   // the last value that named no material, as typed
};

struct Settings {
    Target targets[TARGET_COUNT];
    int scale = 1;
    std::string inputName;
    std::string outputName;
};

enum class PassResult { INSERTED, NOTHING_INSERTED, READ_FAILED };

// Reads the whole input once and writes the rewritten copy. Write errors stay
// in `output` for the closing check.
PassResult rewriteModel(InputFile& input, OutputFile& output, const Settings& settings);
