// skinwrap's rewrite on the fuzz input as the model, under each
// command-line shape of the AFL campaign.
#include "lines.h"
#include "materials.h"
#include "output.h"
#include "rewrite.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// As the command line takes a value of -f, -c or -v.
void takeValue(Settings& settings, TargetIndex index, const char* value)
{
    Target& target = settings.targets[index];
    target.requested = true;
    int material = findBuiltInMaterial(value);
    if (material >= 0) {
        target.material = material;
    } else {
        target.textureName = value;
        target.imageTarget = true;
    }
}

Settings shape(const char* faces, const char* cylinders, const char* vertices, int scale)
{
    Settings settings;
    settings.inputName = "in.wrl";
    settings.outputName = "out.wrl";
    takeValue(settings, FACES, faces);
    if (cylinders != nullptr)
        takeValue(settings, CYLINDERS, cylinders);
    if (vertices != nullptr)
        takeValue(settings, VERTICES, vertices);
    settings.scale = scale;
    return settings;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // -f Gold1; -f face.jpg -c Glass01 -v ball.png -s 3; -f Glass00 -c Copper1 -v Gold1 -s -2
    static const Settings shapes[] = {shape("Gold1", nullptr, nullptr, 1), shape("face.jpg", "Glass01", "ball.png", 3),
                                      shape("Glass00", "Copper1", "Gold1", -2)};
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const Settings& settings : shapes) {
        InputFile input;
        openMemoryInput(input, settings.inputName, bytes);
        std::string text;
        OutputFile output;
        createMemoryOutput(output, settings.outputName, text);
        if (rewriteModel(input, output, settings) == PassResult::INSERTED)
            finishOutput(output);
        else
            discardOutput(output);
    }
    return 0;
}
