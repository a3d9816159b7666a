/*
 * Keeps sections of typed values in memory and converts them to and from INI-like text. Reading
 * goes from load() through parse(), which splits the text into lines, tracks the current section
 * and hands the text after '=' to ValueParser, a recursive-descent parser for one value. Writing
 * goes the other way: encode_to_text() walks the sections and write_value() prints each value in a
 * form that ValueParser reads back with the same type. Both set_value() and parse() check names
 * with valid_name(), so that stored names survive the round trip. load_user_file() adds the
 * handling of files that yield nothing.
 */
#include "engine/io/config_file.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "engine/io/files.h"

namespace eng {

namespace {

// Bounds the recursion of value(), so deeply nested brackets cannot exhaust the stack. The
// outermost value has depth 0, so a value at depth 32 is accepted and one at depth 33 makes the
// whole line fail.
constexpr int MAX_DEPTH = 32;
constexpr size_t MAX_USER_FILE = 16u << 20;  // bytes; a settings or records file is a few hundred

// '\n' is absent because parse() has already split the text there. '\r' is included so that lines
// ending in "\r\n" lose it when trimmed.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// Three bytes are enough because the caller passes at most four hex digits, that is up to 0xFFFF.
// For 0x41F the middle branch gives 0xC0 | 0x10 = 0xD0, then 0x80 | 0x1F = 0x9F.
void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Recursive descent over one line of value text.
class ValueParser {
public:
    explicit ValueParser(std::string_view s) : _s(s) {}

    // Succeeds only when nothing but spaces follows the value. "1 2" fails: value() stops after
    // the 1, skip() moves to the 2, and the cursor is not at the end.
    bool parse_all(Variant& out) {
        if (!value(out, 0)) return false;
        skip();
        return _i == _s.size();
    }

private:
    std::string_view _s;
    // Cursor into _s, never beyond its size; word() depends on that, since substr() throws for a
    // start past the end.
    size_t _i = 0;

    void skip() {
        while (_i < _s.size() && is_space(_s[_i])) ++_i;
    }
    // Skips spaces first, and they stay skipped even when the character is not there. Callers can
    // therefore try eat(']') and then eat(',') at the same spot.
    bool eat(char c) {
        skip();
        if (_i < _s.size() && _s[_i] == c) {
            ++_i;
            return true;
        }
        return false;
    }
    // Matches whole words only: "nullable" is not taken as null, because a letter follows. The
    // cursor stays put on a mismatch, so value() can try one word after another.
    bool word(std::string_view w) {
        if (_s.substr(_i, w.size()) != w) return false;
        size_t e = _i + w.size();
        if (e < _s.size() && (std::isalnum(static_cast<unsigned char>(_s[e])) || _s[e] == '_')) return false;
        _i = e;
        return true;
    }

    // The first character or word decides the type. number() comes last because it refuses
    // whatever does not start like a number, so an unknown word such as yes fails there.
    bool value(Variant& out, int depth) {
        if (depth > MAX_DEPTH) return false;
        skip();
        if (_i >= _s.size()) return false;
        char c = _s[_i];
        if (c == '"') {
            std::string s;
            if (!string(s)) return false;
            out = std::move(s);
            return true;
        }
        if (c == '[') return list(out, depth);
        if (c == '{') return map(out, depth);
        if (word("null")) return out = Variant(), true;
        if (word("true")) return out = Variant(true), true;
        if (word("false")) return out = Variant(false), true;
        if (word("Vector2")) return reals_into(out, 2, 2);
        if (word("Vector3")) return reals_into(out, 3, 3);
        if (word("Color")) return reals_into(out, 3, 4);
        if (word("PackedFloat32Array")) return reals_into(out, 0, SIZE_MAX);
        return number(out);
    }

    // Gives an INT for plain digits and a FLOAT once a '.' or an exponent appears, so 1 and 1.0
    // keep different types. The loop only finds where the number ends; from_chars then judges
    // whether it is well formed.
    bool number(Variant& out) {
        size_t start = _i;
        bool neg = false;
        if (_i < _s.size() && (_s[_i] == '-' || _s[_i] == '+')) {
            neg = _s[_i] == '-';
            ++_i;
        }
        // Tested after the sign, so "-inf" works, and before the digit scan, which would find no
        // digits here.
        if (word("inf")) return out = Variant(neg ? -INFINITY : INFINITY), true;
        if (word("nan")) return out = Variant(std::numeric_limits<double>::quiet_NaN()), true;
        size_t end = _i;
        bool real = false;
        while (end < _s.size()) {
            char c = _s[end];
            if (std::isdigit(static_cast<unsigned char>(c))) {
                ++end;
            } else if (c == '.' || c == 'e' || c == 'E') {
                real = true;
                // A sign inside the number is accepted only right after an exponent letter, as in
                // 1e-5. Reading end - 1 stays in range because a sign at the very start was
                // consumed above.
                ++end;
            } else if ((c == '-' || c == '+') && (_s[end - 1] == 'e' || _s[end - 1] == 'E')) {
                ++end;
            } else {
                break;
            }
        }
        if (end == _i) return false;
        // from_chars takes no leading '+'.
        std::string_view body = _s.substr(_s[start] == '+' ? start + 1 : start, end - (_s[start] == '+' ? start + 1 : start));
        if (real) {
            double d = 0.0;
            auto r = std::from_chars(body.data(), body.data() + body.size(), d);
            // The scan lets "1.2.3" through as one piece; from_chars stops at the second dot, so
            // the pointer check refuses it. A real out of range is refused through ec.
            if (r.ec != std::errc() || r.ptr != body.data() + body.size()) return false;
            out = d;
        } else {
            int64_t v = 0;
            auto r = std::from_chars(body.data(), body.data() + body.size(), v);
            // A whole number that does not fit 64 signed bits is refused, not turned into a real.
            if (r.ec != std::errc() || r.ptr != body.data() + body.size()) return false;
            out = v;
        }
        _i = end;
        return true;
    }

    // Call it with the cursor on the opening quote. Bytes other than '"' and '\\' are copied
    // unchanged, so UTF-8 text passes through; an unknown escape fails the whole string.
    bool string(std::string& out) {
        ++_i;  // opening quote
        while (_i < _s.size()) {
            char c = _s[_i++];
            if (c == '"') return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (_i >= _s.size()) return false;
            char e = _s[_i++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case 'u': {
                    if (_i + 4 > _s.size()) return false;
                    uint32_t cp = 0;
                    auto r = std::from_chars(_s.data() + _i, _s.data() + _i + 4, cp, 16);
                    if (r.ec != std::errc() || r.ptr != _s.data() + _i + 4) return false;
                    // Surrogate halves have no UTF-8 form of their own. They are not joined here
                    // either, so characters above 0xFFFF must stand in the text directly, not as a
                    // pair of escapes.
                    if (cp >= 0xD800 && cp <= 0xDFFF) return false;
                    append_utf8(out, cp);
                    _i += 4;
                    break;
                }
                default: return false;
            }
        }
        return false;  // unterminated
    }

    // After a comma another value is required, so "[1,]" fails: value() meets ']' and number()
    // finds no digits. The list reaches `out` only once it is closed.
    bool list(Variant& out, int depth) {
        ++_i;
        Array a;
        if (eat(']')) return out = std::move(a), true;
        for (;;) {
            Variant v;
            if (!value(v, depth + 1)) return false;
            a.push_back(std::move(v));
            if (eat(']')) break;
            if (!eat(',')) return false;
        }
        out = std::move(a);
        return true;
    }

    // Follows the pattern of list(), but each entry needs a quoted key and a ':'. The quote is
    // checked here because string() steps over its first character without looking at it.
    bool map(Variant& out, int depth) {
        ++_i;
        Dictionary d;
        if (eat('}')) return out = std::move(d), true;
        for (;;) {
            skip();
            if (_i >= _s.size() || _s[_i] != '"') return false;
            std::string k;
            if (!string(k)) return false;
            if (!eat(':')) return false;
            Variant v;
            if (!value(v, depth + 1)) return false;
            d.set(k, std::move(v));
            if (eat('}')) break;
            if (!eat(',')) return false;
        }
        out = std::move(d);
        return true;
    }

    // "(a, b, ...)" with between min_n and max_n numbers.
    bool reals(std::vector<float>& vals, size_t min_n, size_t max_n) {
        // Empty brackets parse as zero numbers and the count check decides: PackedFloat32Array()
        // is a valid empty array, while Vector2() fails.
        if (!eat('(')) return false;
        if (!eat(')')) {
            for (;;) {
                Variant v;
                skip();
                if (!number(v)) return false;
                vals.push_back(static_cast<float>(v.as_float()));
                if (eat(')')) break;
                if (!eat(',')) return false;
            }
        }
        return vals.size() >= min_n && vals.size() <= max_n;
    }

    bool reals_into(Variant& out, size_t min_n, size_t max_n) {
        std::vector<float> v;
        if (!reals(v, min_n, max_n)) return false;
        // max_n doubles as the choice of type, so the limits passed by value() must stay distinct.
        // Color takes 3 or 4 numbers: Color(1, 0, 0) gets alpha 1.0.
        if (max_n == 2) {
            out = Vec2(v[0], v[1]);
        } else if (max_n == 3) {
            out = Vec3(v[0], v[1], v[2]);
        } else if (max_n == 4) {
            out = Color(v[0], v[1], v[2], v.size() > 3 ? v[3] : 1.0f);
        } else {
            out = PackedFloat32Array(std::move(v));
        }
        return true;
    }
};

void write_value(std::string& out, const Variant& v);

// `f` points at n floats in a row. For vectors and colours the caller passes the address of the
// first component, so those types must keep their components adjacent and in this order.
void write_floats(std::string& out, const char* name, const float* f, size_t n) {
    out += name;
    out += '(';
    for (size_t i = 0; i < n; ++i) {
        if (i) out += ", ";
        out += format_real_f32(f[i]);
    }
    out += ')';
}

void write_value(std::string& out, const Variant& v) {
    switch (v.type()) {
        case Variant::Type::FLOAT: {
            std::string s = format_real(v.as_float());
            // Keeps a real from being read back as a whole number: "42" becomes "42.0". Text with
            // a '.', an exponent, inf or nan already contains one of these characters and is left
            // alone.
            if (s.find_first_of(".eni") == std::string::npos) s += ".0";
            out += s;
            break;
        }
        case Variant::Type::STRING: out += quote_string(*v.string_ptr()); break;
        case Variant::Type::VEC2: {
            Vec2 x = v.as_vec2();
            write_floats(out, "Vector2", &x.x, 2);
            break;
        }
        case Variant::Type::VEC3: {
            Vec3 x = v.as_vec3();
            write_floats(out, "Vector3", &x.x, 3);
            break;
        }
        case Variant::Type::COLOR: {
            Color c = v.as_color();
            write_floats(out, "Color", &c.r, 4);
            break;
        }
        case Variant::Type::PACKED_FLOAT32_ARRAY: {
            const auto& p = *v.packed_f32_ptr();
            write_floats(out, "PackedFloat32Array", p.data(), p.size());
            break;
        }
        case Variant::Type::ARRAY: {
            out += '[';
            bool first = true;
            for (const auto& e : *v.array_ptr()) {
                if (!first) out += ", ";
                first = false;
                write_value(out, e);
            }
            out += ']';
            break;
        }
        case Variant::Type::DICTIONARY: {
            out += '{';
            bool first = true;
            for (const auto& [k, e] : *v.dict_ptr()) {
                if (!first) out += ", ";
                first = false;
                out += quote_string(k);
                out += ": ";
                write_value(out, e);
            }
            out += '}';
            break;
        }
        default: out += v.to_string(); break;  // null, bool, int
    }
}

// Refuses names that parse() would read differently. Outer spaces would be trimmed, a key a=b
// would be cut at its '=', and a key starting with '[', ';' or '#' would look like a header or a
// comment. An empty section name is allowed and stands for keys outside any section; an empty key
// is not.
bool valid_name(std::string_view s, bool is_key) {
    if (s != trim(s)) return false;
    for (char c : s)
        if (c == '\n' || c == '\r' || c == ']' || (is_key && c == '=')) return false;
    if (is_key && (s.empty() || s[0] == '[' || s[0] == ';' || s[0] == '#')) return false;
    return true;
}

}  // namespace

std::string variant_to_text(const Variant& v) {
    std::string out;
    write_value(out, v);
    return out;
}

// Parses into a local because ValueParser may assign a value and fail afterwards, as with trailing
// text.
bool parse_variant_text(std::string_view text, Variant& out) {
    Variant v;
    ValueParser p(text);
    if (!p.parse_all(v)) return false;
    out = std::move(v);
    return true;
}

// Null when there is no such section. The pointer leads into _sections, so it must not be used
// after that section is erased or the contents are cleared.
Dictionary* ConfigFile::_section(std::string_view name) {
    Variant* v = _sections.find(name);
    return v ? v->dict_ptr() : nullptr;
}

const Dictionary* ConfigFile::_section(std::string_view name) const {
    const Variant* v = _sections.find(name);
    return v ? v->dict_ptr() : nullptr;
}

// Names are checked before anything is touched, so a refused call does not leave a new empty
// section behind.
bool ConfigFile::set_value(std::string_view section, std::string_view key, Variant value) {
    if (!valid_name(section, false) || !valid_name(key, true)) return false;
    Dictionary* d = _section(section);
    if (!d) {
        Variant& fresh = _sections[section];
        fresh = Dictionary();
        d = fresh.dict_ptr();
    }
    d->set(key, std::move(value));
    return true;
}

Variant ConfigFile::get_value(std::string_view section, std::string_view key, const Variant& def) const {
    const Dictionary* d = _section(section);
    return d ? d->get(key, def) : def;
}

bool ConfigFile::has_section(std::string_view section) const { return _section(section) != nullptr; }

bool ConfigFile::has_section_key(std::string_view section, std::string_view key) const {
    const Dictionary* d = _section(section);
    return d && d->has(key);
}

bool ConfigFile::erase_section(std::string_view section) { return _sections.erase(section); }

bool ConfigFile::erase_section_key(std::string_view section, std::string_view key) {
    Dictionary* d = _section(section);
    if (!d || !d->erase(key)) return false;
    // `d` points into the section being erased and must not be used after this. Only this path
    // drops emptied sections; a bare header read by parse() does stay as an empty section.
    if (d->empty()) erase_section(section);
    return true;
}

std::vector<std::string> ConfigFile::get_sections() const {
    return _sections.keys();
}

std::vector<std::string> ConfigFile::get_section_keys(std::string_view section) const {
    const Dictionary* d = _section(section);
    return d ? d->keys() : std::vector<std::string>{};
}

// Starts from nothing, so keys from an earlier parse do not survive. Until the first header
// `current` is empty, which files those keys under the unnamed section.
int ConfigFile::parse(std::string_view text) {
    _sections.clear();
    _skipped = 0;
    std::string current;
    size_t pos = 0;
    // Editors on some systems start a text file with a byte-order mark.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string_view line = trim(text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos));
        // Moved on before the line is examined, so that every `continue` below still advances to
        // the next line.
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            if (line.back() != ']') {
                ++_skipped;
                continue;
            }
            // The line has at least two characters here, since a lone "[" does not end in ']'.
            // "[]" gives the empty name and leads back to the keys outside sections.
            std::string_view name = trim(line.substr(1, line.size() - 2));
            if (!valid_name(name, false)) {
                ++_skipped;
                continue;
            }
            current = std::string(name);
            // A header that appears twice reopens its section and adds to it instead of emptying
            // it.
            if (!_section(current)) _sections.set(current, Dictionary());
            continue;
        }
        // Cuts at the first '=', so the value may contain more: text="a=b" gives the key text and
        // the string a=b.
        size_t eq = line.find('=');
        Variant v;
        if (eq == std::string_view::npos || !parse_variant_text(line.substr(eq + 1), v) ||
            !set_value(current, trim(line.substr(0, eq)), std::move(v))) {
            ++_skipped;
        }
    }
    return _skipped;
}

std::string ConfigFile::encode_to_text() const {
    std::string out;
    // Keys outside any section go first, without a header.
    if (const Dictionary* d = _section(""))
        for (const auto& [k, v] : *d) out += k + "=" + variant_to_text(v) + "\n";
    for (const auto& [name, section] : _sections) {
        if (name.empty()) continue;
        // Every entry of _sections is a Dictionary, because set_value() and parse() store nothing
        // else there; the pointer is therefore not checked.
        const Dictionary& d = *section.dict_ptr();
        if (!out.empty()) out += "\n";
        out += "[" + name + "]\n\n";
        for (const auto& [k, v] : d) out += k + "=" + variant_to_text(v) + "\n";
    }
    return out;
}

// True means the file was read, even if no line of it parsed; skipped_lines() tells how many were
// passed over.
bool ConfigFile::load(const std::string& path) {
    auto text = read_file(path, MAX_USER_FILE);
    if (!text) return false;
    parse(*text);
    return true;
}

ConfigFile::UserFile ConfigFile::load_user_file(const std::string& path) {
    clear();
    if (!file_exists(path)) return UserFile::MISSING;
    bool readable = load(path);
    // An empty file or one of comments alone skips no lines and counts as loaded. Once lines were
    // skipped, at least one key must have been read; section headers by themselves do not count.
    if (readable && _skipped > 0) {
        readable = false;
        for (const auto& [name, d] : _sections)
            if (!d.dict_ptr()->empty()) readable = true;
    }
    if (readable) return UserFile::LOADED;
    // Removes the empty sections that parse() may have left from bare headers.
    clear();
    std::error_code ec;
    // Asked before the rename, while the file still has this name. The error_code form does not
    // throw, and a failure only changes the wording of the message.
    const uintmax_t size = std::filesystem::file_size(path, ec);
    const std::string to = set_aside(path);
    // The player's data is not lost: say where it went, and why.
    std::fprintf(stderr, "tidefall: %s %s; %s\n", path.c_str(),
                 !ec && size > MAX_USER_FILE ? "is too large to read" : "holds nothing readable",
                 to.empty() ? "it could not be moved aside" : ("kept as " + to).c_str());
    return UserFile::SET_ASIDE;
}

bool ConfigFile::save(const std::string& path) const { return write_file_safe(path, encode_to_text()); }

}  // namespace eng
