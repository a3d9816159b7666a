#pragma once
// FreeType fonts with glyph atlases per size and outline width. Headless: atlases are CPU images
// (one byte of coverage per pixel) with a version number; the GL side uploads a page when it changes.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/rect2.h"

namespace eng {

// UTF-8 helpers. Malformed bytes decode to U+FFFD, one per bad byte, so nothing is ever skipped silently.
std::u32string utf8_decode(std::string_view s);
// The same into `out`, whose storage is reused.
void utf8_decode_into(std::string_view s, std::u32string& out);
void utf8_append(std::string& out, char32_t cp);
std::string utf8_encode(const std::u32string& s);
size_t utf8_length(std::string_view s);

struct Glyph {
    Vec2 offset{0.0f};  // top-left of the bitmap from the pen on the baseline, y down
    Vec2 size{0.0f};    // bitmap size in pixels (0 for blanks)
    Vec2 uv0{0.0f}, uv1{0.0f};
    int page = -1;       // atlas page, -1 when there is no bitmap
    float advance = 0.0f;
    uint32_t index = 0;  // glyph index in the face, 0 when the face lacks the character
};

struct FontAtlasPage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // coverage, row-major, width × height
    uint64_t version = 0;         // bumps whenever pixels change
    int shelf_x = 0, shelf_y = 0, shelf_h = 0;
};

// One glyph placed on a line after shaping (kerning applied).
struct ShapedGlyph {
    char32_t cp = 0;
    float x = 0.0f;  // pen position from the start of the line
    const Glyph* glyph = nullptr;
};

// A line produced by wrapping: a range of code points of the decoded text and its width.
struct TextLine {
    size_t begin = 0, end = 0;
    float width = 0.0f;
};

class Font {
public:
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    static std::shared_ptr<Font> load_file(const std::string& path);
    static std::shared_ptr<Font> load_memory(std::vector<uint8_t> bytes);
    // The game's fonts by name ("ui", "title") from <data dir>/fonts/<name>.ttf; loaded once and shared.
    static std::shared_ptr<Font> named(const std::string& name);
    static std::string data_dir();

    const std::string& get_family() const { return _family; }
    bool has_char(char32_t cp) const;

    // Metrics in pixels for a pixel size.
    float get_ascent(int size);
    float get_descent(int size);
    float get_height(int size);  // ascent + descent: the line height

    // The glyph for a code point at a size and outline width, rasterised into the atlas on first use.
    // outline > 0 gives the stroked border of the glyph (drawn under the fill).
    const Glyph& get_glyph(char32_t cp, int size, int outline = 0);
    float get_kerning(char32_t left, char32_t right, int size);

    // Lays out one line of decoded text: pen positions with kerning.
    void shape(const char32_t* text, size_t count, int size, std::vector<ShapedGlyph>& out, int outline = 0);
    float measure(const char32_t* text, size_t count, int size);
    Vec2 get_string_size(std::string_view utf8, int size);
    // The box the pixels of one line cover, outline included: x from the pen's start, y from the
    // baseline (y down). Empty for a blank line.
    Rect2 get_ink_rect(std::u32string_view text, int size, int outline = 0);
    // Splits decoded text into lines no wider than `width` (breaking at spaces, or inside a word that is
    // wider than the line); "\n" always breaks. width <= 0 breaks only at "\n".
    std::vector<TextLine> wrap(const std::u32string& text, int size, float width);

    int get_page_count() const { return static_cast<int>(_pages.size()); }
    const FontAtlasPage& get_page(int i) const { return _pages[static_cast<size_t>(i)]; }
    size_t get_cached_glyph_count() const { return _glyphs.size(); }
    // Drops every cached glyph and page (a benchmark builds atlases from scratch with it).
    void clear_cache();

    static constexpr int PAGE_SIZE = 1024;

private:
    Font() = default;
    bool _init(std::vector<uint8_t> bytes);
    bool _set_size(int size);
    bool _place(int w, int h, int& page, int& x, int& y);
    uint32_t _index_of(char32_t cp) const;

    struct SizeMetrics {
        float ascent = 0, descent = 0;
    };
    void* _face = nullptr;  // FT_Face
    void* _stroker = nullptr;
    std::vector<uint8_t> _bytes;
    std::string _family;
    int _current_size = 0;
    bool _kerning = false;
    std::unordered_map<uint64_t, Glyph> _glyphs;  // key: code point, size, outline
    std::unordered_map<uint64_t, float> _kern_cache;  // key: both code points and the size
    mutable std::unordered_map<char32_t, uint32_t> _index_cache;
    std::map<int, SizeMetrics> _metrics;
    std::vector<FontAtlasPage> _pages;
};

}  // namespace eng
