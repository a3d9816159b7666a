#pragma once
// ConfigFile: sections of typed keys in a readable INI-like text, key order kept.
//   [section]
//   flag=true
//   whole=42
//   real=0.5                 (a real always has '.', 'e', inf or nan)
//   text="Привет \"мир\""
//   list=[1, "a", 2.5]
//   map={"k": 1}
//   v=Vector3(1, 2, 3)       also Vector2(..), Color(r, g, b, a), PackedFloat32Array(..), null
// Reading never fails on content: a line that does not parse is skipped (its key stays unset).
// A UTF-8 byte-order mark at the start is ignored.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/variant.h"

namespace eng {

class ConfigFile {
public:
    // Stores the value (null included). Refuses names that could not be read back (newlines, '=', ']'...).
    bool set_value(std::string_view section, std::string_view key, Variant value);
    Variant get_value(std::string_view section, std::string_view key, const Variant& def = Variant()) const;
    bool has_section(std::string_view section) const;
    bool has_section_key(std::string_view section, std::string_view key) const;
    bool erase_section(std::string_view section);
    bool erase_section_key(std::string_view section, std::string_view key);  // drops the section when emptied
    std::vector<std::string> get_sections() const;
    std::vector<std::string> get_section_keys(std::string_view section) const;
    void clear() { _sections.clear(); }

    // Replaces the contents with what `text` holds; returns how many non-empty lines were skipped.
    int parse(std::string_view text);
    std::string encode_to_text() const;

    // False when the file cannot be read (contents unchanged); a damaged file loads what it can.
    bool load(const std::string& path);
    enum class UserFile { MISSING, LOADED, SET_ASIDE };
    // For a file the player's data lives in: a file that cannot be read, or of which not one key could
    // be read, is renamed aside (set_aside) before anything can overwrite it, and the contents stay empty.
    UserFile load_user_file(const std::string& path);
    // Written to a temporary file, then renamed over the old one.
    bool save(const std::string& path) const;

    int skipped_lines() const { return _skipped; }

private:
    Dictionary _sections;  // name -> Dictionary of its keys, in file order
    int _skipped = 0;
    Dictionary* _section(std::string_view name);
    const Dictionary* _section(std::string_view name) const;
};

// One value in the text form above, on one line.
std::string variant_to_text(const Variant& v);
// Parses exactly one value (surrounding spaces allowed); false on any fault, `out` untouched.
bool parse_variant_text(std::string_view text, Variant& out);

}  // namespace eng
