/*
 * Turns a word and a list of Variants into one flat byte message and back. encode runs a Writer
 * over the values, recursing into lists and maps; decode runs a Reader over the bytes and rebuilds
 * the same tree. The two switches mirror each other, so a change to one needs the matching change
 * in the other. Both directions apply the same limits on size, depth and value count. A fault ends
 * as an empty vector from encode or false from decode, without a partial result.
 */
#include "engine/io/message_codec.h"

#include <cmath>
#include <cstring>

namespace eng {

namespace {

// The position of each tag is its number on the wire, so inserting or reordering entries changes
// the meaning of existing messages. Being separate from Variant::Type, these numbers stay put when
// that enum changes.
enum Tag : uint8_t { T_NIL, T_BOOL, T_INT, T_REAL, T_TEXT, T_VEC2, T_VEC3, T_COLOR, T_LIST, T_MAP, T_PACKED_F32, T_COUNT };

// Failure is sticky: a method that meets a bad value clears ok instead of returning an error, and
// encode looks at ok once at the end. Until then buf may hold bytes of a message that will be
// discarded.
class Writer {
public:
    std::vector<uint8_t> buf;
    bool ok = true;
    // Runs across the whole message, nested values included; a list of three reals costs four. Map
    // keys are not counted.
    size_t values = 0;

    void u8(uint8_t v) { buf.push_back(v); }
    void u32(uint32_t v) {
        // Shifting puts the low byte first whatever the host's byte order: 0x01020304 goes out as
        // 04 03 02 01.
        for (int i = 0; i < 4; ++i) buf.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void u64(uint64_t v) {
        for (int i = 0; i < 8; ++i) buf.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void f32(float f) {
        if (!std::isfinite(f)) ok = false;
        uint32_t u;
        std::memcpy(&u, &f, 4);
        u32(u);
    }
    void f64(double d) {
        if (!std::isfinite(d)) ok = false;
        uint64_t u;
        std::memcpy(&u, &d, 8);
        u64(u);
    }
    void bytes(const std::string& s) {
        // Leaves before the cast, so a size that does not fit 32 bits is never cut down to a wrong
        // length.
        if (s.size() > MessageCodec::MAX_MESSAGE_BYTES) {
            ok = false;
            return;
        }
        u32(static_cast<uint32_t>(s.size()));
        buf.insert(buf.end(), s.begin(), s.end());
    }
    void count(size_t n) {
        if (n > MessageCodec::MAX_MESSAGE_BYTES) ok = false;
        u32(static_cast<uint32_t>(n));
    }

    // Writes the tag, then the payload, calling itself with depth + 1 for the elements of lists
    // and maps. encode starts at depth 1, so a value at depth 32 passes and one at 33 fails.
    void value(const Variant& v, int depth) {
        if (!ok) return;
        // The size is tested before each value, so buf can pass the limit by one value's bytes
        // before the walk stops; encode therefore tests the final size again.
        if (depth > MessageCodec::MAX_DEPTH || buf.size() > MessageCodec::MAX_MESSAGE_BYTES ||
            ++values > MessageCodec::MAX_VALUES) {
            ok = false;
            return;
        }
        switch (v.type()) {
            case Variant::Type::NIL: u8(T_NIL); break;
            case Variant::Type::BOOL: u8(T_BOOL); u8(v.as_bool() ? 1 : 0); break;
            // The cast keeps the two's complement bits, so -1 becomes eight FF bytes and Reader's
            // cast back restores it.
            case Variant::Type::INT: u8(T_INT); u64(static_cast<uint64_t>(v.as_int())); break;
            case Variant::Type::FLOAT: u8(T_REAL); f64(v.as_float()); break;
            case Variant::Type::STRING:
                u8(T_TEXT);
                if (!is_valid_utf8(v.string_ptr()->data(), v.string_ptr()->size())) ok = false;
                bytes(*v.string_ptr());
                break;
            case Variant::Type::VEC2: {
                Vec2 x = v.as_vec2();
                u8(T_VEC2); f32(x.x); f32(x.y);
                break;
            }
            case Variant::Type::VEC3: {
                Vec3 x = v.as_vec3();
                u8(T_VEC3); f32(x.x); f32(x.y); f32(x.z);
                break;
            }
            case Variant::Type::COLOR: {
                Color c = v.as_color();
                u8(T_COLOR); f32(c.r); f32(c.g); f32(c.b); f32(c.a);
                break;
            }
            case Variant::Type::ARRAY:
                u8(T_LIST);
                count(v.array_ptr()->size());
                for (const auto& e : *v.array_ptr()) value(e, depth + 1);
                break;
            case Variant::Type::DICTIONARY:
                u8(T_MAP);
                count(v.dict_ptr()->size());
                for (const auto& [k, e] : *v.dict_ptr()) {
                    if (!is_valid_utf8(k.data(), k.size())) ok = false;
                    bytes(k);
                    value(e, depth + 1);
                }
                break;
            case Variant::Type::PACKED_FLOAT32_ARRAY:
                // Elements carry no tags: 1,000 reals take 1 + 4 + 4,000 = 4,005 bytes, against
                // 9,005 as a list of T_REAL values.
                u8(T_PACKED_F32);
                count(v.packed_f32_ptr()->size());
                for (float f : *v.packed_f32_ptr()) f32(f);
                break;
        }
    }
};

// A cursor over borrowed bytes, which must outlive it. Each read checks what is left before it
// advances, which keeps _i <= _n and left() from wrapping. A failed read does not rewind, so the
// caller has to give up on the message.
class Reader {
public:
    Reader(const uint8_t* d, size_t n) : _d(d), _n(n) {}

    size_t left() const { return _n - _i; }
    bool u8(uint8_t& v) {
        if (left() < 1) return false;
        v = _d[_i++];
        return true;
    }
    bool u32(uint32_t& v) {
        if (left() < 4) return false;
        v = 0;
        // The byte is widened to unsigned before the shift; as a promoted int, a high byte shifted
        // by 24 would run into the sign bit.
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(_d[_i + i]) << (8 * i);
        _i += 4;
        return true;
    }
    bool u64(uint64_t& v) {
        if (left() < 8) return false;
        v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(_d[_i + i]) << (8 * i);
        _i += 8;
        return true;
    }
    bool f32(float& f) {
        uint32_t u;
        if (!u32(u)) return false;
        std::memcpy(&f, &u, 4);
        return std::isfinite(f);
    }
    bool f64(double& d) {
        uint64_t u;
        if (!u64(u)) return false;
        std::memcpy(&d, &u, 8);
        return std::isfinite(d);
    }
    // For a length already read, such as the word's one-byte length; the overload below reads a
    // 32-bit length first.
    bool text(std::string& s, size_t len) {
        if (len > left()) return false;
        const char* p = reinterpret_cast<const char*>(_d + _i);
        if (!is_valid_utf8(p, len)) return false;
        s.assign(p, len);
        _i += len;
        return true;
    }
    bool text(std::string& s) {
        uint32_t len;
        return u32(len) && text(s, len);
    }
    // A count of items that take at least `min_bytes` each must fit in what is left.
    bool count(uint32_t& n, size_t min_bytes) { return u32(n) && static_cast<uint64_t>(n) * min_bytes <= left(); }

    // Assigns out only once the value is complete, so a failure inside a list or map drops the
    // partly built container. The depth test also bounds the recursion that nested input can
    // cause.
    bool value(Variant& out, int depth) {
        if (depth > MessageCodec::MAX_DEPTH || ++_values > MessageCodec::MAX_VALUES) return false;
        uint8_t tag;
        if (!u8(tag)) return false;
        switch (tag) {
            case T_NIL: out = Variant(); return true;
            case T_BOOL: {
                uint8_t b;
                // Accepting only 0 and 1 leaves each flag a single encoding.
                if (!u8(b) || b > 1) return false;
                out = b == 1;
                return true;
            }
            case T_INT: {
                uint64_t u;
                if (!u64(u)) return false;
                out = static_cast<int64_t>(u);
                return true;
            }
            case T_REAL: {
                double d;
                if (!f64(d)) return false;
                out = d;
                return true;
            }
            case T_TEXT: {
                std::string s;
                if (!text(s)) return false;
                out = std::move(s);
                return true;
            }
            case T_VEC2: {
                Vec2 v;
                if (!f32(v.x) || !f32(v.y)) return false;
                out = v;
                return true;
            }
            case T_VEC3: {
                Vec3 v;
                if (!f32(v.x) || !f32(v.y) || !f32(v.z)) return false;
                out = v;
                return true;
            }
            case T_COLOR: {
                Color c;
                if (!f32(c.r) || !f32(c.g) || !f32(c.b) || !f32(c.a)) return false;
                out = c;
                return true;
            }
            case T_LIST: {
                uint32_t n;
                // The smallest element is a lone nil tag, one byte. Checking this first keeps a
                // huge count in a short message from reaching reserve.
                if (!count(n, 1)) return false;
                Array a;
                a.reserve(n);
                for (uint32_t i = 0; i < n; ++i) {
                    Variant e;
                    if (!value(e, depth + 1)) return false;
                    a.push_back(std::move(e));
                }
                out = std::move(a);
                return true;
            }
            case T_MAP: {
                uint32_t n;
                // An entry takes at least 5 bytes: 4 for the length of an empty key and 1 for a
                // nil tag. With 20 bytes left, a count of 4 passes and 5 fails.
                if (!count(n, 5)) return false;
                Dictionary d;
                d.reserve(n);
                for (uint32_t i = 0; i < n; ++i) {
                    std::string k;
                    Variant e;
                    if (!text(k) || !value(e, depth + 1)) return false;
                    if (!d.add(k, std::move(e))) return false;  // a duplicate key is malformed
                }
                out = std::move(d);
                return true;
            }
            case T_PACKED_F32: {
                uint32_t n;
                if (!count(n, 4)) return false;
                PackedFloat32Array p(n);
                for (uint32_t i = 0; i < n; ++i)
                    if (!f32(p[i])) return false;
                out = std::move(p);
                return true;
            }
            default: return false;
        }
    }

private:
    const uint8_t* _d;
    size_t _n;
    size_t _i = 0;
    size_t _values = 0;
};

}  // namespace

// Decodes each sequence to its code point and then checks the range, since the bit patterns alone
// would let overlong forms and surrogates through. Empty input is valid.
bool is_valid_utf8(const char* s, size_t n) {
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    size_t i = 0;
    while (i < n) {
        unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        uint32_t cp;
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // Catches a sequence cut off by the end of the input before its bytes are read; i < n
        // here, so the subtraction cannot wrap.
        if (n - i < len) return false;
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes (3 << 6) | 0x29
            // = 0xE9.
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Indexed by sequence length: the lowest code point that needs that many bytes. C0 80
        // decodes to 0, below 0x80, and is refused as overlong.
        static const uint32_t min_cp[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < min_cp[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

// An empty result can only mean failure, because the shortest message has 6 bytes: a length, a
// one-byte word and a zero count.
std::vector<uint8_t> MessageCodec::encode(const std::string& word, const Array& values) {
    if (word.empty() || word.size() > MAX_WORD_BYTES || !is_valid_utf8(word.data(), word.size())) return {};
    Writer w;
    w.u8(static_cast<uint8_t>(word.size()));
    w.buf.insert(w.buf.end(), word.begin(), word.end());
    w.count(values.size());
    for (const auto& v : values) w.value(v, 1);
    if (!w.ok || w.buf.size() > MAX_MESSAGE_BYTES) return {};
    // buf is a member, not a local variable, so without the move the return would copy it.
    return std::move(w.buf);
}

// Builds into locals and moves them out after the last check, so a fault at the final byte still
// leaves the caller's word and values as they were.
bool MessageCodec::decode(const uint8_t* data, size_t size, std::string& word, Array& values) {
    if (!data || size > MAX_MESSAGE_BYTES) return false;
    Reader r(data, size);
    uint8_t wlen;
    std::string w;
    if (!r.u8(wlen) || wlen == 0 || wlen > MAX_WORD_BYTES || !r.text(w, wlen)) return false;
    uint32_t n;
    if (!r.count(n, 1)) return false;
    Array vals;
    vals.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        Variant v;
        if (!r.value(v, 1)) return false;
        vals.push_back(std::move(v));
    }
    if (r.left() != 0) return false;
    word = std::move(w);
    values = std::move(vals);
    return true;
}

}  // namespace eng
