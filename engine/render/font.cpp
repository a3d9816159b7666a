/*
 * Decodes UTF-8 text, rasterises glyphs through FreeType on first use into atlas pages, and
 * measures, shapes and wraps lines from those cached glyphs. Layout calls go through get_glyph and
 * get_kerning, which select the pixel size on the face before asking FreeType for anything. The
 * face holds a single current size that all these calls share, and even the const lookup fills a
 * cache, so a Font must not be used from two threads at once. Pointers to glyphs stay valid until
 * clear_cache or the font's destruction.
 */
#include "engine/render/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/data_paths.h"

namespace eng {

namespace {

// Initialised once, on the first call; a failure is remembered as null and makes every font load
// fail. The library is never released, so fonts held in static storage can still close their faces
// at exit.
FT_Library ft_library() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) l = nullptr;
        return l;
    }();
    return lib;
}

constexpr char32_t REPLACEMENT = 0xFFFD;
constexpr int MAX_SIZE = 512;
constexpr int MAX_OUTLINE = 64;
// Page versions are unique across fonts and cache clears, so an uploaded copy is never mistaken for current.
uint64_t g_page_version = 0;

// Packs the outline into bits 0-7, the size into bits 8-17 and the code point from bit 24 up: 'A'
// at size 16 with outline 2 gives 0x41001002. Callers clamp size and outline first, so the masks
// drop nothing and two glyphs cannot share a key.
uint64_t glyph_key(char32_t cp, int size, int outline) {
    return (uint64_t(cp) << 24) | (uint64_t(size & 0x3FF) << 8) | uint64_t(outline & 0xFF);
}

bool is_space(char32_t c) { return c == U' ' || c == U'\t'; }

}  // namespace

std::u32string utf8_decode(std::string_view s) {
    std::u32string out;
    utf8_decode_into(s, out);
    return out;
}

void utf8_decode_into(std::string_view s, std::u32string& out) {
    out.clear();
    // Each step consumes at least one byte per code point, so the byte count is an upper bound.
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the sequence length; 0 marks a stray continuation byte or
        // an impossible lead.
        int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + static_cast<size_t>(len) > s.size()) {
            out.push_back(REPLACEMENT);
            ++i;
            continue;
        }
        // Keeps the lead byte's payload bits; each continuation byte then adds six. E2 82 AC
        // becomes 0x2, then 0x82, then 0x20AC.
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((cc & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Reject overlong forms, surrogates and values past U+10FFFF.
        static constexpr char32_t MIN_FOR_LEN[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (!ok || cp < MIN_FOR_LEN[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(REPLACEMENT);
            // Only the lead byte is consumed, so decoding resumes at the very next byte: the
            // overlong pair C0 80 yields two replacements.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<size_t>(len);
    }
}

void utf8_append(std::string& out, char32_t cp) {
    // Surrogates and values past U+10FFFF are replaced, so the output is always well-formed for
    // what is appended. U+00E9 takes the two-byte form, C3 A9.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = REPLACEMENT;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string utf8_encode(const std::u32string& s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s) utf8_append(out, c);
    return out;
}

// Counts code points, not bytes or glyphs; each malformed byte counts as one.
size_t utf8_length(std::string_view s) { return utf8_decode(s).size(); }

// The face reads from _bytes, which is still alive here because members are destroyed after this
// body runs.
Font::~Font() {
    if (_stroker) FT_Stroker_Done(static_cast<FT_Stroker>(_stroker));
    if (_face) FT_Done_Face(static_cast<FT_Face>(_face));
}

// Returns null when the file cannot be opened; an empty file is turned down later by _init.
std::shared_ptr<Font> Font::load_file(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    std::vector<uint8_t> bytes;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return load_memory(std::move(bytes));
}

std::shared_ptr<Font> Font::load_memory(std::vector<uint8_t> bytes) {
    // The constructor is private, so make_shared could not call it.
    std::shared_ptr<Font> font(new Font());
    if (!font->_init(std::move(bytes))) return nullptr;
    return font;
}

// The eng:: qualifier matters: without it the function would call itself.
std::string Font::data_dir() { return eng::data_dir(); }

std::shared_ptr<Font> Font::named(const std::string& name) {
    static std::map<std::string, std::shared_ptr<Font>> cache;
    auto it = cache.find(name);
    if (it != cache.end()) return it->second;
    // Names are plain words; anything else would reach outside the fonts folder.
    if (name.empty() || name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_-") != std::string::npos)
        return nullptr;
    auto font = load_file(data_dir() + "/fonts/" + name + ".ttf");
    // Only successes are cached, so a name whose file was absent is tried again on the next call.
    if (font) cache[name] = font;
    return font;
}

bool Font::_init(std::vector<uint8_t> bytes) {
    FT_Library lib = ft_library();
    if (!lib || bytes.empty()) return false;
    // FreeType does not copy a memory font, so the bytes must be in their final place before the
    // face opens and stay unchanged while it lives.
    _bytes = std::move(bytes);
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(lib, _bytes.data(), static_cast<FT_Long>(_bytes.size()), 0, &face) != 0) return false;
    if (!FT_IS_SCALABLE(face)) {
        FT_Done_Face(face);
        return false;
    }
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    _face = face;
    _family = face->family_name ? face->family_name : "";
    _kerning = FT_HAS_KERNING(face);
    FT_Stroker stroker = nullptr;
    // A missing stroker does not fail the load; get_glyph then renders the plain fill for outlined
    // requests.
    if (FT_Stroker_New(lib, &stroker) == 0) _stroker = stroker;
    return true;
}

// Index 0 means the face lacks the character, and that answer is cached too.
uint32_t Font::_index_of(char32_t cp) const {
    auto it = _index_cache.find(cp);
    if (it != _index_cache.end()) return it->second;
    uint32_t idx = FT_Get_Char_Index(static_cast<FT_Face>(_face), cp);
    _index_cache[cp] = idx;
    return idx;
}

bool Font::has_char(char32_t cp) const { return _index_of(cp) != 0; }

bool Font::_set_size(int size) {
    if (size < 1 || size > MAX_SIZE) return false;
    // Skips FreeType when the face already has this size; that holds only while every size change
    // goes through here.
    if (_current_size == size) return true;
    if (FT_Set_Pixel_Sizes(static_cast<FT_Face>(_face), 0, static_cast<FT_UInt>(size)) != 0) return false;
    _current_size = size;
    return true;
}

float Font::get_ascent(int size) {
    size = std::clamp(size, 1, MAX_SIZE);
    auto it = _metrics.find(size);
    if (it == _metrics.end()) {
        SizeMetrics m;
        if (_set_size(size)) {
            FT_Face face = static_cast<FT_Face>(_face);
            // Unscaled design units keep metrics proportional to the size (no hinting rounding).
            float k = float(size) / float(face->units_per_EM);
            // With 2048 units per em and an ascender of 1900, size 16 gives 14.84, rounded up to
            // 15. The descender is normally negative below the baseline, hence the sign change in
            // the next step.
            m.ascent = std::ceil(float(face->ascender) * k);
            m.descent = std::ceil(float(-face->descender) * k);
        }
        it = _metrics.emplace(size, m).first;
    }
    return it->second.ascent;
}

float Font::get_descent(int size) {
    // Called for its side effect: it fills the entry for this clamped size, descent included.
    get_ascent(size);
    return _metrics[std::clamp(size, 1, MAX_SIZE)].descent;
}

float Font::get_height(int size) { return get_ascent(size) + get_descent(size); }

// Packs rectangles left to right on shelves as tall as their tallest member. Only the newest page
// is tried, so space left on earlier pages stays unused. Fails only for a rectangle larger than a
// page.
bool Font::_place(int w, int h, int& page, int& x, int& y) {
    if (w > PAGE_SIZE || h > PAGE_SIZE) return false;
    auto try_page = [&](FontAtlasPage& p) {
        // A shelf at x = 1000 cannot take a width of 30 on a 1024 page, so the next shelf starts
        // below the current one.
        if (p.shelf_x + w > p.width) {  // next shelf
            p.shelf_y += p.shelf_h;
            p.shelf_x = 0;
            p.shelf_h = 0;
        }
        if (p.shelf_y + h > p.height) return false;
        x = p.shelf_x;
        y = p.shelf_y;
        p.shelf_x += w;
        p.shelf_h = std::max(p.shelf_h, h);
        return true;
    };
    if (!_pages.empty() && try_page(_pages.back())) {
        page = static_cast<int>(_pages.size()) - 1;
        return true;
    }
    FontAtlasPage p;
    p.width = p.height = PAGE_SIZE;
    p.pixels.assign(size_t(PAGE_SIZE) * PAGE_SIZE, 0);
    _pages.push_back(std::move(p));
    page = static_cast<int>(_pages.size()) - 1;
    // Cannot fail: the page is empty and the size was checked at the top.
    return try_page(_pages.back());
}

const Glyph& Font::get_glyph(char32_t cp, int size, int outline) {
    size = std::clamp(size, 1, MAX_SIZE);
    outline = std::clamp(outline, 0, MAX_OUTLINE);
    uint64_t key = glyph_key(cp, size, outline);
    auto it = _glyphs.find(key);
    // Map nodes do not move when the table grows, so this reference outlives later insertions.
    if (it != _glyphs.end()) return it->second;

    Glyph g;
    g.index = _index_of(cp);
    FT_Face face = static_cast<FT_Face>(_face);
    if (_set_size(size) && FT_Load_Glyph(face, g.index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT) == 0) {
        // Linear advances keep text widths proportional to the size, so a scaled view measures the same.
        g.advance = float(face->glyph->linearHoriAdvance) / 65536.0f;
        FT_Glyph ftg = nullptr;
        if (FT_Get_Glyph(face->glyph, &ftg) == 0) {
            if (outline > 0 && _stroker) {
                // The radius is in 1/64 pixel, so outline * 32 is half the outline width: outline
                // 4 gives 128, or 2 pixels on the outside.
                FT_Stroker_Set(static_cast<FT_Stroker>(_stroker), std::max<FT_Fixed>(32, outline * 32),
                               FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
                // The last two arguments pick the outer border and free the original glyph,
                // leaving ftg as the stroked one.
                FT_Glyph_StrokeBorder(&ftg, static_cast<FT_Stroker>(_stroker), 0, 1);
            }
            if (FT_Glyph_To_Bitmap(&ftg, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0) {
                auto* bg = reinterpret_cast<FT_BitmapGlyph>(ftg);
                const FT_Bitmap& bm = bg->bitmap;
                int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
                int page, x, y;
                // The two extra pixels each way leave a blank one-pixel frame, so filtered
                // sampling at a glyph's edge does not pick up its neighbour.
                if (w > 0 && h > 0 && bm.pixel_mode == FT_PIXEL_MODE_GRAY && _place(w + 2, h + 2, page, x, y)) {
                    // Fetched only after _place, which may add a page and move the others.
                    FontAtlasPage& p = _pages[static_cast<size_t>(page)];
                    for (int r = 0; r < h; ++r)
                        std::memcpy(&p.pixels[size_t(y + 1 + r) * size_t(p.width) + size_t(x + 1)],
                                    bm.buffer + std::ptrdiff_t(r) * bm.pitch, size_t(w));
                    p.version = ++g_page_version;
                    g.page = page;
                    g.size = Vec2(float(w), float(h));
                    // FreeType's top is measured upward from the baseline, so it is negated for y
                    // down: a top of 12 gives -12.
                    g.offset = Vec2(float(bg->left), float(-bg->top));
                    g.uv0 = Vec2(float(x + 1) / float(p.width), float(y + 1) / float(p.height));
                    g.uv1 = Vec2(float(x + 1 + w) / float(p.width), float(y + 1 + h) / float(p.height));
                }
            }
            // Frees whichever glyph ftg now points to: the bitmap, or the outline if the
            // conversion failed.
            FT_Done_Glyph(ftg);
        }
    }
    // Blanks and failures are stored too, with page -1, so they are not attempted again.
    return _glyphs.emplace(key, g).first->second;
}

float Font::get_kerning(char32_t left, char32_t right, int size) {
    if (!_kerning) return 0.0f;
    size = std::clamp(size, 1, MAX_SIZE);
    // Every redraw of a text asks for the same pairs again; FreeType's answer never changes.
    const uint64_t key = (uint64_t(left & 0x1FFFFF) << 31) | (uint64_t(right & 0x1FFFFF) << 10) | uint64_t(size & 0x3FF);
    if (auto it = _kern_cache.find(key); it != _kern_cache.end()) return it->second;
    float v = 0.0f;
    FT_Vector k{0, 0};
    if (_set_size(size) &&
        FT_Get_Kerning(static_cast<FT_Face>(_face), _index_of(left), _index_of(right), FT_KERNING_UNFITTED, &k) == 0)
        v = float(k.x) / 64.0f;
    _kern_cache.emplace(key, v);
    return v;
}

void Font::shape(const char32_t* text, size_t count, int size, std::vector<ShapedGlyph>& out, int outline) {
    out.clear();
    float x = 0.0f;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) x += get_kerning(text[i - 1], text[i], size);
        const Glyph& g = get_glyph(text[i], size, outline);
        // The outline glyph has no advance of its own: advance by the fill glyph.
        float adv = outline > 0 ? get_glyph(text[i], size, 0).advance : g.advance;
        out.push_back({text[i], x, &g});
        x += adv;
    }
}

// Adds up kerning and fill advances exactly as shape does, so a measured width matches the pen's
// end position.
float Font::measure(const char32_t* text, size_t count, int size) {
    float x = 0.0f;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) x += get_kerning(text[i - 1], text[i], size);
        x += get_glyph(text[i], size, 0).advance;
    }
    return x;
}

Rect2 Font::get_ink_rect(std::u32string_view text, int size, int outline) {
    static thread_local std::vector<ShapedGlyph> shaped;
    shape(text.data(), text.size(), size, shaped, outline);
    Rect2 out;
    for (const ShapedGlyph& g : shaped) {
        // Blanks have no pixels, and merging their empty boxes could stretch the result.
        if (g.glyph->page < 0) continue;
        const Rect2 ink(Vec2(g.x, 0.0f) + g.glyph->offset, g.glyph->size);
        out = out.has_area() ? out.merge(ink) : ink;
    }
    return out;
}

Vec2 Font::get_string_size(std::string_view utf8, int size) {
    static thread_local std::u32string t;
    utf8_decode_into(utf8, t);
    float w = 0.0f;
    int lines = 1;
    size_t start = 0;
    // Runs one step past the end so the last line is measured too. Empty text still counts as one
    // line, and "a\n" as two.
    for (size_t i = 0; i <= t.size(); ++i) {
        if (i == t.size() || t[i] == U'\n') {
            w = std::max(w, measure(t.data() + start, i - start, size));
            if (i < t.size()) ++lines;
            start = i + 1;
        }
    }
    return Vec2(w, get_height(size) * float(lines));
}

// The ranges leave out the "\n" itself, and empty lines are kept: text ending in "\n" yields a
// final empty range.
std::vector<TextLine> Font::wrap(const std::u32string& text, int size, float width) {
    std::vector<TextLine> lines;
    size_t n = text.size();
    size_t line_start = 0;
    while (true) {
        // Hard line end.
        size_t hard = line_start;
        while (hard < n && text[hard] != U'\n') ++hard;
        if (width <= 0.0f) {
            lines.push_back({line_start, hard, measure(text.data() + line_start, hard - line_start, size)});
        } else {
            size_t s = line_start;
            while (true) {
                // Fit as many code points as possible; remember the last break opportunity.
                float x = 0.0f;
                size_t i = s, last_break = std::u32string::npos;
                for (; i < hard; ++i) {
                    float adv = get_glyph(text[i], size, 0).advance + (i > s ? get_kerning(text[i - 1], text[i], size) : 0.f);
                    if (is_space(text[i])) last_break = i;
                    // Spaces never overflow a line, and i > s keeps at least one character on it,
                    // so a too narrow width cannot loop forever.
                    if (x + adv > width && !is_space(text[i]) && i > s) break;
                    x += adv;
                }
                if (i >= hard) {
                    lines.push_back({s, hard, measure(text.data() + s, hard - s, size)});
                    break;
                }
                // With advances of 10 and width 35, "ab cd" overflows at 'c' (40), goes back to
                // the space at 2 and gives ranges 0-2 and 3-5. A word with no earlier space is cut
                // at i.
                size_t end = (last_break != std::u32string::npos && last_break > s) ? last_break : i;
                size_t e = end;
                while (e > s && is_space(text[e - 1])) --e;  // trailing spaces do not count
                lines.push_back({s, e, measure(text.data() + s, e - s, size)});
                s = end;
                while (s < hard && is_space(text[s])) ++s;
                if (s >= hard) break;
            }
        }
        if (hard >= n) break;
        line_start = hard + 1;
    }
    return lines;
}

// Glyph pointers from get_glyph and shape dangle after this. Metrics and glyph indices stay, as
// they do not depend on the atlas.
void Font::clear_cache() {
    _glyphs.clear();
    _kern_cache.clear();
    _pages.clear();
}

}  // namespace eng
