#pragma once
// Binary game messages: a type word and a list of values.
// Format (little-endian): u8 word length (1..64), word bytes (UTF-8), u32 value count, values.
// A value is a u8 tag then: 0 nil; 1 flag u8 (0/1); 2 whole i64; 3 real f64; 4 text u32 length + UTF-8;
// 5 vec2 2×f32; 6 vec3 3×f32; 7 colour 4×f32 (r, g, b, a); 8 list u32 count + values;
// 9 map u32 count + (u32 key length + UTF-8 key, value) pairs; 10 packed reals u32 count + f32 each.
// Limits: 4 MiB a message, nesting 32 deep, 262,144 values (a packed list is one). Decoding rejects unknown tags, bad lengths, invalid UTF-8,
// non-finite reals and trailing bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/variant.h"

namespace eng {

class MessageCodec {
public:
    static constexpr size_t MAX_MESSAGE_BYTES = 4u << 20;
    static constexpr int MAX_DEPTH = 32;
    static constexpr size_t MAX_WORD_BYTES = 64;
    static constexpr size_t MAX_VALUES = 1u << 18;  // keeps a hostile 4 MiB of nils from becoming 160 MB

    // Empty when the word or a value cannot be encoded (too long, too deep, non-finite) or the result is too big.
    static std::vector<uint8_t> encode(const std::string& word, const Array& values);
    // False on any fault; the outputs are only written on success.
    static bool decode(const uint8_t* data, size_t size, std::string& word, Array& values);
    static bool decode(const std::vector<uint8_t>& data, std::string& word, Array& values) {
        return decode(data.data(), data.size(), word, values);
    }
};

// True when `s` is well-formed UTF-8 (no overlongs, surrogates or code points past U+10FFFF).
bool is_valid_utf8(const char* s, size_t n);

}  // namespace eng
