// apexgauge's reader and the angle on the fuzz input as the OFF file, for
// the vertices of the AFL campaign's shapes (0 1 2 and 2 0 5).
#include "angle.h"
#include "lines.h"
#include "offfile.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (Triad triad : {Triad{0, 1, 2}, Triad{2, 0, 5}}) {
        InputFile input;
        openMemoryInput(input, "in.off", bytes);
        OffCounts counts;
        TriadVertices positions;
        if (readOffFile(input, triad, counts, positions))
            continue;
        if (triad.first >= counts.vertices || triad.second >= counts.vertices || triad.third >= counts.vertices)
            continue;
        SideLengths sides = measureSides(positions);
        if (!checkSeparatePositions(triad, sides))
            checkMeasurable(triad, computeAngles(sides));
    }
    return 0;
}
