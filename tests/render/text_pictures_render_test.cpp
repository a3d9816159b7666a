// Layered text shown from its kept picture must look as its shadow, outline and fill blended one after
// another over the window do: over coloured stripes, at the game's window size (the interface scaled by
// 0.8, so glyphs land between pixels), moved by fractions of a pixel, scaled, modulated and clipped. So
// must a control drawn with many shapes that is shown from one picture of all it draws.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "render/render_fixture.h"

#include "engine/render/font.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/canvas_renderer.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/gui.h"
#include "engine/ui/label.h"
#include "engine/ui/style_box_flat.h"
#include "engine/render/texture.h"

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
    // Drawn layer by layer (returned, with `count` of its frame), then from pictures: the frame that
    // meets them, the one that draws and shows them and one that only shows them, the last two each
    // within 2 levels of it; `count` then holds what the last frame counts.
    std::vector<uint8_t> layered_then_pictures(const std::string& name, const std::function<int(const CanvasFrame&)>& counter,
                                               int& layered_count, int& count);
    // After a change: three frames from pictures, each within 2 levels of the change drawn layer by
    // layer (drawn last, as turning pictures off forgets them), which is returned.
    std::vector<uint8_t> after_change();
};

int worst_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

int triangles_of(const CanvasFrame& f, CanvasTexKind kind) {
    int n = 0;
    for (const CanvasBatch& b : f.batches) n += b.tex.kind == kind ? int(b.count / 3) : 0;
    return n;
}
int font_triangles(const CanvasFrame& f) { return triangles_of(f, CanvasTexKind::FONT); }
int shape_triangles(const CanvasFrame& f) { return triangles_of(f, CanvasTexKind::NONE); }

// A control that paints itself with a callback, as the game's overlay does.
struct Painted : Control {
    std::function<void(Control&)> paint;
    void _draw() override {
        if (paint) paint(*this);
    }
};

// A layer of coloured stripes, some see-through, over the whole view (26 rectangles).
constexpr int STRIPES = 26;
CanvasLayer* striped_layer(SceneTree& tree) {
    Gui::get().reset();
    Gui::get().set_fixed_resolution({0, 0}, true);
    auto* layer = tree.get_root()->add<CanvasLayer>(1);
    const Color stripes[4] = {{0.9f, 0.3f, 0.2f, 1}, {0.2f, 0.7f, 0.9f, 0.6f}, {0.95f, 0.95f, 0.9f, 1}, {0.1f, 0.5f, 0.2f, 1}};
    for (int i = 0; i < STRIPES; ++i) {
        auto* s = layer->add<ColorRect>(stripes[i % 4]);
        s->set_position({float(i) * 50.0f, 0.0f});
        s->set_size({50.0f, 760.0f});
    }
    return layer;
}

void save(const std::vector<uint8_t>& px, const std::string& name) {
    Image shot;
    shot.create(W, H, Image::Format::RGBA8);
    shot.data() = px;
    shot.save_png(shot_path(name));
}

std::vector<uint8_t> Frames::layered_then_pictures(const std::string& name, const std::function<int(const CanvasFrame&)>& counter,
                                                   int& layered_count, int& count) {
    const std::vector<uint8_t> layered = draw(false);
    layered_count = counter(canvas.get_last_frame());
    save(layered, name + "_layered");
    draw(true);
    const std::vector<uint8_t> drawn = draw(true);
    EXPECT_FALSE(canvas.get_last_frame().jobs.empty());
    const std::vector<uint8_t> shown = draw(true);
    EXPECT_TRUE(canvas.get_last_frame().jobs.empty());
    save(shown, name + "_shown");
    count = counter(canvas.get_last_frame());
    EXPECT_LE(worst_difference(layered, drawn), 2);
    EXPECT_LE(worst_difference(layered, shown), 2);
    return layered;
}

std::vector<uint8_t> Frames::after_change() {
    std::vector<std::vector<uint8_t>> after;
    for (int i = 0; i < 3; ++i) after.push_back(draw(true));
    const std::vector<uint8_t> changed = draw(false);
    for (int i = 0; i < 3; ++i) EXPECT_LE(worst_difference(changed, after[size_t(i)]), 2) << "frame " << i;
    return changed;
}

}  // namespace

TEST_F(RenderTest, LayeredTextFromItsPictureLooksAsItsLayersBlendedInTurn) {
    Target target;
    CanvasRenderer canvas;
    ASSERT_TRUE(canvas.init());
    CanvasLayer* layer = striped_layer(*tree);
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
    int layered_font_tris = 0, shown_font_tris = 0;
    const std::vector<uint8_t> layered =
        frames.layered_then_pictures("text_pictures", font_triangles, layered_font_tris, shown_font_tris);
    EXPECT_GT(layered_font_tris, 400);
    EXPECT_EQ(shown_font_tris, 0) << "every layered text shown from its picture";
    EXPECT_EQ(Gui::get().get_text_pictures().get_picture_count(), 6u);
    // Text fading frame by frame is met anew each frame: it gets no new picture (its old one is kept a while).
    for (int i = 1; i <= 3; ++i) {
        faded->set_modulate(Color(1.0f, 0.8f, 0.6f, 0.55f - 0.1f * float(i)));
        frames.draw(true);
        EXPECT_EQ(Gui::get().get_text_pictures().get_picture_count(), 6u) << "frame " << i;
    }

    // A new text, a new modulate, the banner moved by a fraction: each shows its own new look.
    banner->set_text("День 12");
    faded->set_modulate(Color(1.0f, 1.0f, 1.0f, 0.3f));
    scaled->set_position({41.25f, 210.25f});
    const std::vector<uint8_t> changed = frames.after_change();
    EXPECT_GT(worst_difference(changed, layered), 40);

    // A pass made anew has none of the old pictures: they are drawn again.
    canvas.shutdown();
    CanvasRenderer again;
    ASSERT_TRUE(again.init());
    Frames fresh{again, *tree};
    for (int i = 0; i < 3; ++i) EXPECT_LE(worst_difference(changed, fresh.draw(true)), 2) << "frame " << i;
    again.shutdown();
    Gui::get().reset();
}

TEST_F(RenderTest, ShapesFromTheirPictureLookAsTheirTrianglesBlendedInTurn) {
    Target target;
    CanvasRenderer canvas;
    ASSERT_TRUE(canvas.init());
    CanvasLayer* layer = striped_layer(*tree);
    const int stripe_triangles = STRIPES * 2;
    // A bar as the overlay draws one: a soft-shadowed, bordered box, a fill over it, ticks, a dot and
    // outlined text, all see-through in part.
    Color fill(1.0f, 0.5f, 0.2f, 0.9f);
    auto bar = [&fill](Control& el) {
        auto box = std::make_shared<StyleBoxFlat>(Color(0.03f, 0.04f, 0.06f, 0.6f), Color(1, 1, 1, 0.3f), 2.0f, 14.0f);
        box->shadow_color = Color(0, 0, 0, 0.4f);
        box->shadow_size = 6.0f;
        box->shadow_offset = Vec2(1.0f, 2.0f);
        el.draw_style_box(box, Rect2(Vec2(0.0f), el.get_size()));
        auto inner = std::make_shared<StyleBoxFlat>(fill, Color(0, 0, 0, 0), 0.0f, 9.0f);
        el.draw_style_box(inner, Rect2(Vec2(4.0f), Vec2(el.get_size().x * 0.6f, el.get_size().y - 8.0f)));
        for (int i = 1; i < 8; ++i)
            el.draw_line(Vec2(float(i) * 25.0f, 6.0f), Vec2(float(i) * 25.0f + 3.0f, el.get_size().y - 6.0f),
                         Color(0, 0, 0, 0.3f), 1.3f);
        el.draw_circle(Vec2(18.0f, el.get_size().y * 0.5f), 7.5f, Color(1, 1, 1, 0.7f));
        el.draw_string(Font::named("ui"), Vec2(40.0f, el.get_size().y * 0.7f), "Здоровье 75 / 100", 18, Color(1, 0.97f, 0.92f), 5,
                       Color(0, 0, 0, 0.65f));
    };
    auto painted = [&](Node* parent, Vec2 pos, Vec2 size) {
        auto* p = parent->add<Painted>();
        p->paint = bar;
        p->set_position(pos);
        p->set_size(size);
        return p;
    };
    Painted* plain = painted(layer, {30.0f, 30.0f}, {220.0f, 40.0f});
    Painted* moved = painted(layer, {300.37f, 40.61f}, {220.0f, 40.0f});
    moved->set_scale({1.1f, 1.1f});
    moved->set_modulate(Color(1.0f, 0.9f, 0.8f, 0.7f));
    auto* box = layer->add<Control>();
    box->set_clip_contents(true);
    box->set_position({600.0f, 120.0f});
    box->set_size({150.0f, 30.0f});
    painted(box, {-20.0f, -8.0f}, {220.0f, 40.0f});
    // Beside a texture, whose pixels may change under the same name, the shapes are drawn as they are.
    auto tex = std::make_shared<Texture>();
    Image img;
    img.create(4, 4, Image::Format::RGBA8);
    img.fill(Color(0.2f, 0.9f, 0.3f, 1.0f));
    tex->set_image(img);
    Painted* textured = painted(layer, {30.0f, 200.0f}, {220.0f, 40.0f});
    textured->paint = [&bar, tex](Control& el) {
        bar(el);
        el.draw_texture_rect(tex, Rect2(160.0f, 8.0f, 24.0f, 24.0f));
    };

    Frames frames{canvas, *tree};
    int layered_shapes = 0, shown_shapes = 0;
    const std::vector<uint8_t> layered =
        frames.layered_then_pictures("shape_pictures", shape_triangles, layered_shapes, shown_shapes);
    EXPECT_GT(layered_shapes, 4 * 150);
    // Three bars from pictures; the textured one's shapes and the stripes stay triangles.
    EXPECT_EQ(shown_shapes, stripe_triangles + (layered_shapes - stripe_triangles) / 4);

    // Drawn anew in another colour, moved by a fraction, and the texture's pixels changed: each frame
    // shows the new look.
    fill = Color(0.2f, 0.4f, 1.0f, 0.8f);
    plain->queue_redraw();
    moved->set_position({300.62f, 40.61f});
    img.fill(Color(0.9f, 0.1f, 0.6f, 1.0f));
    tex->set_image(img);
    EXPECT_GT(worst_difference(frames.after_change(), layered), 40);
    canvas.shutdown();
    Gui::get().reset();
}
