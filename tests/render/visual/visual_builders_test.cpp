// The game's shared look in one picture: a settings panel in the interface theme, a row of spheres in
// the seven procedural materials and a floating text, drawn through the real 3D and 2D passes.
#include "render/render_fixture.h"

#include <cmath>

#include "engine/core/data_paths.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_renderer.h"
#include "engine/ui/check_box.h"
#include "engine/ui/grid_container.h"
#include "engine/ui/gui.h"
#include "engine/ui/h_slider.h"
#include "engine/ui/label.h"
#include "engine/ui/option_button.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/tab_container.h"
#include "game/visual/float_text_3d.h"
#include "game/core/game_state.h"
#include "game/visual/proc_tex.h"
#include "game/visual/ui_theme.h"

using namespace render_test;
using game::ProcTex;
using game::UITheme;

namespace {

float dist(const Color& a, const Color& b) {
    return std::sqrt((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b));
}

// Spread of brightness in a square: a textured surface varies, a plain one hardly.
float spread(const Image& img, int cx, int cy, int r) {
    // Standard deviation taken in one pass from the running sum and the sum of squares. The square
    // is half-open, 2r by 2r pixels, so r = 14 reads 784 of them. r must be positive or n stays 0,
    // and the caller must keep the square inside the image.
    double s = 0, s2 = 0;
    int n = 0;
    for (int y = cy - r; y < cy + r; ++y)
        for (int x = cx - r; x < cx + r; ++x) {
            double v = brightness(img.get_pixel(x, y));
            s += v;
            s2 += v * v;
            ++n;
        }
    double m = s / n;
    // On an even surface the two terms nearly cancel and rounding can leave a tiny negative
    // variance; clamping it to zero keeps the square root from giving NaN.
    return float(std::sqrt(std::max(0.0, s2 / n - m * m)));
}

// Counts pixels of the rectangle whose distance to c is strictly below tol. The edges are
// truncated to whole pixels and the right and bottom ones are left out.
int count_near(const Image& img, Rect2 r, const Color& c, float tol) {
    int n = 0;
    for (int y = int(r.position.y); y < int(r.end().y); ++y)
        for (int x = int(r.position.x); x < int(r.end().x); ++x) n += dist(img.get_pixel(x, y), c) < tol;
    return n;
}

// One sphere of the row: kind picks the texture in ProcTex::mat and also names the node and the
// failure messages, while name is the caption drawn under the sphere.
struct Sample {
    const char* kind;
    const char* name;
    Color color;
    float rough, metal;
};

// Table order is the order on screen, left to right. The count 7 is repeated in the loops and in
// the centres and mid arrays of the first test, so a new row means changing them all.
const Sample SAMPLES[7] = {
    {"bark", "кора", {0.36f, 0.26f, 0.17f}, 0.95f, 0.0f},      {"wood", "дерево", {0.62f, 0.45f, 0.28f}, 0.9f, 0.0f},
    {"planks", "доски", {0.72f, 0.56f, 0.36f}, 0.9f, 0.0f},   {"stone", "камень", {0.55f, 0.55f, 0.53f}, 0.95f, 0.0f},
    {"canvas", "парусина", {0.88f, 0.82f, 0.68f}, 0.9f, 0.0f}, {"cloth", "ткань", {0.62f, 0.16f, 0.14f}, 0.9f, 0.0f},
    {"metal", "металл", {0.62f, 0.65f, 0.7f}, 0.35f, 0.8f},
};

// A window at the interface's base size with both passes; this program has it to itself.
class VisualTest : public ::testing::Test {
protected:
    static constexpr int W = 1280, H = 720;
    // Window and both renderers, shared by the tests of this fixture. ok stays false unless every
    // set-up step succeeded.
    struct Gl {
        Window window;
        Renderer renderer;
        CanvasRenderer canvas;
        bool ok = false;
    };
    // Builds the shared objects on the first call and hands back the same ones afterwards; they
    // are not freed. The && chain keeps the order window, renderer, canvas and stops at the first
    // failure.
    static Gl& gl() {
        static Gl* g = [] {
            auto* c = new Gl();
            c->ok = c->window.create("visual builders", IVec2(W, H), true) && c->renderer.init(eng::shader_dir(), {eng::shader_dir("game")}) && c->canvas.init();
            return c;
        }();
        return *g;
    }
    void SetUp() override {
        TIDEFALL_SKIP_WITHOUT_GL(gl().ok);
        // Settings are written afresh before each test, since the renderer outlives the test and
        // would otherwise carry over earlier changes.
        RenderSettings s;
        s.fxaa = true;
        s.ssao = false;
        s.glow = false;
        s.shadow_map_size = 2048;
        renderer().set_settings(s);
        Gui::get().reset();
        Gui::get().set_fixed_resolution(IVec2(0), true);
        tree = std::make_unique<SceneTree>();
        root = tree->get_root()->add<Node3D>("world");
    }
    // Runs after a skipped SetUp too, when tree is still null and the reset does nothing.
    // Afterwards root dangles until the next SetUp assigns it.
    void TearDown() override {
        tree.reset();
        Gui::get().reset();
    }
    Renderer& renderer() { return gl().renderer; }
    CanvasRenderer& canvas() { return gl().canvas; }
    // Adds a camera under root, aims it at target and makes it the current one. The tree owns it;
    // the pointer returned serves later for projecting world points to pixels.
    Camera3D* add_camera(const Vec3& pos, const Vec3& target, float fov) {
        auto* cam = root->add<Camera3D>("cam");
        cam->fov = fov;
        cam->far = 500.0f;
        cam->look_at_from_position(pos, target);
        cam->make_current();
        return cam;
    }

    std::unique_ptr<SceneTree> tree;
    // Not owned: it points into tree and is valid while that tree lives.
    Node3D* root = nullptr;
};

}  // namespace

// Builds the 3D row and the floating text first, then the interface over them, draws both, and
// reads the checks from one captured picture. The last part moves the camera for a second picture
// that is saved without pixel checks.
TEST_F(VisualTest, ThemeMaterialsAndFloatingText) {
    const IVec2 size(W, H);

    // The run's world, so that floating texts have a home.
    auto* gs = tree->add_singleton<game::GameState>();
    gs->world = Handle<Node3D>(root);

    auto* we = root->add<WorldEnvironment>("env");
    we->environment->tonemap_mode = ToneMapper::FILMIC;
    auto* sun = root->add<DirectionalLight3D>("sun");
    sun->set_rotation(Vec3(deg_to_rad(-40.0f), deg_to_rad(-35.0f), 0.0f));
    sun->light_energy = 1.2f;
    sun->shadow_enabled = true;
    // Camera and target share x = -0.58, almost that of the first sphere (-0.6), so the row starts
    // near the middle of the picture and runs right, leaving the left half to the panel.
    auto* cam = add_camera(Vec3(-0.58f, 1.9f, 8.4f), Vec3(-0.58f, 1.05f, 0.0f), 40.0f);
    auto* ground = root->add<MeshInstance3D>("ground");
    ground->mesh = PrimitiveMesh::mesh(PrimitiveMesh::plane(Vec2(40.0f)),
                                       ProcTex::mat(Color(0.76f, 0.68f, 0.5f), "stone", 0.95f, 0.5f));
    // The ground touches the spheres from below: centre height 0.98 less radius 0.36 is 0.62.
    ground->set_position(Vec3(0, 0.62f, 0));

    Vec3 centres[7];
    for (int i = 0; i < 7; ++i) {
        auto m = ProcTex::mat(SAMPLES[i].color, SAMPLES[i].kind, SAMPLES[i].rough);
        m->metallic = SAMPLES[i].metal;
        auto* s = root->add<MeshInstance3D>(SAMPLES[i].kind);
        s->mesh = PrimitiveMesh::mesh(PrimitiveMesh::sphere(0.36f, 0.72f, 48, 24), m);
        // Centres are 0.82 apart and spheres 0.72 wide, leaving gaps of 0.1. Sphere 3 lands at x =
        // -0.6 + 2.46 = 1.86, the x used for the close-up camera.
        centres[i] = Vec3(-0.6f + 0.82f * float(i), 0.98f, 0.0f);
        s->set_position(centres[i]);
    }
    const Color gain(1.0f, 0.85f, 0.35f);
    auto* ft = game::FloatText3D::spawn(centres[3] + Vec3(0, 0.55f, 0), "+3 камень", gain, 1.2f);
    ASSERT_NE(ft, nullptr);
    // Twenty steps make a third of a second. No later code steps the tree, so the text is still
    // where it was drawn when its position is projected below.
    for (int i = 0; i < 20; ++i) tree->step_frame(1.0 / 60.0);  // risen most of the way, not fading yet

    // The interface: a settings panel in the theme.
    auto* screen = tree->get_root()->add<Control>();
    screen->set_anchors_and_offsets_preset(PRESET_FULL_RECT);
    screen->set_theme(UITheme::get_theme());
    screen->set_mouse_filter(MouseFilter::IGNORE);
    auto* panel = screen->add<PanelContainer>();
    panel->set_position({36, 36});
    panel->set_custom_minimum_size({470, 0});
    auto* col = panel->add<VBoxContainer>();
    col->add_theme_constant_override("separation", 14);
    col->add_child(UITheme::label("Настройки", 44, UITheme::ACCENT, true));
    col->add_child(UITheme::label("Изменения сохраняются сразу", 18, UITheme::DIM));
    auto* tabs = col->add<TabContainer>();
    const char* pages[] = {"Графика", "Звук", "Управление"};
    HSlider* slider = nullptr;
    OptionButton* opt = nullptr;
    for (const char* p : pages) {
        auto* grid = tabs->add<GridContainer>();
        grid->set_name(p);
        grid->set_columns(2);
        grid->add_theme_constant_override("h_separation", 18);
        grid->add_theme_constant_override("v_separation", 12);
        // Comparing pointers is enough because p is copied from the array itself. The first page
        // alone gets controls, and slider and opt are set there.
        if (p != pages[0]) continue;
        grid->add_child(UITheme::label("Качество", 20));
        opt = grid->add<OptionButton>();
        for (const char* t : {"Низкое", "Среднее", "Высокое"}) opt->add_item(t);
        opt->select(2);
        opt->set_h_size_flags(SIZE_EXPAND_FILL);
        grid->add_child(UITheme::label("Дальность", 20));
        slider = grid->add<HSlider>();
        slider->set_h_size_flags(SIZE_EXPAND_FILL);
        slider->set_v_size_flags(SIZE_SHRINK_CENTER);
        slider->set_max(1.0);
        slider->set_step(0.05);
        slider->set_value(0.65);
        grid->add<CheckBox>("Тени")->set_pressed(true);
        grid->add<CheckBox>("Трава");
    }
    auto* buttons = col->add<HBoxContainer>();
    buttons->add_theme_constant_override("separation", 12);
    auto* apply = buttons->add<Button>("Применить");
    auto* reset = buttons->add<Button>("Сброс");
    auto* off = buttons->add<Button>("Назад");
    off->set_disabled(true);
    // Names under the spheres.
    for (int i = 0; i < 7; ++i) {
        auto l = UITheme::label(SAMPLES[i].name, 18, UITheme::TEXT);
        // The point is 0.5 below the centre, 0.14 under the sphere. Moving 40 left with a width of
        // 80 centres the caption on it: p.x = 640 gives 600 to 680.
        Vec2 p = cam->unproject_position(centres[i] - Vec3(0, 0.5f, 0), size);
        l->set_position(p - Vec2(40, 0));
        l->set_custom_minimum_size({80, 0});
        l->set_horizontal_alignment(HAlign::CENTER);
        // Ownership passes to screen here, so the label has to be fully set up before this line.
        screen->add_child(std::move(l));
    }

    Gui& gui = Gui::get();
    gui.set_window_size(size);
    // Layout has to be done before the pointer is placed, as the position comes from the button's
    // laid-out rectangle.
    gui.update(tree->get_root());
    gui.update(tree->get_root());
    gui.input(tree->get_root(), GuiEvent::mouse_motion(apply->get_global_rect().center()));
    Image img;
    for (int f = 0; f < 2; ++f) {  // glyphs rasterised in the first frame are in the atlas in the second
        // The 3D pass goes first and the interface is drawn over it; the other way round the world
        // would cover the panel.
        renderer().render_frame(*tree, size);
        canvas().draw(*tree, size);
    }
    ASSERT_TRUE(renderer().capture(img));
    ASSERT_EQ(img.get_width(), size.x);
    img.save_png(shot_path("visual_builders"));

    // Seven clearly different, visibly textured materials.
    Color mid[7];
    for (int i = 0; i < 7; ++i) {
        Vec2 p = cam->unproject_position(centres[i] + Vec3(0.0f, 0.12f, 0.0f), size);
        // Averaging 16 by 16 pixels evens out the texture, so the pairs below compare the
        // materials' overall colours. The spread is measured on the same spot over 28 by 28
        // pixels.
        mid[i] = mean(img, int(p.x) - 8, int(p.y) - 8, 16, 16);
        EXPECT_GT(spread(img, int(p.x), int(p.y), 14), 0.012f) << SAMPLES[i].kind << " shows its texture";
    }
    // Each pair is compared once: 7 · 6 / 2 = 21 pairs.
    for (int i = 0; i < 7; ++i)
        for (int j = i + 1; j < 7; ++j)
            EXPECT_GT(dist(mid[i], mid[j]), 0.04f) << SAMPLES[i].kind << " vs " << SAMPLES[j].kind;

    // The floating text is drawn over the world in its colour.
    Vec2 tp = cam->unproject_position(ft->get_global_position(), size);
    int warm = 0;
    for (int y = int(tp.y) - 30; y < int(tp.y) + 30; ++y)
        for (int x = int(tp.x) - 100; x < int(tp.x) + 100; ++x) {
            Color c = img.get_pixel(x, y);
            // Accepts yellow by its weak blue: gain has blue 0.35 against a limit of 1.0 - 0.3 =
            // 0.7, while white, with blue 1.0, fails.
            warm += c.r > 0.6f && c.g > 0.5f && c.b < c.r - 0.3f;
        }
    EXPECT_GT(warm, 300);

    // Panel: dark glass over the sky; the hovered button's accent border outshines the plain one.
    Rect2 pr = panel->get_global_rect();
    // This patch ends 8 pixels inside the panel's right edge, and the next one starts 30 pixels
    // beyond it at the same height.
    Color inside = mean(img, int(pr.end().x) - 16, int(pr.position.y) + 40, 8, 8);
    Color outside = mean(img, int(pr.end().x) + 30, int(pr.position.y) + 40, 8, 8);
    EXPECT_LT(brightness(inside), 0.2f);
    EXPECT_GT(brightness(outside), brightness(inside) + 0.2f);
    Rect2 ar = apply->get_global_rect(), rr = reset->get_global_rect();
    // One pixel below the top edge, at the middle, is where the border shows. The pointer rests on
    // apply and not on reset, so the two differ by the hover style.
    Color hot = img.get_pixel(int(ar.center().x), int(ar.position.y) + 1);
    Color plain = img.get_pixel(int(rr.center().x), int(rr.position.y) + 1);
    EXPECT_GT(hot.r + hot.g, plain.r + plain.g + 0.5f);
    // The slider's filled part in its warm colour.
    Rect2 sr = slider->get_global_rect();
    // Just the left half is searched: at 0.65 of 1.0 the filled part reaches past it.
    EXPECT_GT(count_near(img, Rect2(sr.position.x, sr.position.y, sr.size.x * 0.5f, sr.size.y),
                         Color(0.95f, 0.68f, 0.38f), 0.12f), 40);
    EXPECT_NE(opt, nullptr);

    // A closer look at the materials alone.
    screen->hide();
    // Moving the camera must wait until the projections above are done, as they have to match the
    // first picture.
    cam->look_at_from_position(Vec3(1.86f, 1.5f, 4.6f), Vec3(1.86f, 0.98f, 0.0f));
    renderer().render_frame(*tree, size);
    canvas().draw(*tree, size);
    Image close;
    ASSERT_TRUE(renderer().capture(close));
    close.save_png(shot_path("visual_materials"));
}

// Object-space mapping moves with the model; world-space mapping stays put in the world.
TEST_F(VisualTest, TriplanarInObjectOrWorldSpace) {
    // Black background, white ambient light, linear tone mapping and an unshaded material leave
    // the pattern as the source of any difference between the boxes.
    auto* we = root->add<WorldEnvironment>("env");
    we->environment->background = Background::COLOR;
    we->environment->background_color = Color(0, 0, 0);
    we->environment->ambient_source = AmbientSource::COLOR;
    we->environment->ambient_light_color = Color(1, 1, 1);
    we->environment->tonemap_mode = ToneMapper::LINEAR;
    // A narrow view from far away is nearly free of perspective, so both boxes are seen almost
    // head-on and can be compared pixel by pixel.
    auto* cam = add_camera(Vec3(0, 0, 60), Vec3(0, 0, 0), 4.0f);
    float diff[2];
    for (int world = 0; world < 2; ++world) {
        // Pass 0 maps in object space and pass 1 in world space; the same index picks the entry of
        // diff.
        auto m = ProcTex::apply(StandardMaterial::create(Color(0.8f, 0.8f, 0.8f)), "stone", 1.0f, world == 1);
        m->unshaded = true;
        MeshInstance3D* boxes[2];
        for (int i = 0; i < 2; ++i) {
            boxes[i] = root->add<MeshInstance3D>("box");
            boxes[i]->mesh = PrimitiveMesh::mesh(PrimitiveMesh::box(Vec3(1.6f)), m);
            // The fraction in the spacing matters: at a whole number of repeats the world-space
            // pattern would look the same on both boxes and the second check would fail.
            boxes[i]->set_position(Vec3(i == 0 ? -1.0f : 1.5f, 0, 0));  // 2.25 pattern repeats apart
        }
        renderer().render_frame(*tree, IVec2(W, H));
        Image img;
        ASSERT_TRUE(renderer().capture(img));
        img.save_png(shot_path(world ? "triplanar_world" : "triplanar_object"));
        // z = 0.8 is the front face, half of the 1.6 box, so a and b are the pixel centres of the
        // two faces.
        Vec2 a = cam->unproject_position(Vec3(-1.0f, 0, 0.8f), IVec2(W, H));
        Vec2 b = cam->unproject_position(Vec3(1.5f, 0, 0.8f), IVec2(W, H));
        double d = 0;
        int n = 0;
        // Compares the faces at equal offsets from their centres, every second pixel: 60 by 60 =
        // 3600 samples, all well within the face.
        for (int y = -60; y < 60; y += 2)
            for (int x = -60; x < 60; x += 2) {
                d += std::fabs(brightness(img.get_pixel(int(a.x) + x, int(a.y) + y)) -
                               brightness(img.get_pixel(int(b.x) + x, int(b.y) + y)));
                ++n;
            }
        diff[world] = float(d / n);
        // Takes this pass's boxes out so that the next pass does not draw its own pair over them
        // in the same places.
        for (auto* bx : boxes) root->remove_child(bx);
    }
    EXPECT_LT(diff[0], 0.01f) << "object space: both boxes alike, " << diff[0];
    EXPECT_GT(diff[1], diff[0] + 0.03f) << diff[1] << "world space: each box shows its own part of the pattern";
}
