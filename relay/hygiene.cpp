/*
 * Reduces text to bounded, valid UTF-8 without control characters, and a look to a short integer
 * array. clean_text steps through the bytes with decode, which checks one sequence at a time and
 * reports its length, or 0 when it is malformed.
 */
#include "relay/hygiene.h"

#include "relay/limits.h"

#include <cstdint>

namespace relay {
namespace {

// Decodes one code point at s[i]; returns its length, 0 for an invalid sequence.
std::size_t decode(std::string_view s, std::size_t i, std::uint32_t& cp)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t len = 0;
    std::uint32_t min = 0;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > s.size())
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // The minimum for the length rejects overlong forms: C0 80 decodes to 0, below 0x80.
    // Surrogates and values past 10FFFF are no valid UTF-8 either.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

bool is_control(std::uint32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

} // namespace

std::string clean_text(std::string_view in, std::size_t max_chars)
{
    // Stops reading once max_chars code points are kept: a huge input costs no more than a short one.
    std::string out;
    std::size_t kept = 0, trimmed_size = 0;
    for (std::size_t i = 0; i < in.size() && kept < max_chars;) {
        std::uint32_t cp = 0;
        const std::size_t len = decode(in, i, cp);
        if (len == 0) {
            // Only one byte is skipped, so a valid character right after a broken lead survives:
            // E2 41 42 gives "AB".
            ++i;
            continue;
        }
        if (!is_control(cp) && !(cp == ' ' && kept == 0)) {
            out.append(in.substr(i, len));
            ++kept;
            // Marks the end of the last non-space. Trailing spaces still count towards max_chars:
            // "ab  c" with a limit of 3 gives "ab".
            if (cp != ' ')
                trimmed_size = out.size();
        }
        i += len;
    }
    out.resize(trimmed_size); // trailing spaces
    return out;
}

nlohmann::json clean_look(const nlohmann::json* look)
{
    if (look == nullptr || !look->is_array() || look->size() > LOOK_MAX_VALUES)
        return nlohmann::json::array();
    for (const auto& v : *look) {
        // One element that is not an integer, 1.5 say, voids the whole look.
        if (!v.is_number_integer())
            return nlohmann::json::array();
    }
    return *look;
}

} // namespace relay
