// facetblend's pass on the fuzz input as the model, with the default
// amount and a negative one, as the AFL campaign's shapes run it.
#include "blend.h"
#include "lines.h"
#include "output.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (double amount : {3.14, -0.5}) {
        InputFile input;
        openMemoryInput(input, "in.wrl", bytes);
        std::string text;
        OutputFile output;
        createMemoryOutput(output, "out.wrl", text);
        if (blendModel(input, output, amount) == BlendResult::WRITTEN)
            finishOutput(output);
        else
            discardOutput(output);
    }
    return 0;
}
