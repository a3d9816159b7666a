#include "engine/core/variant.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace eng {

// ---- Dictionary ----

Dictionary::Dictionary(std::initializer_list<Entry> init) {
    for (const auto& e : init) set(e.first, e.second);
}

long Dictionary::_find(std::string_view key) const {
    for (size_t i = 0; i < _entries.size(); ++i)
        if (_entries[i].first == key) return static_cast<long>(i);
    return -1;
}

const Variant* Dictionary::find(std::string_view key) const {
    long i = _find(key);
    return i < 0 ? nullptr : &_entries[static_cast<size_t>(i)].second;
}

Variant* Dictionary::find(std::string_view key) {
    long i = _find(key);
    return i < 0 ? nullptr : &_entries[static_cast<size_t>(i)].second;
}

Variant Dictionary::get(std::string_view key, const Variant& def) const {
    const Variant* v = find(key);
    return v ? *v : def;
}

void Dictionary::set(std::string_view key, Variant value) {
    if (Variant* v = find(key))
        *v = std::move(value);
    else
        _entries.emplace_back(std::string(key), std::move(value));
}

Variant& Dictionary::operator[](std::string_view key) {
    if (Variant* v = find(key)) return *v;
    _entries.emplace_back(std::string(key), Variant());
    return _entries.back().second;
}

bool Dictionary::erase(std::string_view key) {
    long i = _find(key);
    if (i < 0) return false;
    _entries.erase(_entries.begin() + i);
    return true;
}

std::vector<std::string> Dictionary::keys() const {
    std::vector<std::string> out;
    out.reserve(_entries.size());
    for (const auto& e : _entries) out.push_back(e.first);
    return out;
}

bool Dictionary::operator==(const Dictionary& o) const {
    if (_entries.size() != o._entries.size()) return false;
    for (const auto& e : _entries) {
        const Variant* v = o.find(e.first);
        if (!v || *v != e.second) return false;
    }
    return true;
}

// ---- Variant ----

const char* Variant::type_name(Type t) {
    switch (t) {
        case Type::NIL: return "nil";
        case Type::BOOL: return "bool";
        case Type::INT: return "int";
        case Type::FLOAT: return "float";
        case Type::STRING: return "string";
        case Type::VEC2: return "Vector2";
        case Type::VEC3: return "Vector3";
        case Type::COLOR: return "Color";
        case Type::ARRAY: return "Array";
        case Type::DICTIONARY: return "Dictionary";
        case Type::PACKED_FLOAT32_ARRAY: return "PackedFloat32Array";
    }
    return "?";
}

bool Variant::as_bool(bool def) const {
    if (auto* b = std::get_if<bool>(&_v)) return *b;
    return def;
}

int64_t Variant::as_int(int64_t def) const {
    if (auto* i = std::get_if<int64_t>(&_v)) return *i;
    if (auto* d = std::get_if<double>(&_v)) {
        // 2^63 is exact in double; anything at or beyond it does not fit.
        if (!std::isfinite(*d) || *d >= 9223372036854775808.0 || *d < -9223372036854775808.0) return def;
        return static_cast<int64_t>(*d);
    }
    return def;
}

double Variant::as_float(double def) const {
    if (auto* d = std::get_if<double>(&_v)) return *d;
    if (auto* i = std::get_if<int64_t>(&_v)) return static_cast<double>(*i);
    return def;
}

std::string Variant::as_string(const std::string& def) const {
    if (auto* s = std::get_if<std::string>(&_v)) return *s;
    return def;
}

Vec2 Variant::as_vec2(const Vec2& def) const {
    if (auto* v = std::get_if<Vec2>(&_v)) return *v;
    return def;
}

Vec3 Variant::as_vec3(const Vec3& def) const {
    if (auto* v = std::get_if<Vec3>(&_v)) return *v;
    return def;
}

Color Variant::as_color(const Color& def) const {
    if (auto* v = std::get_if<Color>(&_v)) return *v;
    return def;
}

Array Variant::as_array(const Array& def) const {
    if (auto* v = std::get_if<Array>(&_v)) return *v;
    return def;
}

Dictionary Variant::as_dict(const Dictionary& def) const {
    if (auto* v = std::get_if<Dictionary>(&_v)) return *v;
    return def;
}

PackedFloat32Array Variant::as_packed_f32(const PackedFloat32Array& def) const {
    if (auto* v = std::get_if<PackedFloat32Array>(&_v)) return *v;
    return def;
}

bool Variant::operator==(const Variant& o) const {
    if (is_num() && o.is_num()) {
        if (type() == Type::INT && o.type() == Type::INT) return std::get<int64_t>(_v) == std::get<int64_t>(o._v);
        return as_float() == o.as_float();
    }
    return _v == o._v;
}

namespace {
template <class F>
std::string shortest(F v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof(buf), v);
    return std::string(buf, r.ptr);
}
}  // namespace

std::string format_real(double v) { return shortest(v); }
std::string format_real_f32(float v) { return shortest(v); }

std::string quote_string(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    out += '"';
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char buf[8];
                    std::snprintf(buf, sizeof(buf), "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
    return out;
}

namespace {
void write_reals(std::string& out, const float* v, size_t n) {
    out += '(';
    for (size_t i = 0; i < n; ++i) {
        if (i) out += ", ";
        out += format_real_f32(v[i]);
    }
    out += ')';
}
}  // namespace

void Variant::_write(std::string& out, bool quoted) const {
    switch (type()) {
        case Type::NIL: out += "null"; break;
        case Type::BOOL: out += std::get<bool>(_v) ? "true" : "false"; break;
        case Type::INT: out += std::to_string(std::get<int64_t>(_v)); break;
        case Type::FLOAT: out += format_real(std::get<double>(_v)); break;
        case Type::STRING: out += quoted ? quote_string(std::get<std::string>(_v)) : std::get<std::string>(_v); break;
        case Type::VEC2: write_reals(out, &std::get<Vec2>(_v).x, 2); break;
        case Type::VEC3: write_reals(out, &std::get<Vec3>(_v).x, 3); break;
        case Type::COLOR: write_reals(out, &std::get<Color>(_v).r, 4); break;
        case Type::ARRAY: {
            out += '[';
            bool first = true;
            for (const auto& e : std::get<Array>(_v)) {
                if (!first) out += ", ";
                first = false;
                e._write(out, true);
            }
            out += ']';
            break;
        }
        case Type::DICTIONARY: {
            out += '{';
            bool first = true;
            for (const auto& [k, e] : std::get<Dictionary>(_v)) {
                if (!first) out += ", ";
                first = false;
                out += quote_string(k);
                out += ": ";
                e._write(out, true);
            }
            out += '}';
            break;
        }
        case Type::PACKED_FLOAT32_ARRAY: {
            const auto& p = std::get<PackedFloat32Array>(_v);
            out += '[';
            for (size_t i = 0; i < p.size(); ++i) {
                if (i) out += ", ";
                out += format_real_f32(p[i]);
            }
            out += ']';
            break;
        }
    }
}

std::string Variant::to_string() const {
    std::string out;
    _write(out, false);
    return out;
}

}  // namespace eng
