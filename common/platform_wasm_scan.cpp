// The browser build's memchr, in place of its C library's, which looks at
// four bytes a step: the line reader and every marker search (through
// std::string_view::find) spend most of a copy tool's time in it. This one
// looks at sixteen.
#include <cstddef>
#include <cstdint>
#include <wasm_simd128.h>

extern "C" void* memchr(const void* source, int wanted, std::size_t size)
{
    const unsigned char* at = static_cast<const unsigned char*>(source);
    const unsigned char byte = static_cast<unsigned char>(wanted);
    for (; size > 0 && reinterpret_cast<std::uintptr_t>(at) % 16 != 0; ++at, --size)
        if (*at == byte)
            return const_cast<unsigned char*>(at);
    const v128_t needle = wasm_i8x16_splat(static_cast<std::int8_t>(byte));
    for (; size >= 16; at += 16, size -= 16) {
        unsigned found = wasm_i8x16_bitmask(wasm_i8x16_eq(wasm_v128_load(at), needle));
        if (found != 0)
            return const_cast<unsigned char*>(at + __builtin_ctz(found));
    }
    for (; size > 0; ++at, --size)
        if (*at == byte)
            return const_cast<unsigned char*>(at);
    return nullptr;
}
