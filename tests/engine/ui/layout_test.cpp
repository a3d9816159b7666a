/*
 * Checks where containers, anchors and labels put their rectangles. Each test builds controls
 * under the fixture's root, calls layout() and then compares positions and sizes that can be
 * worked out by hand. Separations are overridden wherever the sums depend on them, and controls
 * with a fixed minimum size stand in for content, so most numbers don't depend on a font. Label
 * tests compare against the font's own measurements instead.
 */
#include "engine/ui/box_container.h"
#include "engine/ui/center_container.h"
#include "engine/ui/grid_container.h"
#include "engine/ui/label.h"
#include "engine/ui/margin_container.h"
#include "engine/ui/theme.h"
#include "ui_fixture.h"

using namespace eng;

namespace {

// One child of a box: its minimum width, horizontal size flags and stretch ratio. The ratio
// matters only when the flags include expand.
struct BoxChild {
    float min;
    int flags;
    float ratio;
};
// One row of the box table. The expect list needs one pair per child, in the same order, because
// the check loop indexes both together.
struct BoxCase {
    const char* name;
    std::vector<BoxChild> kids;
    BoxContainer::Alignment align;
    std::vector<std::pair<float, float>> expect;  // x, width
};

// Adds a plain control whose size comes only from the given minimum, so expected rectangles stay
// exact whole numbers.
Control* fixed(Node* parent, Vec2 min) {
    auto* c = parent->add<Control>();
    c->set_custom_minimum_size(min);
    return c;
}

}  // namespace

using LayoutTest = UiTest;

TEST_F(LayoutTest, BoxSharesSpaceByExpandFlagsAndRatios) {
    using A = BoxContainer::Alignment;
    // Every box is 400 wide with gaps of 10. Centre: 50 + 10 + 30 = 90 leaves 310, so the first
    // child starts at 155. Ratios 1:3 split 400 - 50 - 20 = 330 into 82.5 and 247.5; edges land on
    // whole pixels, giving 83 and 247 with no pixel lost. With a minimum of 200 the 82.5 share is
    // too small, so that child keeps 200 and the other gets the remaining 130. In the last case
    // each share is 195, and (195 - 40) / 2 = 77.5 lands on 77.
    const std::vector<BoxCase> cases = {
        {"no expand, begin", {{50, SIZE_FILL, 1}, {30, SIZE_FILL, 1}}, A::BEGIN, {{0, 50}, {60, 30}}},
        {"no expand, centre", {{50, SIZE_FILL, 1}, {30, SIZE_FILL, 1}}, A::CENTER, {{155, 50}, {215, 30}}},
        {"no expand, end", {{50, SIZE_FILL, 1}, {30, SIZE_FILL, 1}}, A::END, {{310, 50}, {370, 30}}},
        {"one expands", {{50, SIZE_FILL, 1}, {30, SIZE_EXPAND_FILL, 1}}, A::BEGIN, {{0, 50}, {60, 340}}},
        {"ratios 1:3",
         {{50, SIZE_FILL, 1}, {30, SIZE_EXPAND_FILL, 1}, {20, SIZE_EXPAND_FILL, 3}},
         A::BEGIN,
         {{0, 50}, {60, 83}, {153, 247}}},
        {"share below minimum keeps minimum",
         {{50, SIZE_FILL, 1}, {200, SIZE_EXPAND_FILL, 1}, {20, SIZE_EXPAND_FILL, 3}},
         A::BEGIN,
         {{0, 50}, {60, 200}, {270, 130}}},
        {"expand without fill centres in its share",
         {{40, SIZE_EXPAND | SIZE_SHRINK_CENTER, 1}, {40, SIZE_EXPAND_FILL, 1}},
         A::BEGIN,
         {{77, 40}, {205, 195}}},
    };
    for (const BoxCase& bc : cases) {
        SCOPED_TRACE(bc.name);
        auto* box = add<HBoxContainer>();
        box->add_theme_constant_override("separation", 10);
        box->set_alignment(bc.align);
        box->set_size(Vec2(400, 50));
        std::vector<Control*> kids;
        for (const BoxChild& k : bc.kids) {
            Control* c = fixed(box, Vec2(k.min, 20));
            c->set_h_size_flags(k.flags);
            c->set_stretch_ratio(k.ratio);
            kids.push_back(c);
        }
        layout();
        for (size_t i = 0; i < kids.size(); ++i) {
            EXPECT_FLOAT_EQ(kids[i]->get_position().x, bc.expect[i].first) << i;
            EXPECT_FLOAT_EQ(kids[i]->get_size().x, bc.expect[i].second) << i;
            EXPECT_FLOAT_EQ(kids[i]->get_size().y, 50.0f) << i;  // cross axis fills
        }
        // Takes the finished box out of the tree so that the next case is laid out without it.
        root()->remove_child(box);
    }
}

TEST_F(LayoutTest, BoxMinimumSizeAndHiddenChildren) {
    auto* box = add<VBoxContainer>();
    box->add_theme_constant_override("separation", 8);
    fixed(box, Vec2(100, 30));
    Control* hidden = fixed(box, Vec2(500, 500));
    fixed(box, Vec2(60, 20));
    hidden->hide();
    // Height is 30 + 8 + 20 = 58: a hidden child drops out together with its separation. Once
    // shown it adds 500 and a second gap, making 566.
    EXPECT_EQ(box->get_combined_minimum_size(), Vec2(100, 58));
    hidden->show();
    EXPECT_EQ(box->get_combined_minimum_size(), Vec2(500, 566));
}

TEST_F(LayoutTest, AnchorPresetsAtTwoWindowSizes) {
    struct Case {
        LayoutPreset preset;
        float margin;
        // Expected rectangle as fractions of the view plus pixels: x = fx * w + px, ...
        float fx, px, fy, py, fw, pw, fh, ph;
    };
    // The control is 100 × 40 at minimum, and the margin pushes it inwards from the anchored
    // edges. BOTTOM_RIGHT with margin 18 gives x = w - 100 - 18 = w - 118 and y = h - 40 - 18 = h
    // - 58. FULL_RECT loses the margin on both sides, hence -20.
    const Case cases[] = {
        {PRESET_TOP_LEFT, 0, 0, 0, 0, 0, 0, 100, 0, 40},
        {PRESET_TOP_RIGHT, 10, 1, -110, 0, 10, 0, 100, 0, 40},
        {PRESET_BOTTOM_RIGHT, 18, 1, -118, 1, -58, 0, 100, 0, 40},
        {PRESET_CENTER, 0, 0.5f, -50, 0.5f, -20, 0, 100, 0, 40},
        {PRESET_CENTER_BOTTOM, 24, 0.5f, -50, 1, -64, 0, 100, 0, 40},
        {PRESET_TOP_WIDE, 0, 0, 0, 0, 0, 1, 0, 0, 40},
        {PRESET_FULL_RECT, 10, 0, 10, 0, 10, 1, -20, 1, -20},
    };
    // 1920 × 800 expands the 1280 × 720 base sideways: the view is 1728 × 720.
    for (IVec2 window : {IVec2(1280, 720), IVec2(1920, 800)}) {
        // Must come before the view is read, since the expected rectangles are computed from the
        // view size and not from window pixels.
        Gui::get().set_window_size(window);
        Vec2 view = Gui::get().get_view_size();
        EXPECT_FLOAT_EQ(view.y, 720.0f);
        EXPECT_FLOAT_EQ(view.x, window.x == 1280 ? 1280.0f : 1728.0f);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "preset " << c.preset << " window " << window.x);
            auto* ctl = add<Control>();
            ctl->set_custom_minimum_size(Vec2(100, 40));
            ctl->set_anchors_and_offsets_preset(c.preset, PresetMode::MINSIZE, c.margin);
            layout();
            Rect2 r = ctl->get_rect();
            EXPECT_FLOAT_EQ(r.position.x, c.fx * view.x + c.px);
            EXPECT_FLOAT_EQ(r.position.y, c.fy * view.y + c.py);
            EXPECT_FLOAT_EQ(r.size.x, c.fw * view.x + c.pw);
            EXPECT_FLOAT_EQ(r.size.y, c.fh * view.y + c.ph);
            root()->remove_child(ctl);
        }
    }
}

TEST_F(LayoutTest, GrowsTowardsTheFreeSideWhenContentOutgrowsIt) {
    // A bottom-right label that gets longer must grow leftwards and stay on screen.
    auto* l = add<Label>("коротко");
    l->set_anchors_and_offsets_preset(PRESET_BOTTOM_RIGHT, PresetMode::MINSIZE, 18);
    layout();
    // Taken after a layout pass with the short text; the longer text must leave this edge where it
    // was.
    float right = l->get_rect().end().x;
    l->set_text("гораздо более длинная строка версии");
    layout();
    EXPECT_FLOAT_EQ(l->get_rect().end().x, right);
    EXPECT_FLOAT_EQ(l->get_rect().end().x, 1280.0f - 18.0f);
}

TEST_F(LayoutTest, MarginsAndCentre) {
    auto* m = add<MarginContainer>();
    // Order is left, top, right, bottom, as the rectangles below show: 200 - 10 - 30 = 160 wide
    // and 200 - 20 - 40 = 140 high.
    m->set_margins(10, 20, 30, 40);
    m->set_size(Vec2(200, 200));
    Control* inner = fixed(m, Vec2(50, 50));
    auto* center = m->add<CenterContainer>();
    Control* small = fixed(center, Vec2(40, 20));
    layout();
    EXPECT_EQ(inner->get_rect(), Rect2(10, 20, 160, 140));
    EXPECT_EQ(center->get_rect(), Rect2(10, 20, 160, 140));
    // Relative to the centre container, not to the margin container: (160 - 40) / 2 = 60 and (140
    // - 20) / 2 = 60.
    EXPECT_EQ(small->get_rect(), Rect2(60, 60, 40, 20));
    // Children share the same area, so the largest minimum counts, not the sum: 50 + 40 by 50 +
    // 60.
    EXPECT_EQ(m->get_combined_minimum_size(), Vec2(90, 110));
}

TEST_F(LayoutTest, GridColumnsTakeTheirWidestChild) {
    auto* g = add<GridContainer>();
    g->set_columns(3);
    g->add_theme_constant_override("h_separation", 5);
    g->add_theme_constant_override("v_separation", 7);
    // Seven children in three columns fill two rows and start a third, which covers an incomplete
    // last row.
    const Vec2 mins[] = {{10, 10}, {50, 12}, {20, 8}, {30, 20}, {5, 5}, {40, 30}, {15, 15}};
    std::vector<Control*> kids;
    for (Vec2 m : mins) kids.push_back(fixed(g, m));
    layout();
    // Columns 30, 50, 40 wide; rows 12, 30, 15 high.
    EXPECT_EQ(g->get_combined_minimum_size(), Vec2(30 + 5 + 50 + 5 + 40, 12 + 7 + 30 + 7 + 15));
    EXPECT_EQ(kids[0]->get_rect(), Rect2(0, 0, 30, 12));
    // Second row, second column: x = 30 + 5 and y = 12 + 7. The child's own minimum is 5 × 5, yet
    // it fills the whole 50 × 30 cell.
    EXPECT_EQ(kids[4]->get_rect(), Rect2(35, 19, 50, 30));
    EXPECT_EQ(kids[5]->get_rect(), Rect2(90, 19, 40, 30));
    EXPECT_EQ(kids[6]->get_rect(), Rect2(0, 56, 30, 15));
    // An expanding child widens its column with the grid.
    kids[1]->set_h_size_flags(SIZE_EXPAND_FILL);
    // The minimum width is 130, so 170 is spare and all of it goes to the one expanding column.
    // The height of 71 equals the minimum, leaving nothing to share between rows.
    g->set_size(Vec2(300, 71));
    layout();
    EXPECT_FLOAT_EQ(kids[1]->get_size().x, 50.0f + (300.0f - 130.0f));
    EXPECT_FLOAT_EQ(kids[2]->get_position().x, 300.0f - 40.0f);
}

TEST_F(LayoutTest, LongRussianLabelWrapsAtItsWidth) {
    auto* box = add<VBoxContainer>();
    // A height of 10 is deliberately too small: width decides the wrapping, and the wrapped lines
    // then decide the height.
    box->set_size(Vec2(320, 10));
    auto* l = box->add<Label>(
        "Новый остров каждый раз. Переживи как можно больше ночей: строй днём, а ночью защищай лагерь от теней.");
    l->set_autowrap(true);
    l->add_theme_font_size_override("font_size", 18);
    layout();
    EXPECT_GE(l->get_line_count(), 3);
    for (const TextLine& line : l->get_lines()) EXPECT_LE(line.width, 320.0f);
    float lh = l->get_theme_font()->get_height(18);
    EXPECT_FLOAT_EQ(l->get_size().y, lh * float(l->get_line_count()));
    EXPECT_FLOAT_EQ(l->get_size().x, 320.0f);
    // Narrower: more lines, and the box grows to hold them.
    int before = l->get_line_count();
    box->set_size(Vec2(200, 10));
    layout();
    EXPECT_GT(l->get_line_count(), before);
    EXPECT_GE(box->get_size().y, lh * float(l->get_line_count()));
}

// A label's ink is where its text's pixels fall: inside its box, centred as the text is, below the top
// of its line box and grown by the outline; a blank label has none.
TEST_F(LayoutTest, LabelInkFollowsAlignmentAndOutline) {
    auto* l = add<Label>("Море принесло");
    l->add_theme_font_size_override("font_size", 40);
    l->set_horizontal_alignment(HAlign::CENTER);
    l->set_position(Vec2(100, 50));
    l->set_size(Vec2(600, 60));
    layout();
    const Rect2 ink = l->get_ink_rect();
    ASSERT_TRUE(ink.has_area());
    const float width = l->get_theme_font()->get_string_size("Море принесло", 40).x;
    // Ink is in the label's own coordinates: the centre of a 600 wide label is 300, whatever its
    // position of 100.
    EXPECT_NEAR(ink.center().x, 300.0f, 4.0f);
    EXPECT_NEAR(ink.size.x, width, 6.0f);
    EXPECT_GT(ink.position.y, 0.0f);
    EXPECT_LT(ink.end().y, l->get_theme_font()->get_height(40));
    l->add_theme_constant_override("outline_size", 12);
    const Rect2 outlined = l->get_ink_rect();
    // An outline of 12 adds 6 on each side, so the width grows by 12 and the top rises by 6.
    EXPECT_NEAR(outlined.size.x, ink.size.x + 12.0f, 2.0f);
    EXPECT_NEAR(outlined.position.y, ink.position.y - 6.0f, 2.0f);
    l->set_horizontal_alignment(HAlign::RIGHT);
    // Right alignment ends the text at 600, and the outline reaches 6 past it. Ink is read without
    // another layout() after each change, so it has to follow the label's current settings.
    EXPECT_NEAR(l->get_ink_rect().end().x, 606.0f, 4.0f);
    l->set_text(" ");
    EXPECT_FALSE(l->get_ink_rect().has_area());
}
