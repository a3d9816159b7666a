#pragma once
// Variant: the dynamic value of settings files, JSON and game messages.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/math.h"

namespace eng {

class Variant;
using Array = std::vector<Variant>;
using PackedFloat32Array = std::vector<float>;

// String-keyed map that keeps insertion order. Small maps are scanned; from 9 entries on a hash index
// (seeded per process, so hostile keys cannot be made to collide) keeps lookups constant-time.
class Dictionary {
public:
    using Entry = std::pair<std::string, Variant>;

    Dictionary();
    Dictionary(std::initializer_list<Entry> init);
    Dictionary(const Dictionary& o);
    Dictionary(Dictionary&& o) noexcept;
    Dictionary& operator=(const Dictionary& o);
    Dictionary& operator=(Dictionary&& o) noexcept;
    ~Dictionary();

    size_t size() const { return _entries.size(); }
    bool empty() const { return _entries.empty(); }
    bool has(std::string_view key) const { return _find(key) >= 0; }
    // Null when missing.
    const Variant* find(std::string_view key) const;
    Variant* find(std::string_view key);
    // The value, or `def` when missing.
    Variant get(std::string_view key, const Variant& def) const;
    // Replaces in place (keeping the position) or appends.
    void set(std::string_view key, Variant value);
    Variant& operator[](std::string_view key);
    // Appends a key not yet present; false (nothing changed) when it is.
    bool add(std::string_view key, Variant value);
    bool erase(std::string_view key);
    void clear();
    // Room for `n` entries without regrowing (decoders know the count up front).
    void reserve(size_t n);
    std::vector<std::string> keys() const;

    const std::vector<Entry>& entries() const { return _entries; }
    std::vector<Entry>::const_iterator begin() const { return _entries.begin(); }
    std::vector<Entry>::const_iterator end() const { return _entries.end(); }

    bool operator==(const Dictionary& o) const;
    bool operator!=(const Dictionary& o) const { return !(*this == o); }

    // Key comparisons made by lookups so far (this thread): lets tests check that lookups stay cheap.
    static uint64_t key_compares();

private:
    struct Index;
    long _find(std::string_view key) const;
    Variant& _append(std::string_view key, Variant value);
    void _reindex();
    std::vector<Entry> _entries;
    std::unique_ptr<Index> _index;  // null while small
};

class Variant {
public:
    enum class Type : uint8_t { NIL, BOOL, INT, FLOAT, STRING, VEC2, VEC3, COLOR, ARRAY, DICTIONARY, PACKED_FLOAT32_ARRAY };

    Variant() = default;
    Variant(std::nullptr_t) {}
    Variant(bool v) : _v(v) {}
    Variant(int v) : _v(static_cast<int64_t>(v)) {}
    Variant(unsigned v) : _v(static_cast<int64_t>(v)) {}
    Variant(long v) : _v(static_cast<int64_t>(v)) {}
    Variant(long long v) : _v(static_cast<int64_t>(v)) {}
    Variant(unsigned long v) : _v(static_cast<int64_t>(v)) {}
    Variant(unsigned long long v) : _v(static_cast<int64_t>(v)) {}
    Variant(float v) : _v(static_cast<double>(v)) {}
    Variant(double v) : _v(v) {}
    Variant(const char* v) : _v(std::string(v ? v : "")) {}
    Variant(std::string v) : _v(std::move(v)) {}
    Variant(std::string_view v) : _v(std::string(v)) {}
    Variant(const Vec2& v) : _v(v) {}
    Variant(const Vec3& v) : _v(v) {}
    Variant(const Color& v) : _v(v) {}
    Variant(Array v) : _v(std::move(v)) {}
    Variant(Dictionary v) : _v(std::move(v)) {}
    Variant(PackedFloat32Array v) : _v(std::move(v)) {}

    Type type() const { return static_cast<Type>(_v.index()); }
    static const char* type_name(Type t);
    bool is_nil() const { return type() == Type::NIL; }
    bool is_num() const { return type() == Type::INT || type() == Type::FLOAT; }
    bool is(Type t) const { return type() == t; }

    // Typed getters: the value when the type fits, else `def`.
    // Numbers convert between whole and real (a real out of int64 range or not finite gives `def`).
    bool as_bool(bool def = false) const;
    int64_t as_int(int64_t def = 0) const;
    double as_float(double def = 0.0) const;
    std::string as_string(const std::string& def = {}) const;
    Vec2 as_vec2(const Vec2& def = Vec2(0.0f)) const;
    Vec3 as_vec3(const Vec3& def = Vec3(0.0f)) const;
    Color as_color(const Color& def = Color()) const;
    Array as_array(const Array& def = {}) const;
    Dictionary as_dict(const Dictionary& def = {}) const;
    PackedFloat32Array as_packed_f32(const PackedFloat32Array& def = {}) const;

    // Direct access; null when the type differs.
    const std::string* string_ptr() const { return std::get_if<std::string>(&_v); }
    const Array* array_ptr() const { return std::get_if<Array>(&_v); }
    Array* array_ptr() { return std::get_if<Array>(&_v); }
    const Dictionary* dict_ptr() const { return std::get_if<Dictionary>(&_v); }
    Dictionary* dict_ptr() { return std::get_if<Dictionary>(&_v); }
    const PackedFloat32Array* packed_f32_ptr() const { return std::get_if<PackedFloat32Array>(&_v); }

    // Same type and value; whole and real numbers compare by value.
    bool operator==(const Variant& o) const;
    bool operator!=(const Variant& o) const { return !(*this == o); }

    // Readable text: strings bare at the top level, quoted inside lists and maps.
    std::string to_string() const;

private:
    void _write(std::string& out, bool quoted) const;
    std::variant<std::monostate, bool, int64_t, double, std::string, Vec2, Vec3, Color, Array, Dictionary,
                 PackedFloat32Array>
        _v;
};

// Shortest text that reads back to the same double, always in the C locale ("1.5", "2", "1e+30").
std::string format_real(double v);
std::string format_real_f32(float v);  // shortest text that reads back to the same float
// Quoted string with \" \\ \n \t \r and \uXXXX for other control characters.
std::string quote_string(std::string_view s);

}  // namespace eng
