/*
 * Converts between Variant and nlohmann JSON, and between JSON and text. The two recursive
 * converters mirror each other but are not exact inverses: vectors, colours and packed arrays
 * become plain JSON arrays and come back as Array. The public functions start them at depth 0, and
 * the Variant text functions are built from the JSON ones.
 */
#include "engine/io/json.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace eng {

namespace {
// Values nested deeper than this become null in both directions, while the levels above them are
// kept; the conversion as a whole does not fail.
constexpr int MAX_JSON_DEPTH = 64;

// JSON has no notation for infinity or NaN, so they are written as null and come back as null, not
// as a number.
nlohmann::json real_json(double d) { return std::isfinite(d) ? nlohmann::json(d) : nlohmann::json(nullptr); }

nlohmann::json floats_json(const float* f, size_t n) {
    nlohmann::json a = nlohmann::json::array();
    for (size_t i = 0; i < n; ++i) a.push_back(real_json(f[i]));
    return a;
}

Variant to_variant(const nlohmann::json& j, int depth) {
    if (depth > MAX_JSON_DEPTH) return Variant();
    switch (j.type()) {
        case nlohmann::json::value_t::boolean: return j.get<bool>();
        case nlohmann::json::value_t::number_integer: return j.get<int64_t>();
        case nlohmann::json::value_t::number_unsigned: {
            uint64_t u = j.get<uint64_t>();
            // The parser reports non-negative whole numbers as unsigned, so 5 arrives here and
            // becomes an INT. Above INT64_MAX the value becomes a double, which may round it.
            if (u <= static_cast<uint64_t>(INT64_MAX)) return static_cast<int64_t>(u);
            return static_cast<double>(u);
        }
        case nlohmann::json::value_t::number_float: return j.get<double>();
        case nlohmann::json::value_t::string: return j.get<std::string>();
        case nlohmann::json::value_t::array: {
            Array a;
            a.reserve(j.size());
            for (const auto& e : j) a.push_back(to_variant(e, depth + 1));
            return a;
        }
        case nlohmann::json::value_t::object: {
            Dictionary d;
            d.reserve(j.size());
            for (auto it = j.begin(); it != j.end(); ++it) d.set(it.key(), to_variant(it.value(), depth + 1));
            return d;
        }
        // Null ends up here.
        default: return Variant();
    }
}

nlohmann::json to_json(const Variant& v, int depth) {
    if (depth > MAX_JSON_DEPTH) return nullptr;
    switch (v.type()) {
        case Variant::Type::NIL: return nullptr;
        case Variant::Type::BOOL: return v.as_bool();
        case Variant::Type::INT: return v.as_int();
        case Variant::Type::FLOAT: return real_json(v.as_float());
        case Variant::Type::STRING: return *v.string_ptr();
        case Variant::Type::VEC2: {
            Vec2 x = v.as_vec2();
            return floats_json(&x.x, 2);
        }
        case Variant::Type::VEC3: {
            Vec3 x = v.as_vec3();
            return floats_json(&x.x, 3);
        }
        case Variant::Type::COLOR: {
            Color c = v.as_color();
            return floats_json(&c.r, 4);
        }
        case Variant::Type::PACKED_FLOAT32_ARRAY: {
            const auto& p = *v.packed_f32_ptr();
            return floats_json(p.data(), p.size());
        }
        case Variant::Type::ARRAY: {
            nlohmann::json a = nlohmann::json::array();
            for (const auto& e : *v.array_ptr()) a.push_back(to_json(e, depth + 1));
            return a;
        }
        case Variant::Type::DICTIONARY: {
            // nlohmann's object sorts keys; order is not kept in JSON text.
            nlohmann::json o = nlohmann::json::object();
            for (const auto& [k, e] : *v.dict_ptr()) o[k] = to_json(e, depth + 1);
            return o;
        }
    }
    return nullptr;
}
}  // namespace

nlohmann::json variant_to_json(const Variant& v) { return to_json(v, 0); }

Variant json_to_variant(const nlohmann::json& j) { return to_variant(j, 0); }

std::optional<nlohmann::json> parse_json(std::string_view text) {
    // The last argument turns exceptions off; bad text gives a discarded value, which the next
    // line turns into nullopt. A valid text "null" still returns a value.
    nlohmann::json j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    return j;
}

std::optional<Variant> parse_json_variant(std::string_view text) {
    auto j = parse_json(text);
    if (!j) return std::nullopt;
    return json_to_variant(*j);
}

std::string to_json_text(const nlohmann::json& j) {
    // Indent -1 puts everything on one line, and `false` leaves non-ASCII characters unescaped.
    // With `replace`, invalid UTF-8 becomes U+FFFD; the default handler would throw.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string to_json_text(const Variant& v) { return to_json_text(variant_to_json(v)); }

}  // namespace eng
