#pragma once
// JSON through nlohmann: Variant <-> JSON, and parsing that never throws out of this API.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/variant.h"

namespace eng {

// Vectors and colours become arrays of numbers, packed reals an array; a non-finite real becomes null.
nlohmann::json variant_to_json(const Variant& v);
// Objects become Dictionaries (in key order: nlohmann sorts them), arrays Arrays, integers whole (unsigned
// beyond int64: real).
// Deeper than 64 levels: nil for the too-deep part.
Variant json_to_variant(const nlohmann::json& j);

// Empty on any syntax error.
std::optional<nlohmann::json> parse_json(std::string_view text);
// Empty on any syntax error; otherwise the converted value.
std::optional<Variant> parse_json_variant(std::string_view text);
// Compact text; invalid UTF-8 in strings is replaced, never thrown.
std::string to_json_text(const nlohmann::json& j);
std::string to_json_text(const Variant& v);

}  // namespace eng
