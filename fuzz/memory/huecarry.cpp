// huecarry's transfer on the fuzz input: the source up to a line that
// begins with "%%", the destination after it, as the command-line cases of
// the AFL campaign are split; an input without that line is both files.
#include "lines.h"
#include "output.h"
#include "transfer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string_view source = bytes;
    std::string_view destination = bytes;
    size_t split = bytes.starts_with("%%") ? 0 : bytes.find("\n%%");
    if (split != std::string_view::npos) {
        source = bytes.substr(0, split == 0 ? 0 : split + 1);
        size_t after = bytes.find('\n', split == 0 ? 0 : split + 1);
        destination = after == std::string_view::npos ? std::string_view{} : bytes.substr(after + 1);
    }
    InputFile sourceFile;
    openMemoryInput(sourceFile, "in.wrl", source);
    InputFile destinationFile;
    openMemoryInput(destinationFile, "in2.wrl", destination);
    std::string text;
    OutputFile output;
    createMemoryOutput(output, "out.wrl", text);
    TransferPlan plan;
    Failure failure = gatherTransfer(sourceFile, destinationFile, plan);
    if (!failure)
        failure = writeTransfer(sourceFile, destinationFile, plan, output);
    if (!failure)
        finishOutput(output);
    else
        discardOutput(output);
    return 0;
}
