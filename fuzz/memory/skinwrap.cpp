// skinwrap's rewrite on the fuzz input as the model, under each
// command-line shape of the AFL campaign.
#include "lines.h"
#include "output.h"
#include "rewrite.h"
#include "values.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

Settings shape(const char* faces, const char* cylinders, const char* vertices, int scale)
{
    Settings settings;
    settings.inputName = "in.wrl";
    settings.outputName = "out.wrl";
    takeTargetValue(settings.targets[FACES], faces);
    if (cylinders != nullptr)
        takeTargetValue(settings.targets[CYLINDERS], cylinders);
    if (vertices != nullptr)
        takeTargetValue(settings.targets[VERTICES], vertices);
    settings.scale = scale;
    return settings;
}

}  // namespace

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
