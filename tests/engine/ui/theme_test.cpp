#include "engine/render/font.h"
#include "engine/ui/check_box.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/style_box_flat.h"
#include "engine/ui/theme.h"
#include "ui_fixture.h"

using namespace eng;

using ThemeTest = UiTest;

TEST_F(ThemeTest, LookupFallsBackInTheDocumentedOrder) {
    auto outer = std::make_shared<Theme>();
    auto inner = std::make_shared<Theme>();
    auto* panel = add<PanelContainer>();
    panel->set_theme(outer);
    auto* mid = panel->add<Control>();
    mid->set_theme(inner);
    auto* box = mid->add<CheckBox>("Тени");

    const Color a(1, 0, 0), b(0, 1, 0), c(0, 0, 1), d(1, 1, 0);
    // 5. Neutral: nothing anywhere.
    EXPECT_EQ(box->get_theme_color("no_such_colour"), Color(0, 0, 0, 0));
    EXPECT_EQ(box->get_theme_constant("no_such_constant"), 0);
    // 3. The engine's default theme (Button colours reach CheckBox through the type chain).
    EXPECT_EQ(box->get_theme_color("font_color"), Theme::get_default()->get_color("font_color", "Button").value());
    // 2. Outer theme, by base type; then the class's own type wins within the same theme.
    outer->set_color("font_color", "Button", a);
    EXPECT_EQ(box->get_theme_color("font_color"), a);
    outer->set_color("font_color", "CheckBox", b);
    EXPECT_EQ(box->get_theme_color("font_color"), b);
    // A nearer theme wins even with only the base type.
    inner->set_color("font_color", "Button", c);
    EXPECT_EQ(box->get_theme_color("font_color"), c);
    // A type variation comes before the class.
    outer->set_type_variation("MenuCheck", "CheckBox");
    outer->set_color("font_color", "MenuCheck", d);
    box->set_theme_type_variation("MenuCheck");
    EXPECT_EQ(box->get_theme_color("font_color"), c) << "the nearer theme still wins";
    inner->set_color("font_color", "MenuCheck", d);
    EXPECT_EQ(box->get_theme_color("font_color"), d);
    // 1. The control's own override beats everything.
    box->add_theme_color_override("font_color", Color(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(box->get_theme_color("font_color"), Color(0.5f, 0.5f, 0.5f));
    box->remove_theme_color_override("font_color");
    EXPECT_EQ(box->get_theme_color("font_color"), d);
}

TEST_F(ThemeTest, FontsFallBackToThemeDefaults) {
    auto t = std::make_shared<Theme>();
    auto* panel = add<PanelContainer>();
    auto* label = panel->add<Control>();
    EXPECT_EQ(label->get_theme_font(), Font::named("ui"));
    EXPECT_EQ(label->get_theme_font_size(), 16);
    t->default_font = Font::named("title");
    t->default_font_size = 22;
    panel->set_theme(t);
    EXPECT_EQ(label->get_theme_font(), Font::named("title"));
    EXPECT_EQ(label->get_theme_font_size(), 22);
    t->set_font_size("font_size", "Control", 30);
    EXPECT_EQ(label->get_theme_font_size(), 30);
    label->add_theme_font_size_override("font_size", 12);
    EXPECT_EQ(label->get_theme_font_size(), 12);
}

TEST_F(ThemeTest, StyleBoxMarginsAndMinimumSize) {
    StyleBoxFlat sb(Color(0, 0, 0, 1), Color(1, 1, 1, 1), 2, 14);
    EXPECT_EQ(sb.get_minimum_size(), Vec2(4, 4));  // the borders when no margins are set
    sb.set_content_margin(SIDE_LEFT, 22);
    sb.set_content_margin(SIDE_RIGHT, 22);
    sb.set_content_margin(SIDE_TOP, 10);
    sb.set_content_margin(SIDE_BOTTOM, 10);
    EXPECT_EQ(sb.get_minimum_size(), Vec2(44, 20));
    EXPECT_EQ(sb.content_rect(Rect2(0, 0, 100, 50)), Rect2(22, 10, 56, 30));
    // Drawing: rounded corners leave the very corner empty, the middle is filled, all inside the rect.
    DrawList dl;
    sb.draw(dl, Rect2(0, 0, 100, 50));
    ASSERT_FALSE(dl.empty());
    for (const CanvasVertex& v : dl.vertices) {
        EXPECT_GE(v.pos.x, -1.01f);
        EXPECT_LE(v.pos.x, 101.01f);
    }
    bool near_corner = false;
    for (const CanvasVertex& v : dl.vertices) near_corner |= glm::length(v.pos) < 3.0f && v.color.a > 0.0f;
    EXPECT_FALSE(near_corner);
}

TEST_F(ThemeTest, RememberedAnswersFollowMovesAndThemeSwaps) {
    auto red = std::make_shared<Theme>(), green = std::make_shared<Theme>(), blue = std::make_shared<Theme>();
    red->set_color("font_color", "Control", Color(1, 0, 0));
    green->set_color("font_color", "Control", Color(0, 1, 0));
    blue->set_color("font_color", "Control", Color(0, 0, 1));
    auto* a = add<Control>();
    auto* b = add<Control>();
    a->set_theme(red);
    b->set_theme(green);
    auto* c = a->add<Control>();
    EXPECT_EQ(c->get_theme_color("font_color"), Color(1, 0, 0));
    EXPECT_EQ(c->get_theme_color("font_color"), Color(1, 0, 0)) << "asked twice";
    // Moved under another parent, the control reads that parent's theme.
    c = static_cast<Control*>(b->add_child(a->remove_child(c)));
    EXPECT_EQ(c->get_theme_color("font_color"), Color(0, 1, 0));
    b->set_theme(blue);
    EXPECT_EQ(c->get_theme_color("font_color"), Color(0, 0, 1));
    b->set_theme(nullptr);
    EXPECT_EQ(c->get_theme_color("font_color"), Theme::get_default()->get_color("font_color", "Control").value_or(Color(0, 0, 0, 0)));
}

// Boxes remember their last tessellations: what they draw must be what a fresh box draws, whatever the
// order of sizes and after a field changes.
TEST_F(ThemeTest, StyleBoxDrawsTheSameFromItsCache) {
    StyleBoxFlat reused(Color(0.1f, 0.2f, 0.3f, 0.8f), Color(1, 0.8f, 0.6f, 0.5f), 2, 9);
    reused.shadow_size = 4;
    reused.shadow_color = Color(0, 0, 0, 0.4f);
    auto same = [](const DrawList& x, const DrawList& y) {
        if (x.vertices.size() != y.vertices.size() || x.indices != y.indices || x.commands.size() != y.commands.size())
            return false;
        for (size_t i = 0; i < x.vertices.size(); ++i)
            if (x.vertices[i].pos != y.vertices[i].pos || !(x.vertices[i].color == y.vertices[i].color)) return false;
        return true;
    };
    DrawList got, want;
    // A few sizes again and again, then more than the cache holds, then a field changes.
    for (int round = 0; round < 4; ++round)
        for (int k = 0; k < (round == 1 ? 12 : 5); ++k) {
            if (round == 3 && k == 0) reused.bg_color = Color(0.9f, 0.1f, 0.1f, 1.0f);
            StyleBoxFlat fresh = reused;
            Rect2 r(float(k % 3), 0.0f, 40.0f + float(k) * 7.0f, 24.0f + float(k % 4));
            got.clear();
            want.clear();
            got.pixel_scale = want.pixel_scale = k % 2 ? 1.5f : 1.0f;
            got.add_rect(Rect2(0, 0, 1, 1), Color(1, 1, 1, 1));  // something before the box in the list
            want.add_rect(Rect2(0, 0, 1, 1), Color(1, 1, 1, 1));
            reused.draw(got, r);
            StyleBoxFlat(fresh).draw(want, r);
            EXPECT_TRUE(same(got, want)) << "round " << round << " size " << k;
        }
}
