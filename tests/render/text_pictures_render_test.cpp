// Layered text shown from its kept picture must look as its shadow, outline and fill blended one after
// another over the window do: over coloured stripes, at the game's window size (the interface scaled by
// 0.8, so glyphs land between pixels), moved by fractions of a pixel, scaled, modulated and clipped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/render_fixture.h"

#include "engine/render/font.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/canvas_renderer.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/gui.h"
#include "engine/ui/label.h"

using namespace eng;
using namespace render_test;

namespace {

constexpr int W = 1024, H = 600;

// A framebuffer of the game's window size of its own (the test window is smaller).
struct Target {
    GLuint fbo = 0, tex = 0;
    Target() {
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    }
    ~Target() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &tex);
    }
};

Label* styled(Node* parent, const char* text, const char* font, int size, int outline, Vec2 shadow, Vec2 pos) {
    auto* l = parent->add<Label>(text);
    l->add_theme_font_override("font", Font::named(font));
    l->add_theme_font_size_override("font_size", size);
    l->add_theme_color_override("font_color", Color(1.0f, 0.92f, 0.78f, 1.0f));
    l->add_theme_constant_override("outline_size", outline);
    l->add_theme_color_override("font_outline_color", Color(0.02f, 0.03f, 0.05f, 0.85f));
    l->add_theme_color_override("font_shadow_color", Color(0.1f, 0.0f, 0.2f, 0.45f));
    l->add_theme_constant_override("shadow_offset_x", int(shadow.x));
    l->add_theme_constant_override("shadow_offset_y", int(shadow.y));
    l->set_position(pos);
    return l;
}

struct Frames {
    CanvasRenderer& canvas;
    SceneTree& tree;
    std::vector<uint8_t> draw(bool pictures) {
        canvas.set_text_pictures(pictures);
        glViewport(0, 0, W, H);
        glClearColor(0.3f, 0.35f, 0.4f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        tree.step_frame(1.0 / 60.0);
        canvas.draw(tree, {W, H});
        glFinish();
        return read_pixels(W, H);
    }
};

int worst_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

int font_triangles(const CanvasFrame& f) {
    int n = 0;
    for (const CanvasBatch& b : f.batches) n += b.tex.kind == CanvasTexKind::FONT ? int(b.count / 3) : 0;
    return n;
}

void save(const std::vector<uint8_t>& px, const std::string& name) {
    Image shot;
    shot.create(W, H, Image::Format::RGBA8);
    shot.data() = px;
    shot.save_png(shot_path(name));
}

}  // namespace

TEST_F(RenderTest, LayeredTextFromItsPictureLooksAsItsLayersBlendedInTurn) {
    Target target;
    CanvasRenderer canvas;
    ASSERT_TRUE(canvas.init());
    Gui::get().reset();
    Gui::get().set_fixed_resolution({0, 0}, true);
    auto* layer = tree->get_root()->add<CanvasLayer>(1);
    const Color stripes[4] = {{0.9f, 0.3f, 0.2f, 1}, {0.2f, 0.7f, 0.9f, 0.6f}, {0.95f, 0.95f, 0.9f, 1}, {0.1f, 0.5f, 0.2f, 1}};
    for (int i = 0; i < 26; ++i) {
        auto* s = layer->add<ColorRect>(stripes[i % 4]);
        s->set_position({float(i) * 50.0f, 0.0f});
        s->set_size({50.0f, 760.0f});
    }
    Label* banner = styled(layer, "День 1", "title", 72, 12, {0, 2}, {40.37f, 20.61f});
    styled(layer, "Днём добывай ресурсы, ночью держись", "ui", 24, 7, {0, 2}, {40.0f, 150.0f});
    styled(layer, "Лечение: 3 ягоды «ж»", "ui", 18, 6, {2, 2}, {700.0f, 150.25f});
    Label* scaled = styled(layer, "Меню паузы, настройки", "ui", 25, 0, {0, 2}, {40.5f, 210.25f});
    scaled->set_scale({1.13f, 1.13f});
    Label* faded = styled(layer, "Вечер близко", "ui", 30, 6, {1, 3}, {40.0f, 290.0f});
    faded->set_modulate(Color(1.0f, 0.8f, 0.6f, 0.55f));
    // Cut by a clipping parent.
    auto* box = layer->add<Control>();
    box->set_clip_contents(true);
    box->set_position({600.0f, 260.0f});
    box->set_size({230.0f, 36.0f});
    styled(box, "Поле с прокруткой текста", "ui", 30, 4, {1, 3}, {-14.0f, -6.0f});

    Frames frames{canvas, *tree};
    const std::vector<uint8_t> layered = frames.draw(false);
    const int layered_font_tris = font_triangles(canvas.get_last_frame());
    save(layered, "text_pictures_layered");
    // The first frame meets the text; the second draws its pictures and shows them; the third only shows them.
    frames.draw(true);
    const std::vector<uint8_t> drawn = frames.draw(true);
    EXPECT_FALSE(canvas.get_last_frame().jobs.empty());
    const std::vector<uint8_t> shown = frames.draw(true);
    EXPECT_TRUE(canvas.get_last_frame().jobs.empty());
    save(shown, "text_pictures_shown");
    EXPECT_GT(layered_font_tris, 400);
    EXPECT_EQ(font_triangles(canvas.get_last_frame()), 0) << "every layered text shown from its picture";
    EXPECT_EQ(Gui::get().get_text_pictures().get_picture_count(), 6u);
    EXPECT_LE(worst_difference(layered, drawn), 2);
    EXPECT_LE(worst_difference(layered, shown), 2);

    // A new text, a new modulate, the banner moved by a fraction: each shows its own new look.
    banner->set_text("День 12");
    faded->set_modulate(Color(1.0f, 1.0f, 1.0f, 0.3f));
    scaled->set_position({41.25f, 210.25f});
    std::vector<std::vector<uint8_t>> after;
    for (int i = 0; i < 3; ++i) after.push_back(frames.draw(true));
    // Drawn last: turning pictures off forgets them.
    const std::vector<uint8_t> changed = frames.draw(false);
    EXPECT_GT(worst_difference(changed, layered), 40);
    for (int i = 0; i < 3; ++i) EXPECT_LE(worst_difference(changed, after[size_t(i)]), 2) << "frame " << i;

    // A pass made anew has none of the old pictures: they are drawn again.
    canvas.shutdown();
    CanvasRenderer again;
    ASSERT_TRUE(again.init());
    Frames fresh{again, *tree};
    for (int i = 0; i < 3; ++i) EXPECT_LE(worst_difference(changed, fresh.draw(true)), 2) << "frame " << i;
    again.shutdown();
    Gui::get().reset();
}
