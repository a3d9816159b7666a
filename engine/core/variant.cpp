/*
 * Implements the insertion-ordered map and the dynamic value, which nest in each other. A map
 * keeps its entries in a vector; once large enough it also keeps a hash index of positions into
 * that vector, which every change of position must bring up to date. Lookups go through _find,
 * which probes the index if there is one and scans otherwise. Values are read by getters that fall
 * back to a default, compared with numbers matched across types, and turned into text by one
 * recursive writer.
 */
#include "engine/core/variant.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

namespace eng {

// ---- Dictionary ----

namespace {
constexpr size_t INDEX_FROM = 9;
// Counts the string comparisons of scans and index probes alike; one per thread, so it needs no
// locking.
thread_local uint64_t t_key_compares = 0;

// Valid for b from 1 to 63: a shift by 64 would be undefined.
inline uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
    uint64_t v0, v1, v2, v3;
    void round() {
        v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
        v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
        v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
        v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
    }
};

struct HashKey {
    uint64_t k0, k1;
};

// Drawn once, on first use, and fixed from then on: the hash bits stored in every index are only
// comparable under the same key.
const HashKey& hash_key() {
    static const HashKey k = [] {
        std::random_device rd;
        auto word = [&rd] { return (static_cast<uint64_t>(rd()) << 32) ^ rd(); };
        return HashKey{word(), word()};
    }();
    return k;
}

// SipHash-1-3 with a per-process key: keys a peer chooses cannot be made to share slots.
uint64_t key_hash(std::string_view s) {
    const HashKey& k = hash_key();
    SipState st{k.k0 ^ 0x736f6d6570736575ull, k.k1 ^ 0x646f72616e646f6dull, k.k0 ^ 0x6c7967656e657261ull,
                k.k1 ^ 0x7465646279746573ull};
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    size_t n = s.size(), i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t m;
        // memcpy because the key's bytes may not be aligned for a 64-bit read.
        std::memcpy(&m, p + i, 8);
        st.v3 ^= m;
        st.round();
        st.v0 ^= m;
    }
    // The last word carries the length in its top byte and the 0 to 7 leftover bytes below. For
    // "abc" it is 3 << 56 | 'c' << 16 | 'b' << 8 | 'a'.
    uint64_t b = static_cast<uint64_t>(n) << 56;
    for (size_t j = 0; i + j < n; ++j) b |= static_cast<uint64_t>(p[i + j]) << (8 * j);
    st.v3 ^= b;
    st.round();
    st.v0 ^= b;
    st.v2 ^= 0xff;
    st.round();
    st.round();
    st.round();
    return st.v0 ^ st.v1 ^ st.v2 ^ st.v3;
}
}  // namespace

// Open addressing over entry positions: each slot holds (low 32 bits of the hash << 32 | position + 1),
// 0 when empty. The stored bits also give the slot, so growing never hashes a key again.
struct Dictionary::Index {
    // The size is a power of two, so mask can stand in for a modulo, and at least twice the number
    // of entries. Probes rely on that spare room: they stop only at an empty slot.
    std::vector<uint64_t> slots;
    size_t mask = 0;

    static uint64_t tag(uint64_t h) { return h << 32; }
    static size_t home(uint64_t slot_or_tag) { return static_cast<size_t>(slot_or_tag >> 32); }

    // Sizes the table for the larger of the present entries and `room`, then hashes every key
    // anew. Nine entries need 18 slots and get 32.
    void rebuild(const std::vector<Entry>& entries, size_t room = 0) {
        size_t cap = 16;
        while (cap < std::max(entries.size(), room) * 2) cap <<= 1;
        slots.assign(cap, 0);
        mask = cap - 1;
        for (size_t i = 0; i < entries.size(); ++i) insert(key_hash(entries[i].first), i);
    }
    // Slots keep 32 hash bits and the mask simply takes one more of them, so old values can be
    // placed again without their keys.
    void grow() {
        std::vector<uint64_t> old(slots.size() * 2, 0);
        old.swap(slots);
        mask = slots.size() - 1;
        for (uint64_t v : old)
            if (v) place(v);
    }
    // Linear probing with no key comparison: the caller must know that the key is absent.
    void place(uint64_t v) {
        size_t s = home(v) & mask;
        while (slots[s]) s = (s + 1) & mask;
        slots[s] = v;
    }
    // Position + 1 keeps the entry at position 0 distinct from an empty slot; it must fit in the
    // low 32 bits.
    void insert(uint64_t h, size_t pos) { place(tag(h) | static_cast<uint64_t>(pos + 1)); }
    // The key's position, or -1 with `free_slot` set to where it would go.
    long find(const std::vector<Entry>& entries, std::string_view key, uint64_t h, size_t* free_slot = nullptr) const {
        size_t s = home(tag(h)) & mask;
        for (; slots[s]; s = (s + 1) & mask) {
            // Differing hash bits rule a slot out without touching its string. Equal bits prove
            // nothing, so the full key is still compared.
            if (home(slots[s]) != home(tag(h))) continue;
            size_t pos = static_cast<size_t>(slots[s] & 0xffffffffu) - 1;
            ++t_key_compares;
            if (entries[pos].first == key) return static_cast<long>(pos);
        }
        if (free_slot) *free_slot = s;
        return -1;
    }
};

uint64_t Dictionary::key_compares() { return t_key_compares; }

Dictionary::Dictionary() = default;

Dictionary::Dictionary(std::initializer_list<Entry> init) {
    for (const auto& e : init) set(e.first, e.second);
}

// The index holds positions, not pointers, so a plain copy of it fits the copied entries.
Dictionary::Dictionary(const Dictionary& o)
    : _entries(o._entries), _index(o._index ? std::make_unique<Index>(*o._index) : nullptr) {}
Dictionary::Dictionary(Dictionary&& o) noexcept = default;
Dictionary& Dictionary::operator=(const Dictionary& o) {
    if (this != &o) {
        _entries = o._entries;
        _index = o._index ? std::make_unique<Index>(*o._index) : nullptr;
    }
    return *this;
}
Dictionary& Dictionary::operator=(Dictionary&& o) noexcept = default;
Dictionary::~Dictionary() = default;

long Dictionary::_find(std::string_view key) const {
    // An index may exist below nine entries too, after reserve(), and then has to be complete.
    if (_index) return _index->find(_entries, key, key_hash(key));
    for (size_t i = 0; i < _entries.size(); ++i) {
        ++t_key_compares;
        if (_entries[i].first == key) return static_cast<long>(i);
    }
    return -1;
}

// Drops the index when fewer than nine entries remain, otherwise rebuilds it from scratch.
void Dictionary::_reindex() {
    if (_entries.size() < INDEX_FROM) {
        _index.reset();
        return;
    }
    if (!_index) _index = std::make_unique<Index>();
    _index->rebuild(_entries);
}

// The key must not be present yet. The returned reference lasts until the entries are next
// reallocated or moved.
Variant& Dictionary::_append(std::string_view key, Variant value) {
    _entries.emplace_back(std::string(key), std::move(value));
    const size_t n = _entries.size();
    if (!_index) {
        // The new entry is already in the vector, so the rebuild picks it up.
        if (n >= INDEX_FROM) _reindex();
    } else {
        // Grows before the insert, to keep the table at most half full: with 32 slots the 17th
        // entry makes 34 > 32 and doubles them to 64.
        if (n * 2 > _index->slots.size()) _index->grow();  // doubles: amortised constant
        _index->insert(key_hash(key), n - 1);
    }
    return _entries.back().second;
}

bool Dictionary::add(std::string_view key, Variant value) {
    const size_t n = _entries.size() + 1;
    // Without an index, or when this entry would force it to grow, a slot found now would be of no
    // use, so the check and the append run separately.
    if (!_index || n * 2 > _index->slots.size()) {
        if (has(key)) return false;
        _append(key, std::move(value));
        return true;
    }
    // One probe both checks and places the key: decoders add every key of a peer's map this way.
    const uint64_t h = key_hash(key);
    size_t slot = 0;
    if (_index->find(_entries, key, h, &slot) >= 0) return false;
    _entries.emplace_back(std::string(key), std::move(value));
    // n already counts the new entry, so it equals its position + 1.
    _index->slots[slot] = Index::tag(h) | static_cast<uint64_t>(n);
    return true;
}

const Variant* Dictionary::find(std::string_view key) const {
    long i = _find(key);
    return i < 0 ? nullptr : &_entries[static_cast<size_t>(i)].second;
}

// The pointer goes stale once an append reallocates the entries or an erase shifts them.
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
        _append(key, std::move(value));
}

// A missing key is appended with a nil value, so even a read through this can change the map.
Variant& Dictionary::operator[](std::string_view key) {
    if (Variant* v = find(key)) return *v;
    return _append(key, Variant());
}

bool Dictionary::erase(std::string_view key) {
    long i = _find(key);
    if (i < 0) return false;
    _entries.erase(_entries.begin() + i);
    // Rehashes every remaining key if an index is kept, so the cost of each erase grows with the
    // size of the map.
    _reindex();  // positions after it moved
    return true;
}

// From nine on, the index is built ahead, even on an empty map: n = 100 asks for 200 slots and
// gets 256.
void Dictionary::reserve(size_t n) {
    _entries.reserve(n);
    if (n < INDEX_FROM || (_index && _index->slots.size() >= n * 2)) return;
    if (!_index) _index = std::make_unique<Index>();
    _index->rebuild(_entries, n);
}

void Dictionary::clear() {
    _entries.clear();
    _index.reset();
}

std::vector<std::string> Dictionary::keys() const {
    std::vector<std::string> out;
    out.reserve(_entries.size());
    for (const auto& e : _entries) out.push_back(e.first);
    return out;
}

// Order does not count. Keys are unique and the sizes equal, so looking up one side's keys in the
// other is enough.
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

// Numbers do not convert: an INT of 1 gives `def`.
bool Variant::as_bool(bool def) const {
    if (auto* b = std::get_if<bool>(&_v)) return *b;
    return def;
}

int64_t Variant::as_int(int64_t def) const {
    if (auto* i = std::get_if<int64_t>(&_v)) return *i;
    if (auto* d = std::get_if<double>(&_v)) {
        // 2^63 is exact in double; anything at or beyond it does not fit.
        if (!std::isfinite(*d) || *d >= 9223372036854775808.0 || *d < -9223372036854775808.0) return def;
        // Drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2. The range test comes
        // first because casting a value that does not fit is undefined.
        return static_cast<int64_t>(*d);
    }
    return def;
}

double Variant::as_float(double def) const {
    if (auto* d = std::get_if<double>(&_v)) return *d;
    // Whole numbers beyond 2^53 may be rounded.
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

// Returns a copy of the whole list; array_ptr() gives access without one.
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
        // Two whole numbers are compared as integers, since as doubles 2^53 and 2^53 + 1 would
        // look equal. Mixed pairs go through double, so 1 equals 1.0.
        if (type() == Type::INT && o.type() == Type::INT) return std::get<int64_t>(_v) == std::get<int64_t>(o._v);
        return as_float() == o.as_float();
    }
    // Differing types are unequal here; lists and maps compare their elements through this same
    // operator.
    return _v == o._v;
}

namespace {
// The type of v decides the digits: 0.1f gives "0.1", but widened to double first it would give
// "0.10000000149011612".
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
    // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, do not turn negative and pass for
    // control characters.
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
// Reads n floats in a row from v, so callers passing a first component rely on the others
// following it directly in memory.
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
        // A real 2.0 is written as "2", just like the whole number, so the text does not preserve
        // the type.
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
                // Keys go through the same escaping as string values, so a quote inside one cannot
                // end it early.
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
