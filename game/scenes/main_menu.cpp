/*
 * Runs the title screen: title, buttons, rotating tips and best results laid over a backdrop that
 * is either a live island in a sub-viewport or a drawn seascape. _ready builds the interface and a
 * black cover; from then on _process derives the fades from one clock, `_t`, and moves the
 * backdrop from waiting to built to shown. Child order is draw order, so backdrop pieces are moved
 * to the front of the child list and sub-screens go in just below the cover. A run or the exit is
 * reached through _fade_cover, whose callback does the actual leaving once the screen is black.
 * The start-up report is held twice in _ready, and a flag beside each hold records that a release
 * is still owed.
 */
#include "game/scenes/main_menu.h"

#include <algorithm>
#include <cmath>

#include "engine/app/app.h"
#include "engine/core/noise.h"
#include "engine/core/rng.h"
#include "engine/core/text.h"
#include "engine/input/input.h"
#include "engine/render/camera3d.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/renderer.h"
#include "engine/render/shader_material.h"
#include "engine/render/sub_viewport.h"
#include "engine/core/startup_report.h"
#include "engine/render/world_environment.h"
#include "engine/scene/node3d.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/tween.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/gui.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/style_box_flat.h"
#include "game/core/records.h"
#include "game/core/settings.h"
#include "game/core/touch_mode.h"
#include "game/net/net.h"
#include "protocol/relay_protocol.h"
#include "game/sound/sfx.h"
#include "game/ui/how_to_play_panel.h"
#include "game/ui/multiplayer_panel.h"
#include "game/visual/menu_kit.h"
#include "game/ui/settings_panel.h"
#include "game/ui/sparks_2d.h"
#include "game/visual/ui_theme.h"
#include "game/scenes/game_scene.h"

namespace game {

using eng::Color;
using eng::Vec2;

// The size is TIP_COUNT, which tip_index also divides by, so adding or removing a tip means
// changing the constant too. Too many strings do not compile; too few leave null pointers at the
// end, which _process would append to a std::string.
const std::array<const char*, MainMenu::TIP_COUNT> MainMenu::TIPS = {
    "Тени боятся огня: расставь факелы вокруг лагеря, и ночью они обойдут его стороной.",
    "Взрывной краб шипит фитилём — оглуши его лопатой, и фитиль погаснет.",
    "Каменного голема бей киркой: она наносит ему двойной урон.",
    "Выкопай яму на пути кротокраба — он провалится в неё и застрянет.",
    "Зажми удар на враге: заряженный удар бьёт в 2,5 раза сильнее.",
    "Три точных удара подряд — и следующий взмах заденет всех врагов рядом.",
    "Турель чинится топором: каждый удар по ней стоит 2 дерева.",
    "У костра в лагере раны затягиваются — и днём, и ночью.",
    "На рассвете турели чинятся сами и платят монеты за пережитую ночь.",
    "На третьем уровне турелей выбери путь: дальнобойный снайпер или картечь вблизи.",
};

// The labels double as keys: desc_of compares them with the button texts, and _build_ui passes the
// same words to _add_button. A label changed in one place alone leaves its button with an empty
// description.
const std::array<MainMenu::Desc, 5> MainMenu::DESCS = {{
    {"Играть", "Новый остров каждый раз. Переживи как можно больше ночей."},
    {"Мультиплеер", "До 4 игроков на одном острове: создай комнату или войди в чужую."},
    {"Как играть", "Цель, цикл дня и ночи, враги и управление."},
    {"Настройки", "Графика, звук, мышь, стоп-кадр и список клавиш."},
    {"Выход", "Закрыть игру."},
}};

namespace {
constexpr float HOVER_DB = -6.0f;
constexpr double PREVIEW_FADE_IN = 0.6;  // seconds
constexpr Color SILHOUETTE{0.035f, 0.03f, 0.05f, 1.0f};

// Lets a fade be written as (time - start) / length: before the start the value is negative and
// gives 0, after the end it exceeds 1 and gives 1.
float clamp01(double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); }

// Changes the alpha and keeps the tint. Null is accepted because callers pass controls that may
// not exist, such as `_records` when there is nothing to show, or a handle whose control is gone.
void set_alpha(eng::Control* c, float a) {
    if (!c) return;
    Color m = c->get_modulate();
    m.a = a;
    c->set_modulate(m);
}
}  // namespace

const char* MainMenu::desc_of(const std::string& label) {
    for (const Desc& d : DESCS)
        if (label == d.label) return d.text;
    return "";
}

// Steps on by one tip every TIP_PERIOD seconds, starting at the seed. With ten tips and seed 8,
// the first three periods give 8, 9 and 0. The seed must not be negative: the remainder would be
// negative too, and _process uses it as an index into TIPS.
int MainMenu::tip_index(double t, int seed) {
    const int64_t step = static_cast<int64_t>(std::floor(std::max(t, 0.0) / TIP_PERIOD));
    return static_cast<int>((step + seed) % TIP_COUNT);
}

// The first factor rises over the first 0.6 s of a period and falls over the last 0.6 s, so it is
// zero exactly when tip_index changes and the text is swapped unseen. The second keeps the tip
// hidden until 1.8 s after the menu opens and reaches full at 2.6 s; at t = 2.2 it is 0.5.
float MainMenu::tip_alpha(double t) {
    const double p = std::fmod(std::max(t, 0.0), TIP_PERIOD);
    return clamp01(std::min(p / 0.6, (TIP_PERIOD - p) / 0.6)) * clamp01((t - 1.8) / 0.8);
}

// Turns the stored records into ready lines without touching the interface. A missing key reads as
// 0, so an empty or older dictionary is handled like one with zeros.
MainMenu::RecordsModel MainMenu::records_model(const eng::Dictionary& r) {
    auto v = [&](const char* k) { return r.get(k, 0).as_int(0); };
    RecordsModel m;
    // Without a counted run the model goes back as constructed, and _build_records makes no panel.
    if (v("runs") <= 0) return m;
    m.shown = true;
    m.rows = {{"Ночей пережито", v("best_nights")}, {"Врагов за забег", v("best_kills")}, {"Монет за забег", v("best_coins")}};
    if (v("wins") > 0) {
        // The casts make the arguments match %lld whatever integer type as_int returns; a mismatch
        // in a variadic call is undefined.
        m.wins_line = eng::format("Побед над Кракеном: %lld  ·  быстрее всего — на %lld-й день",
                                  static_cast<long long>(v("wins")), static_cast<long long>(v("fastest_win")));
        // Nested under the wins, so an endless record is listed only next to at least one victory.
        if (v("best_endless") > 0)
            m.endless_line = eng::format("Бесконечный режим: %lld ноч. после победы", static_cast<long long>(v("best_endless")));
    }
    m.totals_line = eng::format("Забегов: %lld  ·  всего врагов: %lld", static_cast<long long>(v("runs")),
                                static_cast<long long>(v("total_kills")));
    return m;
}

MainMenu::MainMenu() { set_name("MainMenu"); }
MainMenu::~MainMenu() {
    if (_report_held) eng::StartupReport::release("menu_left");  // left before its backdrop showed
    // Normally the cover's tween releases this hold. Once the menu is gone its callback finds an
    // empty handle and returns, so the release has to happen here.
    if (_cover_held) eng::StartupReport::release("menu_left");
}

void MainMenu::_enter_tree() {
    // The title screen draws a whole scene behind it: thirty frames a second are smooth enough.
    if (eng::App* app = eng::App::get()) app->set_screen_max_fps(SCREEN_FPS);
    // Its live backdrop costs no more than the medium preset, whatever the player's settings.
    if (Settings* s = Settings::get()) s->set_backdrop_cap(true);
}

// Takes back both overrides from _enter_tree. They sit on the app and the settings rather than on
// this node, so they would otherwise carry over into the run.
void MainMenu::_exit_tree() {
    if (eng::App* app = eng::App::get()) app->set_screen_max_fps(0);
    if (Settings* s = Settings::get()) s->set_backdrop_cap(false);
}

// The order counts: the holds and backdrop flags are set before the closing _process call reads
// them, and the cover is added last so that it lies over the whole title.
void MainMenu::_ready() {
    set_theme(UITheme::get_theme());
    set_anchors_and_offsets_preset(eng::PRESET_FULL_RECT);
    set_mouse_filter(eng::MouseFilter::IGNORE);
    set_process_mode(eng::ProcessMode::ALWAYS);

    // Pause belongs to the tree, not to the scene that set it, so a run left while paused would
    // hand it on to the menu and the next run.
    if (eng::SceneTree* tree = get_tree()) tree->set_pause(false);
    eng::Input::get().set_mouse_mode(eng::MouseMode::VISIBLE);
    // Back from a run the pointer would stand wherever the last screen left it, maybe over "Выход".
    if (!TouchMode::enabled) eng::Input::get().centre_mouse(get_tree());
    if (Sfx* s = Sfx::get()) s->set_ambience("menu");
    // Coming back to the menu ends any networked session. The farewell text is left alone here;
    // _build_ui shows it and then clears it.
    if (Net* net = Net::get()) {
        net->active = false;
        if (net->in_room) net->leave_room();
    }

    // A negative forced seed means none was asked for. Either way the result lies in 0 to
    // TIP_COUNT - 1, as tip_index needs.
    _tip_seed = forced_tip_seed >= 0 ? forced_tip_seed % TIP_COUNT
                                     : static_cast<int>(eng::Rng::global().randi_range(0, TIP_COUNT - 1));
    Settings* s = Settings::get();
    // A missing "menu_3d" entry counts as on, but with no Settings object at all the menu falls
    // back to the drawn seascape.
    const bool live = s && s->get_v("menu_3d").as_bool(true);
    _backdrop_due = true;
    _backdrop_live = live;
    // The first of two holds; _step_backdrop releases it when the backdrop is ready to show.
    eng::StartupReport::hold();
    _report_held = true;

    _sparks = add<Sparks2D>();
    _sparks->set_name("Sparks");
    _sparks->set_anchors_and_offsets_preset(eng::PRESET_FULL_RECT);
    _sparks->set_amount(spark_target());
    const Vec2 view = eng::Gui::get().get_view_size();
    _sparks->set_emission(Vec2(0.5f * view.x, 0.82f * view.y), Vec2(0.5f * view.x, 0.2f * view.y));
    // Runs the particles ahead by one lifetime, so the sparks are already spread over the screen
    // in the first frame instead of starting from nothing.
    _sparks->presimulate(Sparks2D::LIFETIME);

    _build_ui();
    // Applied once by hand, since the signal connected next reports later changes only.
    _on_settings_changed();
    if (s) s->changed.connect(this, &MainMenu::_on_settings_changed);

    _cover = add<eng::ColorRect>(Color(0, 0, 0, 1));
    _cover->set_name("Cover");
    _cover->set_anchors_and_offsets_preset(eng::PRESET_FULL_RECT);
    // The cover stays in place after it has faded out, so it must let clicks through to the
    // buttons beneath.
    _cover->set_mouse_filter(eng::MouseFilter::IGNORE);
    // The tween's functions hold handles instead of raw pointers: a handle reads as null once its
    // object is gone, and both functions cope with that.
    eng::Handle<eng::ColorRect> h(_cover);
    // The title is complete for the start-up report once the cover has lifted off it.
    eng::StartupReport::hold();
    _cover_held = true;
    eng::Handle<MainMenu> me(this);
    auto tw = _cover->create_tween();
    tw->tween_method<float>([h](const float& a) { set_alpha(h.get(), a); }, 1.0f, 0.0f, 1.6).set_trans(eng::Trans::SINE);
    tw->tween_callback([me] {
        MainMenu* m = me.get();
        if (!m || !m->_cover_held) return;
        m->_cover_held = false;
        eng::StartupReport::release("title");
    });
    // A step of zero time gives the controls their opening alphas, so nothing flashes up at full
    // strength before its fade. It is also the first of the three calls _step_backdrop counts
    // before building.
    _process(0.0);
}

// The island and its shade. Its generation and its first picture cost far more than the rest of the
// title, so it comes after the first frame: the title shows at once and the island fades in behind it.
void MainMenu::_build_3d_bg() {
    const Settings* s = Settings::get();
    const float scale = s ? s->render_settings().render_scale : 1.0f;
    auto viewport = std::make_unique<eng::SubViewport>("Preview");
    _viewport = viewport.get();
    const eng::IVec2 win = eng::Gui::get().get_window_size();
    // The picture is rendered at the window size times the user's render scale: a 1920x1080 window
    // at 0.5 gives 960x540. The lower bound of one pixel per side covers a window reported with
    // zero size.
    _viewport->size = glm::max(eng::IVec2(std::lround(win.x * scale), std::lround(win.y * scale)), eng::IVec2(1));
    _viewport->redraw_interval = BACKDROP_EVERY;
    _viewport->first_draw_budget_ms = FIRST_DRAW_BUDGET_MS;
    // Not drawn while its scene is built, a step a frame.
    _viewport->update_mode = eng::UpdateMode::DISABLED;
    _preview_building = true;
    auto scene = std::make_unique<GameScene>();
    // Must be set before add_child below brings the viewport and this scene into the tree, because
    // entering the tree is when the scene decides what to build.
    scene->preview = true;
    _preview_scene = scene.get();
    _viewport->add_child(std::move(scene));
    add_child(std::move(viewport));
    // The viewport goes to the bottom of the child list and the control showing its picture
    // directly above it, which leaves the sparks, the title column and the cover on top.
    move_child(_viewport, 0);

    _preview_rect = add<DrawnControl>();
    _preview_rect->set_name("PreviewPicture");
    _preview_rect->set_anchors_and_offsets_preset(eng::PRESET_FULL_RECT);
    _preview_rect->set_mouse_filter(eng::MouseFilter::IGNORE);
    // Nothing is drawn under it, and it changes with the island's pictures only.
    _preview_rect->set_kept_backdrop(true);
    eng::TextureRef picture = _viewport->get_texture();
    _preview_rect->on_draw = [this, picture](DrawnControl& c) { _draw_preview(c, picture); };
    // Stays invisible until _step_backdrop finds a finished picture and fades it in.
    set_alpha(_preview_rect, 0.0f);
    move_child(_preview_rect, 1);
}

// The island's picture with the shade over its left side drawn in the same pixels: the picture's
// colour falls off toward the left edge as the shade's black would darken it, so the window is
// filled once instead of blended twice.
void MainMenu::_draw_preview(DrawnControl& c, const eng::TextureRef& picture) const {
    const Vec2 sz = c.get_size();
    const float x = SHADE_END * sz.x;
    // Vertex colours multiply the picture, so a factor of 1 - SHADE_ALPHA looks the same as black
    // blended over it at SHADE_ALPHA. With an alpha of 0.6 the left edge would keep 0.4 of its
    // brightness, rising evenly to full at SHADE_END.
    const float k = _preview_shaded ? 1.0f - SHADE_ALPHA : 1.0f;
    const Color dark(k, k, k, 1.0f), lit(1, 1, 1, 1);
    const float u = SHADE_END;
    c.draw_polygon({Vec2(0, 0), Vec2(x, 0), Vec2(x, sz.y), Vec2(0, sz.y)}, {dark, lit, lit, dark},
                   {Vec2(0, 0), Vec2(u, 0), Vec2(u, 1), Vec2(0, 1)}, picture);
    // The unshaded rest. It starts at the same x and the same texture coordinate where the first
    // polygon ends, both taken from SHADE_END, so the picture runs on without a seam.
    c.draw_polygon({Vec2(x, 0), Vec2(sz.x, 0), Vec2(sz.x, sz.y), Vec2(x, sz.y)}, {lit},
                   {Vec2(u, 0), Vec2(1, 0), Vec2(1, 1), Vec2(u, 1)}, picture);
}

// May be called before the picture control exists: the flag is kept and read at its first draw.
// Later changes need an explicit redraw, as nothing else asks this control for one when the shade
// changes.
void MainMenu::set_preview_shaded(bool on) {
    _preview_shaded = on;
    if (_preview_rect) _preview_rect->queue_redraw();
}

// Called from every _process. While `_backdrop_due` is set it counts calls and then builds one of
// the two backdrops; after that `_backdrop_frames` is 0 until the backdrop is ready and 1 from
// then on.
void MainMenu::_step_backdrop(double delta) {
    if (_backdrop_due) {
        // Processes: one inside _ready, one before the first frame is drawn, then this one after it.
        if (++_backdrop_wait < 3) return;
        _backdrop_due = false;
        _backdrop_frames = 0;
        if (_backdrop_live) {
            _build_3d_bg();
        } else {
            _build_sea();
            _build_drawing();
            // Put at the bottom of the list, as it was built after the title and would otherwise
            // cover it.
            move_child(_drawing, 0);
            // The sea's environment did not exist when _ready applied the settings, so its glow
            // switch is set now.
            _on_settings_changed();
        }
        return;
    }
    if (_backdrop_frames < 0) return;
    // The island waits for its scene, built over frames, then for its first picture, which takes a
    // few frames more to prepare.
    if (_viewport && _preview_building) {
        const GameScene* scene = _preview_scene.get();
        if (!scene || !scene->built()) return;
        _preview_building = false;
        // Drawing starts only with the complete scene. The check below still returns until a first
        // picture exists, so the fade does not begin over an empty texture.
        _viewport->update_mode = eng::UpdateMode::ALWAYS;
        eng::StartupReport::mark("preview_scene");
    }
    if (_viewport && !_preview_drawn()) return;
    if (_backdrop_frames == 0 && _report_held) {
        eng::StartupReport::release(_backdrop_live ? "preview" : "seascape");
        _report_held = false;
    }
    if (_preview_rect) {
        // This clock starts with the first finished picture, not with the menu, so a slow build
        // does not eat into the fade. After 0.3 s of PREVIEW_FADE_IN's 0.6 the alpha is 0.5.
        _preview_in += delta;
        set_alpha(_preview_rect, clamp01(_preview_in / PREVIEW_FADE_IN));
    }
    if (_backdrop_frames < 1) ++_backdrop_frames;
}

bool MainMenu::_preview_drawn() const {
    // Without a renderer drawing (headless) nothing is prepared: the picture counts as there.
    const eng::Renderer* r = eng::Renderer::get_singleton();
    return !r || !r->is_initialized() || _viewport->get_texture()->get_width() > 0;
}

// Scales a base of 60 sparks by the user's particle setting: 0.5 gives 30. A multiplier of 0 still
// gives 1, so the amount is always positive.
int MainMenu::spark_target() const {
    const Settings* s = Settings::get();
    return std::max(1, static_cast<int>(std::lround(60.0 * (s ? s->particle_mult() : 1.0))));
}

// The texture is made on the first call and kept for the life of the program, so later visits to
// the menu reuse it and the returned reference stays valid. The fixed seed makes the waves'
// pattern the same every time.
const eng::TextureRef& MainMenu::_make_noise() {
    static const eng::TextureRef tex = [] {
        eng::Noise n(1207);
        n.set_frequency(0.008f);
        n.set_fractal_octaves(4);
        const std::vector<uint8_t> grey = n.get_image_grey8(512, 512, true);
        eng::Image img(512, 512, eng::Image::Format::R8);
        img.data() = grey;
        auto t = eng::Texture::create(img);
        // Lets the shader sample outside 0 to 1 and get the pattern again.
        t->repeat = true;
        return t;
    }();
    return tex;
}

// The seascape is a full-screen quad drawn by the 3D pass in the main world, so the world's glow
// brightens its sun and glitter; the drawn island and everything else lie on top.
void MainMenu::_build_sea() {
    _sea = add<eng::Node3D>("Sea");
    auto* we = _sea->add<eng::WorldEnvironment>("SeaEnvironment");
    _sea_env = we->environment;
    _sea_env->background = eng::Background::COLOR;
    _sea_env->background_color = Color(0, 0, 0, 1);
    _sea_env->ambient_source = eng::AmbientSource::COLOR;
    _sea_env->tonemap_mode = eng::ToneMapper::LINEAR;
    _sea_env->glow_intensity = 0.9f;
    _sea_env->glow_bloom = 0.05f;
    _sea_env->glow_hdr_threshold = 0.8f;
    auto* cam = _sea->add<eng::Camera3D>("SeaCamera");
    cam->fov = 60.0f;
    cam->near = 0.1f;
    cam->far = 10.0f;
    // The sea lives in the main world, not in a viewport of its own, so that world needs a current
    // camera for the quad to be drawn.
    cam->make_current();
    _sea_mat = eng::ShaderMaterial::create("menu_ocean");
    _sea_mat->cast_shadows = false;
    _sea_mat->no_depth_test = true;
    _sea_mat->cull = eng::CullMode::DISABLED;
    _sea_mat->set_shader_parameter("noise_tex", _make_noise());
    // _draw_seascape places its island by the same constant; the two must agree or the island
    // leaves the waterline.
    _sea_mat->set_shader_parameter("horizon", HORIZON);
    // A starting value; _process writes the window's real proportions on every call.
    _sea_mat->set_shader_parameter("aspect", 16.0f / 9.0f);
    auto* quad = _sea->add<eng::MeshInstance3D>("SeaRect");
    quad->mesh = eng::PrimitiveMesh::mesh(eng::PrimitiveMesh::quad(Vec2(2.0f, 2.0f)), _sea_mat);
    // Two units in front of the camera, between its near plane at 0.1 and its far plane at 10.
    quad->set_position(eng::Vec3(0.0f, 0.0f, -2.0f));
}

void MainMenu::_build_drawing() {
    _drawing = add<DrawnControl>();
    _drawing->set_name("Drawing");
    _drawing->set_anchors_and_offsets_preset(eng::PRESET_FULL_RECT);
    _drawing->set_mouse_filter(eng::MouseFilter::IGNORE);
    _drawing->on_draw = [this](DrawnControl& c) { _draw_seascape(c); };
}

// Needs `_column` with its "Buttons" box in place, since the box is found by name. The text also
// becomes the key by which button, button_index and desc_of find this button again.
eng::Button* MainMenu::_add_button(const std::string& text, void (MainMenu::*callback)()) {
    auto* box = _column->find_child("Buttons", false);
    auto* b = box->add<eng::Button>(text);
    b->set_name(text);
    b->set_custom_minimum_size(Vec2(300.0f, 58.0f));
    b->set_h_size_flags(eng::SIZE_SHRINK_BEGIN);
    b->set_text_alignment(eng::HAlign::LEFT);
    // Taken before the push, so it is the new button's own slot. The focus handlers capture this
    // number, which stays right as long as `_buttons` is only appended to.
    const int index = static_cast<int>(_buttons.size());
    _buttons.push_back(b);
    menu_kit::wire_button(b, HOVER_DB, [this] { return _t > 0.5; });
    b->focus_entered.connect(this, [this, index] { _focus_changed_on(index, true); });
    b->focus_exited.connect(this, [this, index] { _focus_changed_on(index, false); });
    b->pressed.connect(this, callback);
    return b;
}

void MainMenu::_focus_changed_on(int index, bool focused) {
    if (index < 0 || index >= static_cast<int>(_buttons.size())) return;
    eng::Button* b = _buttons[static_cast<size_t>(index)];
    // The pivot sits on the left edge at half height, so a focused button grows to the right and
    // stays in line with the column. It is set anew each time because it depends on the button's
    // current size.
    b->set_pivot_offset(Vec2(0.0f, b->get_size().y * 0.5f));
    eng::Handle<eng::Button> h(b);
    // Starts from the scale the button has now, so moving quickly through the column turns a
    // half-finished growth around without a jump.
    auto tw = b->create_tween();
    const float to = focused ? 1.06f : 1.0f;
    auto& step = tw->tween_method<float>(
        [h](const float& k) {
            if (eng::Button* x = h.get()) x->set_scale(Vec2(k));
        },
        b->get_scale().x, to, focused ? 0.12 : 0.15);
    // Only gaining focus writes a description. Losing it leaves the old text standing, so the line
    // does not go blank when focus moves elsewhere. The BACK curve overshoots 1.06 slightly before
    // settling.
    if (focused) {
        step.set_trans(eng::Trans::BACK).set_ease(eng::Ease::OUT);
        if (_desc) _desc->set_text(desc_of(b->get_text()));
    }
}

void MainMenu::_build_ui() {
    const Vec2 view = eng::Gui::get().get_view_size();
    _column = add<eng::VBoxContainer>();
    _column->set_name("TitleColumn");
    _column->set_anchors_preset(eng::PRESET_CENTER_LEFT, true);  // centred on the left edge at any size
    // Seven percent of the view's width, at least 64: a width of 1920 gives about 134, and
    // anything narrower than about 914 gets the minimum.
    _column->set_offset(eng::SIDE_LEFT, std::max(64.0f, 0.07f * view.x));
    _column->set_grow_vertical(eng::GrowDirection::BOTH);
    _column->add_theme_constant_override("separation", 10);
    _column->set_mouse_filter(eng::MouseFilter::IGNORE);

    // The column positions its direct children itself. The plain holder takes that place, which
    // leaves the title inside it free to be moved by _process.
    _title_holder = _column->add<eng::Control>();
    _title_holder->set_mouse_filter(eng::MouseFilter::IGNORE);
    _title = menu_kit::add_label(_title_holder, "ЛЕМБРА", 112, UITheme::ACCENT, true);
    _title->add_theme_color_override("font_outline_color", Color(0.08f, 0.04f, 0.02f, 0.85f));
    _title->add_theme_constant_override("outline_size", 10);
    _title->add_theme_color_override("font_shadow_color", Color(0, 0, 0, 0.55f));
    _title->add_theme_constant_override("shadow_offset_x", 0);
    _title->add_theme_constant_override("shadow_offset_y", 6);
    // A plain control takes no size from its child, so the title's size is copied by hand, with a
    // little extra height for its bobbing.
    _title_holder->set_custom_minimum_size(_title->get_combined_minimum_size() + Vec2(0.0f, 8.0f));

    _subtitle = menu_kit::add_label(_column, "Днём строй. Ночью выживай.", 26, UITheme::TEXT);
    _tip = menu_kit::add_label(_column, "", 18, Color(1, 1, 1, 0.7f));
    _tip->set_autowrap(true);
    // The reserved box keeps the buttons below from shifting when tips of different lengths
    // replace one another.
    _tip->set_custom_minimum_size(Vec2(620.0f, 48.0f));

    // Why the last networked run ended, said once.
    if (Net* net = Net::get(); net && !net->farewell.empty()) {
        _farewell = menu_kit::add_label(_column, net->farewell, 22, Color(1.0f, 0.6f, 0.45f));
        _farewell->set_name("Farewell");
        net->farewell.clear();
    }
    auto* gap = _column->add<eng::Control>();
    gap->set_custom_minimum_size(Vec2(0.0f, 14.0f));
    auto* box = _column->add<eng::VBoxContainer>();
    box->set_name("Buttons");
    box->add_theme_constant_override("separation", 14);

    // The order of these calls fixes the slots in `_buttons`, and with them the focus chain below
    // and the order in which _process fades the buttons in.
    _add_button("Играть", &MainMenu::_on_play);
    _add_button("Мультиплеер", &MainMenu::_on_multiplayer);
    _add_button("Как играть", &MainMenu::_on_how);
    _add_button("Настройки", &MainMenu::_on_settings);
    _add_button("Выход", &MainMenu::_on_quit);
    // Up and Down wrap around the column.
    const size_t n = _buttons.size();
    // Adding n before subtracting keeps the unsigned index from wrapping below zero: with five
    // buttons, slot 0 gets (0 + 5 - 1) % 5 = 4 as its upper neighbour, and slot 4 gets 0 as its
    // lower one.
    for (size_t i = 0; i < n; ++i) {
        _buttons[i]->set_focus_neighbor(eng::SIDE_TOP, _buttons[(i + n - 1) % n]);
        _buttons[i]->set_focus_neighbor(eng::SIDE_BOTTOM, _buttons[(i + 1) % n]);
        _buttons[i]->set_focus_previous(_buttons[(i + n - 1) % n]);
        _buttons[i]->set_focus_next(_buttons[(i + 1) % n]);
    }

    _desc = menu_kit::add_label(_column, desc_of("Играть"), 18, UITheme::DIM);
    _desc->set_custom_minimum_size(Vec2(0.0f, 30.0f));

    _build_records();

    _version = add<eng::Label>(eng::format("v%s · Новые тень и голем", proto::VERSION));
    _version->set_name("Version");
    _version->add_theme_font_size_override("font_size", 16);
    _version->add_theme_color_override("font_color", Color(1, 1, 1, 0.45f));
    _version->set_anchors_and_offsets_preset(eng::PRESET_BOTTOM_RIGHT);
    // Growing toward the beginning makes the text extend left and up from the corner, so a longer
    // version string stays inside the screen.
    _version->set_grow_horizontal(eng::GrowDirection::BEGIN);
    _version->set_grow_vertical(eng::GrowDirection::BEGIN);
    _version->set_offset(eng::SIDE_RIGHT, -18.0f);
    _version->set_offset(eng::SIDE_BOTTOM, -18.0f);
    _version->set_mouse_filter(eng::MouseFilter::IGNORE);

    // Comes after the description label is made, because taking focus runs _focus_changed_on,
    // which writes to that label.
    if (!_buttons.empty()) _buttons.front()->grab_focus();
}

void MainMenu::_build_records() {
    const RecordsModel m = records_model(Records::load_all());
    if (!m.shown) return;
    auto* panel = add<eng::PanelContainer>();
    panel->set_name("Records");
    _records = panel;
    panel->set_anchors_and_offsets_preset(eng::PRESET_BOTTOM_RIGHT);
    panel->set_grow_horizontal(eng::GrowDirection::BEGIN);
    panel->set_grow_vertical(eng::GrowDirection::BEGIN);
    panel->set_offset(eng::SIDE_RIGHT, -24.0f);
    // Higher than the version label, which sits 18 from the bottom in the same corner.
    panel->set_offset(eng::SIDE_BOTTOM, -54.0f);
    panel->set_custom_minimum_size(Vec2(300.0f, 0.0f));
    auto* col = panel->add<eng::VBoxContainer>();
    col->add_theme_constant_override("separation", 6);
    menu_kit::add_label(col, "Лучший результат", 22, UITheme::ACCENT, true);
    for (const auto& [title, value] : m.rows) {
        auto* row = col->add<eng::HBoxContainer>();
        eng::Label* l = menu_kit::add_label(row, title, 18, UITheme::DIM);
        // The title takes up the spare width, which pushes the number to the right edge and lines
        // the rows up.
        l->set_h_size_flags(eng::SIZE_EXPAND_FILL);
        l->set_vertical_alignment(eng::VAlign::CENTER);
        eng::Label* v = menu_kit::add_label(row, std::to_string(value), 20, UITheme::TEXT, true);
        v->set_horizontal_alignment(eng::HAlign::RIGHT);
    }
    // The long lines wrap between their items: a panel as wide as the wins line ran over the end of the
    // longest button description.
    auto line = [col](const std::string& text, int size, const Color& c) {
        eng::Label* l = menu_kit::add_label(col, "", size, c);
        menu_kit::set_items_text(l, text, "  ·  ");
        // Measured before wrapping is switched on, while the label still reports the width of the
        // unwrapped text. A short line then keeps its own width, and a longer one is held to
        // RECORDS_LINE_MAX and wraps.
        const float natural = l->get_combined_minimum_size().x;
        l->set_autowrap(true);
        l->set_custom_minimum_size(Vec2(std::min(natural, RECORDS_LINE_MAX), 0.0f));
    };
    if (!m.wins_line.empty()) line(m.wins_line, 16, Color(1.0f, 0.84f, 0.3f));
    if (!m.endless_line.empty()) line(m.endless_line, 15, Color(0.6f, 0.82f, 1.0f));
    line(m.totals_line, 15, Color(1, 1, 1, 0.5f));
    // Hidden at first; _process fades the panel in from 1.4 s.
    set_alpha(panel, 0.0f);
}

eng::Button* MainMenu::button(const std::string& label) const {
    for (eng::Button* b : _buttons)
        if (b->get_text() == label) return b;
    return nullptr;
}

// Returns -1 for an unknown label, which _refocus ignores.
int MainMenu::button_index(const std::string& label) const {
    for (size_t i = 0; i < _buttons.size(); ++i)
        if (_buttons[i]->get_text() == label) return static_cast<int>(i);
    return -1;
}

// The title's fades are computed from the total time rather than added up frame by frame, so they
// end at the same moment at any frame rate.
void MainMenu::_process(double delta) {
    _t += delta;
    const Vec2 view = eng::Gui::get().get_view_size();
    set_alpha(_title, clamp01((_t - 0.5) / 1.0));
    // A slow bob of 4 units either way, one swing taking about 7 seconds (2π / 0.9).
    if (_title) _title->set_position(Vec2(0.0f, 4.0f * static_cast<float>(std::sin(0.9 * _t))));
    set_alpha(_subtitle, clamp01((_t - 0.9) / 1.4));
    // Buttons appear one after another, 0.15 s apart: the first fades in from 1.1 to 1.6 s, the
    // fifth from 1.7 to 2.2 s.
    for (size_t i = 0; i < _buttons.size(); ++i) set_alpha(_buttons[i], clamp01((_t - 1.1 - 0.15 * i) / 0.5));
    set_alpha(_desc, clamp01((_t - 1.1) / 0.5));
    set_alpha(_records, clamp01((_t - 1.4) / 0.8));

    const int want = tip_index(_t, _tip_seed);
    // The text is set only when the tip changes, which avoids laying the label out again every
    // frame.
    if (want != _tip_i && _tip) {
        _tip_i = want;
        _tip->set_text(std::string("Совет: ") + TIPS[static_cast<size_t>(want)]);
    }
    set_alpha(_tip, tip_alpha(_t));

    if (_sparks) _sparks->set_emission(Vec2(0.5f * view.x, 0.82f * view.y), Vec2(0.5f * view.x, 0.2f * view.y));
    // The lower bound avoids a division by zero while the view has no height.
    if (_sea_mat) _sea_mat->set_shader_parameter("aspect", view.x / std::max(view.y, 1.0f));
    // The seascape's motion comes from `_t`, so it has to be drawn again each frame.
    if (_drawing && _drawing->is_visible()) _drawing->queue_redraw();
    _step_backdrop(delta);
    if (_viewport) {
        // The preview keeps the window's shape at the scale it was made with.
        const eng::IVec2 win = eng::Gui::get().get_window_size();
        const float k = static_cast<float>(_viewport->size.x) / std::max(1.0f, float(_viewport->size.y));
        const float want_k = static_cast<float>(win.x) / std::max(1, win.y);
        // Only the width is adjusted. A 1920x1080 preview in a window resized to 1600x1200 becomes
        // 1440x1080. The tolerance of 0.01 absorbs rounding, so the size is not rewritten on every
        // frame.
        if (std::abs(k - want_k) > 0.01f) _viewport->size.x = std::lround(_viewport->size.y * want_k);
    }
}

// Also called directly by _ready and _step_backdrop, at times when the sea or the sparks may not
// exist, hence the null checks.
void MainMenu::_on_settings_changed() {
    Settings* s = Settings::get();
    if (_sea_env) _sea_env->glow_enabled = s ? s->get_v("glow").as_bool(true) : true;
    if (_sparks) _sparks->set_amount(spark_target());
}

// Starts from the cover's present alpha, so leaving while the opening fade still runs does not
// begin with a jump. `then` is called at full black, provided the menu still exists.
void MainMenu::_fade_cover(double seconds, void (MainMenu::*then)()) {
    if (!_cover) return;
    eng::Handle<eng::ColorRect> h(_cover);
    eng::Handle<MainMenu> me(this);
    auto tw = _cover->create_tween();
    tw->tween_method<float>([h](const float& a) { set_alpha(h.get(), a); }, _cover->get_modulate().a, 1.0f, seconds);
    tw->tween_callback([me, then] {
        if (MainMenu* m = me.get()) (m->*then)();
    });
}

void MainMenu::_on_play() {
    // A second press during the fade would start another fade and another scene change. The flag
    // is not reset, since this menu ends with the change.
    if (_busy) return;
    _busy = true;
    menu_kit::click();
    menu_kit::play("whoosh");
    _fade_cover(0.8, &MainMenu::_go_to_game);
}

// Reached through the lobby's start_game signal. It shares `_busy` with _on_play, so a local and a
// networked start cannot both go ahead.
void MainMenu::_start_net_game() {
    if (_busy) return;
    _busy = true;
    // The host's first messages of the run may come during the fade: they wait for the run's handlers.
    if (Net* net = Net::get(); net && net->in_room) net->hold_messages();
    menu_kit::play("whoosh");
    _fade_cover(0.6, &MainMenu::_go_to_game);
}

void MainMenu::_go_to_game() {
    if (eng::SceneTree* t = get_tree()) t->change_scene("game");
}

void MainMenu::_on_quit() {
    menu_kit::click();
    // The fade to black ends in quitting: nothing may start a run during it.
    _busy = true;
    _fade_cover(0.5, &MainMenu::_quit_now);
}

void MainMenu::_quit_now() {
    if (eng::App* app = eng::App::get()) app->quit(0);
}

void MainMenu::_on_multiplayer() {
    if (_busy) return;
    menu_kit::click();
    // The slot is remembered so that focus returns to this button when the panel closes.
    const int index = button_index("Мультиплеер");
    // Without this the arrow keys could move focus to the menu's buttons behind the open panel.
    menu_kit::set_focusable(_buttons, false);
    auto lobby = std::make_unique<MultiplayerPanel>();
    lobby->closed.connect(this, [this, index] {
        menu_kit::set_focusable(_buttons, true);
        _refocus(index);
    });
    lobby->start_game.connect(this, [this] { _start_net_game(); });
    add_sub_screen(std::move(lobby));
}

void MainMenu::_on_how() { _open_window(std::make_unique<HowToPlayPanel>(), "Как играть"); }

// Common path for the windows that just open and close. `opener` must be the exact text of the
// button that gets the focus back.
void MainMenu::_open_window(std::unique_ptr<MenuWindow> w, const std::string& opener) {
    menu_kit::click();
    const int index = button_index(opener);
    menu_kit::set_focusable(_buttons, false);
    w->closed.connect(this, [this, index] {
        menu_kit::set_focusable(_buttons, true);
        _refocus(index);
    });
    add_sub_screen(std::move(w));
}
void MainMenu::_on_settings() { _open_window(std::make_unique<SettingsPanel>(), "Настройки"); }

void MainMenu::_refocus(int index) {
    if (index >= 0 && index < static_cast<int>(_buttons.size())) _buttons[static_cast<size_t>(index)]->grab_focus();
}

void MainMenu::add_sub_screen(std::unique_ptr<eng::Control> screen) {
    // The raw pointer is taken first because the move below empties the unique_ptr.
    eng::Control* raw = screen.get();
    add_child(std::move(screen));
    // A new child lands after the cover. Moving it to the cover's index pushes the cover one place
    // up: with the cover at 6 and the panel at 7 they swap, and a later fade to black hides the
    // panel too.
    if (_cover) move_child(raw, _cover->get_index());
}

// The evening island on the horizon: profile and reflection, palms, the hut with its lit window,
// and birds crossing the sky.
void MainMenu::_draw_seascape(DrawnControl& c) const {
    const Vec2 sz = c.get_size();
    const float w = sz.x, h = sz.y, t = static_cast<float>(_t);
    const float hy = HORIZON * h, x0 = 0.48f * w, x1 = 0.98f * w;
    const float PI = eng::PI;
    // Height of the island at u from 0 to 1: nothing at both ends, about 0.055 of the view's
    // height in the middle, with a small ripple on top. The clamp matters at u = 1, where the sine
    // of a float pi comes out slightly below zero and a fractional power of it would be NaN.
    auto hump = [&](float u) {
        const float s = std::sin(PI * u);
        return 0.055f * h * std::pow(std::max(s, 0.0f), 0.6f) + 0.004f * h * std::sin(17.0f * u) * s;
    };
    auto xu = [&](float u) { return x0 + (x1 - x0) * u; };

    // The reflection is the profile flipped downward at 0.7 of its height. Its sideways wobble
    // fades to nothing at both ends, and it is drawn first so that the island covers the seam at
    // the waterline.
    std::vector<Vec2> refl;
    for (int i = 1; i <= 39; ++i) {
        const float u = i / 40.0f;
        refl.emplace_back(xu(u) + 1.5f * std::sin(1.6f * t + 30.0f * u) * std::sin(PI * u), hy + 1.0f + 0.7f * hump(u));
    }
    refl.emplace_back(x1, hy - 1.0f);
    refl.emplace_back(x0, hy - 1.0f);
    Color rc = SILHOUETTE;
    rc.a = 0.35f;
    c.draw_colored_polygon(refl, rc);

    std::vector<Vec2> prof;
    for (int i = 0; i <= 40; ++i) {
        const float u = i / 40.0f;
        prof.emplace_back(xu(u), hy - hump(u));
    }
    prof.emplace_back(x1, hy + 2.0f);
    prof.emplace_back(x0, hy + 2.0f);
    c.draw_colored_polygon(prof, SILHOUETTE);

    struct Palm {
        // `u` is the place along the island, `height` a share of the view's height, `phase` keeps
        // the palms from swaying in step, and the sign of `lean` gives the direction.
        float u, height, phase, lean;
    };
    static constexpr Palm PALMS[4] = {{0.28f, 0.24f, 0.0f, 1.0f}, {0.42f, 0.31f, 1.3f, -0.6f},
                                      {0.55f, 0.20f, 2.1f, 0.8f}, {0.70f, 0.16f, 3.0f, -1.0f}};
    for (const Palm& p : PALMS) {
        const float H = p.height * h;
        // Follows the hill's smooth curve without the ripple, and sets the foot 4 units lower to
        // allow for the difference.
        const Vec2 foot(xu(p.u), hy - 0.055f * h * std::pow(std::sin(PI * p.u), 0.6f) + 4.0f);
        const float sway = 0.04f * std::sin(0.8f * t + p.phase);
        std::vector<Vec2> trunk;
        for (int i = 0; i <= 12; ++i) {
            const float k = i / 12.0f;
            // The offset grows with the square of the height, so the base stands still while the
            // top leans and sways most.
            trunk.push_back(foot + Vec2((0.22f * p.lean + sway) * H * k * k, -H * k));
        }
        for (int i = 0; i < 12; ++i) {
            const float wdt = 0.045f * H + (0.022f * H - 0.045f * H) * (i / 11.0f);
            c.draw_line(trunk[static_cast<size_t>(i)], trunk[static_cast<size_t>(i) + 1], SILHOUETTE, wdt, true);
        }
        const Vec2 top = trunk.back();
        for (int f = 0; f < 8; ++f) {
            // Eight fronds fan out around straight up, which is -PI / 2 because y points down. The
            // steps of 0.42 run from -3.5 to 3.5, about 84 degrees to either side.
            const float a = -PI / 2.0f + 0.42f * (f - 3.5f) + 0.06f * std::sin(1.3f * t + p.phase + f);
            const float L = H * (0.42f + 0.06f * std::sin(2.3f * f));
            const Vec2 dir(std::cos(a), std::sin(a));
            Vec2 prev = top;
            for (int j = 1; j <= 8; ++j) {
                const float k = j / 8.0f;
                // The squared term bends the frond down toward its tip, where the drop reaches
                // 0.55 of its length.
                const Vec2 pt = top + dir * (L * k) + Vec2(0.0f, 0.55f * L * k * k);
                // Thin at both ends and thickest in the middle; the added 1 keeps the ends from
                // vanishing.
                c.draw_line(prev, pt, SILHOUETTE, 0.05f * H * std::sin(PI * (j - 1 + 0.5f) / 8.0f) + 1.0f, true);
                prev = pt;
            }
        }
        c.draw_circle(top + Vec2(2.0f, 4.0f), 0.03f * H, SILHOUETTE);
    }

    const float hx = xu(0.62f), hw = 0.05f * h;
    const float hb = hy - 0.055f * h * std::pow(std::sin(0.62f * PI), 0.6f) + 3.0f;
    c.draw_colored_polygon({Vec2(hx - 0.8f * hw, hb), Vec2(hx - 0.8f * hw, hb - 0.7f * hw), Vec2(hx - 1.1f * hw, hb - 0.7f * hw),
                            Vec2(hx, hb - 1.4f * hw), Vec2(hx + 1.1f * hw, hb - 0.7f * hw), Vec2(hx + 0.8f * hw, hb - 0.7f * hw),
                            Vec2(hx + 0.8f * hw, hb)},
                           SILHOUETTE);
    // The product of the two sines stays between -1 and 1, so the window's light flickers between
    // 0.5 and 1 and never goes out. The differing speeds hide the repetition.
    const float fl = 0.75f + 0.25f * std::sin(7.0f * t) * std::sin(3.1f * t);
    c.draw_rect(eng::Rect2(hx - 0.25f * hw, hb - 0.55f * hw, 0.4f * hw, 0.3f * hw), Color(1.0f, 0.62f, 0.22f, fl));
    c.draw_circle(Vec2(hx - 0.05f * hw, hb - 0.4f * hw), 0.9f * hw, Color(1.0f, 0.6f, 0.25f, 0.06f * fl));

    for (int i = 0; i < 5; ++i) {
        const float speed = 18.0f + 4.0f * i;
        // Wraps each bird from 100 past the right edge to 100 before the left one, so it turns
        // around out of sight. On a view 1920 wide the first bird, at 18 per second, needs about
        // 118 seconds for a round of 2120.
        const float x = std::fmod(t * speed + 260.0f * i, w + 200.0f) - 100.0f;
        const float y = h * (0.18f + 0.05f * i) + 12.0f * std::sin(0.5f * t + i);
        // Moves the wing tips fully and the inner joints by 0.3 of that, while the body point
        // stays put. Later birds flap faster and are smaller.
        const float flap = 5.0f * std::sin((6.0f + i) * t + i);
        const float s = 9.0f - 0.8f * i;
        c.draw_polyline({Vec2(x - s, y - flap), Vec2(x - 0.4f * s, y - 0.3f * flap - 1.0f), Vec2(x, y),
                         Vec2(x + 0.4f * s, y - 0.3f * flap - 1.0f), Vec2(x + s, y - flap)},
                        Color(0.04f, 0.03f, 0.05f, 0.85f), 2.0f, true);
    }
}

}  // namespace game
