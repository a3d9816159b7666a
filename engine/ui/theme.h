#pragma once
// Look values of controls by control type and item name: style boxes, fonts, font sizes, colours, constants
// and icons. Controls look items up through their own overrides, the themes of their ancestors and the
// engine's default theme (see Control::get_theme_color for the order).
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/color.h"
#include "engine/render/texture.h"
#include "engine/ui/style_box.h"

namespace eng {

class Font;

class Theme {
public:
    std::shared_ptr<StyleBox> get_stylebox(const std::string& name, const std::string& type) const;
    std::shared_ptr<Font> get_font(const std::string& name, const std::string& type) const;
    std::optional<int> get_font_size(const std::string& name, const std::string& type) const;
    std::optional<Color> get_color(const std::string& name, const std::string& type) const;
    std::optional<int> get_constant(const std::string& name, const std::string& type) const;
    std::shared_ptr<Texture> get_icon(const std::string& name, const std::string& type) const;

    void set_stylebox(const std::string& name, const std::string& type, std::shared_ptr<StyleBox> sb);
    void set_font(const std::string& name, const std::string& type, std::shared_ptr<Font> f);
    void set_font_size(const std::string& name, const std::string& type, int size);
    void set_color(const std::string& name, const std::string& type, const Color& c);
    void set_constant(const std::string& name, const std::string& type, int v);
    void set_icon(const std::string& name, const std::string& type, std::shared_ptr<Texture> t);

    // Used when no type in the chain has a font or font size of that name.
    std::shared_ptr<Font> default_font;
    int default_font_size = -1;

    // A variation reads its own items first, then those of its base type.
    void set_type_variation(const std::string& variation, const std::string& base) {
        _variations[variation] = base;
        _changed();
    }
    std::string get_type_variation_base(const std::string& variation) const;

    // The engine's theme, consulted after every theme of the tree.
    static std::shared_ptr<Theme> get_default();

    // Bumped by every change to any theme's items: controls remember their answers until it moves.
    static uint64_t generation() { return _generation.load(std::memory_order_relaxed); }

private:
    static void _changed() { _generation.fetch_add(1, std::memory_order_relaxed); }
    static inline std::atomic<uint64_t> _generation{1};

    template <class T>
    using Table = std::map<std::string, std::map<std::string, T>>;
    template <class T>
    static const T* _find(const Table<T>& t, const std::string& name, const std::string& type);

    Table<std::shared_ptr<StyleBox>> _styleboxes;
    Table<std::shared_ptr<Font>> _fonts;
    Table<int> _font_sizes;
    Table<Color> _colors;
    Table<int> _constants;
    Table<std::shared_ptr<Texture>> _icons;
    std::map<std::string, std::string> _variations;
};

}  // namespace eng
