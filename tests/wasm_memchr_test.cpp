// The browser build's memchr (common/platform_wasm_scan.cpp) against a
// plain loop: every start within and across its sixteen-byte blocks, every
// length up to five blocks, the byte wanted at each place, also just before
// and just after the range, where it must not be found. Prints the first
// disagreements; exits with 1 on any.
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

const unsigned char* firstOf(const unsigned char* at, unsigned char byte, std::size_t size)
{
    for (std::size_t k = 0; k < size; ++k)
        if (at[k] == byte)
            return at + k;
    return nullptr;
}

}  // namespace

int main()
{
    alignas(16) static unsigned char bytes[192];
    int wrong = 0;
    for (int start = 1; start < 40; ++start)
        for (int size = 0; size <= 80; ++size)
            for (int place = -1; place <= size; ++place) {
                std::memset(bytes, 'a', sizeof bytes);
                bytes[start - 1] = '\n';
                bytes[start + size] = '\n';
                if (place >= 0 && place < size)
                    bytes[start + place] = '\n';
                const unsigned char* at = bytes + start;
                // A value past a byte's range is taken as an unsigned char.
                for (int wanted : {int('\n'), int('\n') + 256}) {
                    if (std::memchr(at, wanted, size) != firstOf(at, '\n', size) && ++wrong <= 5)
                        std::printf("start %d, size %d, place %d, wanted %d: wrong\n", start, size, place, wanted);
                }
            }
    return wrong == 0 ? 0 : 1;
}
