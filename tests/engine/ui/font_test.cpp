#include <gtest/gtest.h>

#include "engine/render/font.h"

using namespace eng;

namespace {
std::shared_ptr<Font> ui_font() { return Font::named("ui"); }
}  // namespace

TEST(Utf8, DecodesCyrillicSymbolsAndRejectsMalformed) {
    EXPECT_EQ(utf8_decode("Ж❤★"), (std::u32string{U'Ж', U'❤', U'★'}));
    // Truncated sequence, overlong slash, lone continuation byte, surrogate: each bad byte is one U+FFFD.
    std::u32string bad = utf8_decode("\xD0\xC0\xAF\x80\xED\xA0\x80" "a");
    EXPECT_EQ(bad.back(), U'a');
    for (size_t i = 0; i + 1 < bad.size(); ++i) EXPECT_EQ(bad[i], 0xFFFDu);
    EXPECT_EQ(utf8_encode(utf8_decode("Привет, мир — ×%")), "Привет, мир — ×%");
    EXPECT_EQ(utf8_length("ёж"), 2u);
}

TEST(Font, BothGameFontsLoadWithEverySymbolTheGamePrints) {
    for (const char* name : {"ui", "title"}) {
        auto f = Font::named(name);
        ASSERT_TRUE(f) << name;
        for (char32_t c : std::u32string(U"АБВЯабвяЁё❤★•·—×%0123456789"))
            EXPECT_TRUE(f->has_char(c)) << name << " U+" << std::hex << uint32_t(c);
    }
    EXPECT_EQ(Font::named("ui"), Font::named("ui"));
    EXPECT_FALSE(Font::named("../etc/passwd"));
    EXPECT_FALSE(Font::load_file("/nonexistent.ttf"));
    EXPECT_FALSE(Font::load_memory({1, 2, 3}));
}

TEST(Font, GlyphsLandInTheAtlasWithCoverage) {
    auto f = ui_font();
    const Glyph& g = f->get_glyph(U'Ж', 32);
    ASSERT_GE(g.page, 0);
    EXPECT_GT(g.size.x, 10.0f);
    EXPECT_GT(g.advance, 15.0f);
    EXPECT_LT(g.offset.y, -15.0f);  // above the baseline
    const FontAtlasPage& p = f->get_page(g.page);
    int x0 = int(g.uv0.x * p.width), y0 = int(g.uv0.y * p.height);
    int covered = 0;
    for (int y = 0; y < int(g.size.y); ++y)
        for (int x = 0; x < int(g.size.x); ++x) covered += p.pixels[size_t(y0 + y) * p.width + x0 + x] > 128;
    EXPECT_GT(covered, 40);
    // A space has an advance and no bitmap; the outline glyph is larger than the fill.
    EXPECT_EQ(f->get_glyph(U' ', 32).page, -1);
    EXPECT_GT(f->get_glyph(U' ', 32).advance, 5.0f);
    const Glyph& o = f->get_glyph(U'Ж', 32, 4);
    EXPECT_GE(o.size.x, g.size.x + 3.0f);
    // The same request returns the cached glyph.
    EXPECT_EQ(&f->get_glyph(U'Ж', 32), &g);
}

TEST(Font, KerningAndProportionalWidths) {
    auto f = ui_font();
    EXPECT_LT(f->get_kerning(U'A', U'V', 40), 0.0f);
    std::u32string av = U"AV";
    EXPECT_LT(f->measure(av.data(), 2, 40), f->get_glyph(U'A', 40).advance + f->get_glyph(U'V', 40).advance);
    // Widths scale with the size, so a scaled view lays out the same.
    float w20 = f->get_string_size("Новый остров каждый раз", 20).x;
    float w40 = f->get_string_size("Новый остров каждый раз", 40).x;
    EXPECT_NEAR(w40, 2.0f * w20, 2.0f);
    EXPECT_NEAR(f->get_string_size("a\nb", 20).y, 2.0f * f->get_height(20), 0.01f);
}

TEST(Font, LongRussianLineWrapsAtWidth) {
    auto f = ui_font();
    std::u32string t = utf8_decode("Новый остров каждый раз. Переживи как можно больше ночей и построй лагерь.");
    std::vector<TextLine> lines = f->wrap(t, 18, 200.0f);
    ASSERT_GE(lines.size(), 3u);
    size_t covered = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].width, 200.0f);
        EXPECT_GT(lines[i].width, 0.0f);
        EXPECT_NE(t[lines[i].begin], U' ');  // lines start at a word
        if (i + 1 < lines.size()) {
            // The next word would not have fitted.
            size_t next_end = lines[i + 1].begin;
            while (next_end < t.size() && t[next_end] != U' ') ++next_end;
            EXPECT_GT(f->measure(t.data() + lines[i].begin, next_end - lines[i].begin, 18), 200.0f);
        }
        covered += lines[i].end - lines[i].begin;
    }
    EXPECT_GE(covered + lines.size(), t.size());
    // A word wider than the line is cut inside; an explicit newline always breaks.
    auto cut = f->wrap(U"Ааааааааааааааааааааааа", 18, 50.0f);
    EXPECT_GE(cut.size(), 3u);
    EXPECT_EQ(f->wrap(U"а\nб", 18, 0.0f).size(), 2u);
}
