/*
 * Holds the player's settings in one dictionary, checks what goes into it and turns it into
 * renderer, window and audio state. start() adds buses and actions, settles touch mode, reads the
 * file and applies the result; afterwards set_v() and apply_preset() change the data, apply, save
 * and emit, in that order. Window, renderer and bus calls go through a SettingsEngine, which may
 * be the do-nothing base. Levels are read through _level() and render_settings(), so the backdrop
 * cap can lower what is drawn without touching the stored values.
 */
#include "game/core/settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "engine/io/config_file.h"
#include "engine/io/files.h"
#include "engine/ui/canvas_layer.h"
#include "engine/core/clock.h"
#include "engine/input/input_event.h"
#include "engine/input/input_map.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/visual_instance3d.h"
#include "engine/app/app.h"
#include "engine/scene/scene_tree.h"
#include "game/core/app_settings_engine.h"
#include "game/core/input_actions.h"
#include "game/core/touch_mode.h"

namespace game {

using eng::Dictionary;
using eng::Variant;

namespace {

const double PARTICLE_MULT[3] = {0.3, 0.65, 1.0};
const double GRASS_MULT[3] = {0.0, 0.45, 1.0};


std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// Succeeds only if the whole text is one integer: " 720 " gives 720, while "720p", an empty half
// and a number too large for int all fail.
bool parse_whole(const std::string& s, int& out) {
    std::string t = trim(s);
    if (t.empty()) return false;
    auto r = std::from_chars(t.data(), t.data() + t.size(), out);
    return r.ec == std::errc() && r.ptr == t.data() + t.size();
}
}  // namespace

// set_v() drops the preset mark when one of these keys changes, so a key added to PRESETS belongs
// here too.
const char* const Settings::PRESET_KEYS[8] = {"shadows", "ssao", "glow", "grass", "particles", "render_scale", "aa", "view_dist"};

// The type of each value is the key's kind: setting_value_like() compares against it, so a real
// must be written 80.0 and not 80. A key absent from this table is refused by checked() and not
// read by load().
const Dictionary& Settings::defaults() {
    static const Dictionary d{
        {"fullscreen", false}, {"resolution", "auto"}, {"stretch", true},   {"vsync", true},
        {"max_fps", 0},        {"aa", 1},              {"render_scale", 1.0}, {"shadows", 2},
        {"ssao", true},        {"glow", true},         {"fog", true},       {"grass", 1},
        {"particles", 2},      {"fov", 80.0},          {"mouse_sens", 0.25}, {"head_bob", true},
        {"screen_shake", true}, {"hit_stop", true},    {"menu_3d", true},   {"show_fps", false},
        {"view_dist", 2},      {"preset", -1},         {"fps_fix", false},  {"master", 0.8},
        {"music", 0.6},        {"sfx", 0.8},           {"nick", ""},        {"server", ""},
        {"color", -1},         {"hat", -1},            {"role", 0},
    };
    return d;
}

// The three entries must share the same keys: load() looks only at the medium one to learn whether
// a file names a quality key, and one preset has to overwrite everything another has set.
const std::array<Dictionary, 3> Settings::PRESETS = {
    Dictionary{{"shadows", 0}, {"ssao", false}, {"glow", false}, {"grass", 0}, {"particles", 0}, {"render_scale", 0.67}, {"aa", 0}, {"view_dist", 0}},
    Dictionary{{"shadows", 1}, {"ssao", false}, {"glow", true}, {"grass", 0}, {"particles", 1}, {"render_scale", 0.75}, {"aa", 0}, {"view_dist", 1}},
    Dictionary{{"shadows", 2}, {"ssao", true}, {"glow", true}, {"grass", 1}, {"particles", 2}, {"render_scale", 1.0}, {"aa", 1}, {"view_dist", 2}},
};

Variant setting_value_like(const Variant& def, const Variant& v) {
    using T = Variant::Type;
    if (v.type() == def.type()) return v;
    if (def.type() == T::FLOAT && v.type() == T::INT) return v.as_float();
    // A real for a whole key is rounded, 1.6 becoming 2. The tests come first because llround
    // gives no dependable result for NaN or a value out of range.
    if (def.type() == T::INT && v.type() == T::FLOAT) {
        double d = v.as_float();
        if (std::isfinite(d) && std::fabs(d) < 2e9) return static_cast<int64_t>(std::llround(d));
    }
    // Nil means refusal: load() then keeps the value already in place and set_v() returns false.
    return Variant();
}

// data begins as a full copy of the defaults, so the getters have answers before start() has run.
// An App made later does not change the engine chosen here; that takes set_engine().
Settings::Settings() : eng::Node("Settings"), data(defaults()) {
    // Inside the app the settings reach the window and the mixer; elsewhere (tests) nothing.
    if (eng::App::get())
        _engine = std::make_unique<AppSettingsEngine>();
    else
        _engine = std::make_unique<SettingsEngine>();
}

Settings::~Settings() = default;

// Null is replaced by the do-nothing engine, so _engine can be used without a check. The new
// engine hears nothing until the next apply().
void Settings::set_engine(std::unique_ptr<SettingsEngine> e) {
    _engine = e ? std::move(e) : std::make_unique<SettingsEngine>();
}

std::string Settings::file_path() { return eng::UserDir::file(FILE_NAME); }

void Settings::start() {
    set_process_mode(eng::ProcessMode::ALWAYS);
    // Added before apply(), which passes over a bus that does not exist.
    for (const char* bus : {"Music", "SFX"})
        if (!_engine->has_bus(bus)) _engine->add_bus(bus, "Master");
    define_actions();
    // Must be settled before load(), which picks its starting values by it; the actions must
    // already exist for setup_input() to strip their mouse buttons.
    TouchMode::enabled = TouchMode::detect();
    if (TouchMode::enabled) TouchMode::setup_input();
    load();
    apply();
}

void Settings::define_actions() {
    eng::InputMap& map = eng::InputMap::get();
    for (const auto& a : default_input_actions()) {
        map.add_action(a.name);
        for (const auto& b : a.events) {
            // Bindings match the physical key, whatever the layout.
            if (b.kind == InputBinding::KEY)
                map.action_add_event(a.name, eng::InputEventKey(b.key, true));
            else
                map.action_add_event(a.name, eng::InputEventMouseButton(b.button, true));
        }
    }
}

namespace {
struct RealRange {
    const char* key;
    double lo, hi;
};
// The settings dialog's ranges; render scale as far as the renderer goes.
const RealRange REAL_RANGES[] = {{"render_scale", 0.25, 2.0}, {"fov", 60.0, 110.0}, {"mouse_sens", 0.05, 0.8},
                                 {"master", 0.0, 1.0},        {"music", 0.0, 1.0}, {"sfx", 0.0, 1.0}};
}  // namespace

// Whole-number keys get no range check here, so their readers clamp them. For a real key such as
// "fov", 150.0 becomes 110.0 and NaN becomes the default 80.0.
Variant Settings::checked(const std::string& key, const Variant& value) {
    const Variant* def = defaults().find(key);
    if (!def) return Variant();
    Variant v = setting_value_like(*def, value);
    if (!v.is(Variant::Type::FLOAT)) return v;
    const double d = v.as_float();
    if (!std::isfinite(d)) return *def;
    for (const auto& r : REAL_RANGES)
        if (key == r.key) return std::clamp(d, r.lo, r.hi);
    return v;
}

bool Settings::load() {
    eng::ConfigFile cfg;
    const bool loaded = cfg.load_user_file(file_path()) == eng::ConfigFile::UserFile::LOADED;
    // What the file does not name, or names with a value we cannot take, starts as on a first start
    // here. Without a GPU the high defaults crawl; touch devices and software renderers start on
    // medium (also under a file written by hand with the server alone).
    if (TouchMode::enabled || _engine->software_renderer()) {
        // Set before the file's values are taken, so that whatever the file names still wins.
        for (const auto& [k, v] : PRESETS[1]) data.set(k, v);
        data.set("preset", 1);
    }
    if (TouchMode::enabled) {
        data.set("max_fps", 0);
        data.set("mouse_sens", 0.3);
    }
    if (!loaded) {
        // Without a file there is no stored frame cap to convert, so the one-time step below is
        // marked as done.
        if (TouchMode::enabled) data.set("fps_fix", true);
        _file.clear();
        return false;
    }
    bool names_preset_key = false;
    for (const auto& [k, d] : defaults()) {
        if (!cfg.has_section_key(SECTION, k)) continue;
        names_preset_key = names_preset_key || PRESETS[1].find(k) != nullptr;
        Variant v = checked(k, cfg.get_value(SECTION, k));
        if (!v.is_nil()) data.set(k, v);
    }
    // Values of its own without the mark: the mark follows what is in force.
    if (names_preset_key && !cfg.has_section_key(SECTION, "preset")) data.set("preset", -1);
    _file = std::move(cfg);
    // Runs once for a file: on touch devices a stored cap of 60 becomes 0, then the mark is saved,
    // so a player who picks 60 later keeps it.
    if (!data.get("fps_fix", false).as_bool(false)) {
        if (TouchMode::enabled && data.get("max_fps", 0).as_int() == 60) data.set("max_fps", 0);
        data.set("fps_fix", true);
        save();
    }
    return true;
}

void Settings::save() const {
    // Starts from a copy of the loaded file: entries unknown to data pass through, while known
    // keys are overwritten, including one whose value load() refused.
    eng::ConfigFile cfg = _file;
    for (const auto& [k, v] : data) cfg.set_value(SECTION, k, v);
    cfg.save(file_path());  // a failed write keeps the settings in force
}

Variant Settings::get_v(const std::string& key) const { return data.get(key, Variant()); }

bool Settings::set_v(const std::string& key, const Variant& value) {
    // checked() would turn a non-finite real into the default; refusing it here keeps the present
    // value.
    if (value.is(Variant::Type::FLOAT) && !std::isfinite(value.as_float())) return false;
    Variant v = checked(key, value);
    if (v.is_nil()) return false;
    data.set(key, v);
    for (const char* pk : PRESET_KEYS)
        if (key == pk) data.set("preset", -1);
    apply();
    save();
    changed.emit();
    return true;
}

// An index outside 0..2 is ignored. On touch devices ambient occlusion goes off after the preset's
// values are in, yet the mark stays at i.
void Settings::apply_preset(int i) {
    if (i < 0 || i > 2) return;
    for (const auto& [k, v] : PRESETS[static_cast<size_t>(i)]) data.set(k, v);
    data.set("preset", i);
    if (TouchMode::enabled) data.set("ssao", false);
    apply();
    save();
    changed.emit();
}

// Clamped because any whole number can be stored and the result indexes three-entry tables. Under
// the cap the medium value is the ceiling: grass 2 becomes 0, as medium has no grass.
int Settings::_level(const char* key) const {
    const int v = static_cast<int>(std::clamp<int64_t>(get_v(key).as_int(0), 0, 2));
    return _backdrop_cap ? std::min(v, static_cast<int>(PRESETS[1].get(key, v).as_int(v))) : v;
}

// No save and no signal follow, since the stored data has not changed.
void Settings::set_backdrop_cap(bool on) {
    if (_backdrop_cap == on) return;
    _backdrop_cap = on;
    apply();
}

double Settings::particle_mult() const { return PARTICLE_MULT[_level("particles")]; }
double Settings::grass_mult() const { return GRASS_MULT[_level("grass")]; }
double Settings::view_distance() const { return VIEW_DIST[_level("view_dist")]; }

namespace {
void set_far_range(eng::Node* n, float end, float coarse_from) {
    if (auto* v = dynamic_cast<eng::VisualInstance3D*>(n)) v->set_visibility_range_end(end, Settings::FAR_CULL_MARGIN);
    if (auto* m = dynamic_cast<eng::MeshInstance3D*>(n)) m->coarse_from = coarse_from;
}
}  // namespace

// Joining the group lets apply() find the node again when the view distance changes; setting the
// range at once covers the time until then.
void Settings::far_cull(eng::Node* visual) {
    if (!visual) return;
    if (!visual->is_in_group("far_cull")) visual->add_to_group("far_cull");
    set_far_range(visual, static_cast<float>(view_distance()), coarse_from());
}

// "1920 × 1080" becomes "1920 x 1080", is split at the x and gives (1920, 1080). "auto" has no x
// and gives (0, 0), as do two separators or a size outside 640..7680 by 360..4320.
std::pair<int, int> Settings::parse_res(const std::string& text) {
    std::string s;
    for (size_t i = 0; i < text.size(); ++i) {
        // "×" is U+00D7, two bytes in UTF-8.
        if (static_cast<unsigned char>(text[i]) == 0xC3 && i + 1 < text.size() &&
            static_cast<unsigned char>(text[i + 1]) == 0x97) {
            s += 'x';
            ++i;
        } else {
            s += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        }
    }
    size_t x = s.find('x');
    if (x == std::string::npos || s.find('x', x + 1) != std::string::npos) return {0, 0};
    int w = 0, h = 0;
    if (!parse_whole(s.substr(0, x), w) || !parse_whole(s.substr(x + 1), h)) return {0, 0};
    if (w < 640 || w > 7680 || h < 360 || h > 4320) return {0, 0};
    return {w, h};
}

// The untouched defaults carry the mark -1 yet equal the high preset in its eight keys, so they
// answer 2.
int Settings::preset_in_force() const {
    const int64_t stored = get_v("preset").as_int(-1);
    if (stored >= 0 && stored <= 2) return static_cast<int>(stored);
    for (size_t i = 0; i < PRESETS.size(); ++i) {
        bool all = true;
        for (const auto& [k, v] : PRESETS[i]) all = all && setting_value_like(v, get_v(k)) == v;
        if (all) return static_cast<int>(i);
    }
    return -1;
}

int Settings::detail_level() const {
    const int64_t preset = get_v("preset").as_int(-1);
    if (preset >= 0 && preset <= 2) return _backdrop_cap ? std::min(static_cast<int>(preset), 1) : static_cast<int>(preset);
    // The mean of three levels, rounded to the nearest: 2, 2 and 1 give 6 / 3 = 2, while 2, 1 and
    // 1 give 5 / 3 = 1. Capped levels cannot exceed 1 here.
    return (_level("shadows") + _level("particles") + _level("view_dist") + 1) / 3;
}

eng::RenderSettings Settings::render_settings() const {
    eng::RenderSettings rs;
    rs.set_aa_level(static_cast<int>(std::clamp<int64_t>(get_v("aa").as_int(1), 0, 4)));
    rs.set_render_scale(static_cast<float>(get_v("render_scale").as_float(1.0)));
    rs.shadows = static_cast<int>(std::clamp<int64_t>(get_v("shadows").as_int(2), 0, 2));
    // Low shadows filter with one tap. The shaders' paths follow the preset, not the render scale, so
    // that raising the scale costs its pixels only; custom settings take the preset they are nearest
    // to in the keys that step with it.
    rs.shadow_filter = rs.shadows >= 2 ? 3 : 1;
    rs.material_detail = detail_level();
    rs.ssao = get_v("ssao").as_bool(true);
    rs.glow = get_v("glow").as_bool(true);
    rs.fog = get_v("fog").as_bool(true);
    rs.vsync = get_v("vsync").as_bool(true);
    rs.max_fps = static_cast<int>(std::clamp<int64_t>(get_v("max_fps").as_int(0), 0, 1000));
    rs.fullscreen = get_v("fullscreen").as_bool(false);
    // Touch devices keep the window's own size.
    auto [w, h] = TouchMode::enabled ? std::pair<int, int>{0, 0} : parse_res(get_v("resolution").as_string("auto"));
    rs.resolution = eng::IVec2(w, h);
    rs.stretch = get_v("stretch").as_bool(true);
    if (_backdrop_cap) {
        // The medium preset's values: one shadow level, no ambient occlusion, no anti-aliasing, 75 %.
        rs.shadows = std::min(rs.shadows, 1);
        rs.shadow_filter = 1;
        rs.ssao = false;
        rs.set_aa_level(0);
        // A minimum, not a plain value, so a player on low keeps the cheaper 0.67.
        rs.set_render_scale(std::min(rs.render_scale, 0.75f));
    }
    return rs;
}

void Settings::apply() {
    SettingsEngine& e = *_engine;
    eng::RenderSettings rs = render_settings();
    float vd = static_cast<float>(view_distance());
    if (eng::SceneTree* t = get_tree() ? get_tree() : eng::SceneTree::current())
        for (eng::Node* n : t->get_nodes_in_group("far_cull")) set_far_range(n, vd, coarse_from());

    if (rs.fullscreen != e.is_fullscreen()) e.set_fullscreen(rs.fullscreen);

    std::string res = get_v("resolution").as_string("auto");
    // Resizing only on a change of resolution or fullscreen keeps a volume change, say, from
    // undoing a size the player gave the window by hand. Leaving fullscreen counts as a change, so
    // the chosen size comes back.
    bool pair_changed = !_applied_once || res != _last_res || rs.fullscreen != _last_fullscreen;
    if (pair_changed && !TouchMode::enabled && e.has_screen() && !rs.fullscreen && rs.resolution.x > 0)
        e.resize_window(rs.resolution.x, rs.resolution.y);
    _last_res = res;
    _last_fullscreen = rs.fullscreen;
    _applied_once = true;

    e.set_vsync(rs.vsync);
    e.set_max_fps(rs.max_fps);
    e.set_render_settings(rs);

    const std::pair<const char*, const char*> buses[] = {{"Master", "master"}, {"Music", "music"}, {"SFX", "sfx"}};
    for (const auto& [bus, k] : buses) {
        if (!e.has_bus(bus)) continue;
        double v = get_v(k).as_float(0.8);
        // The logarithm of 0 is minus infinity, so values this small mute the bus instead. Above
        // that, 0.5 gives about -6 dB and 1.0 gives 0 dB.
        if (v <= 0.001) {
            e.set_bus_mute(bus, true);
        } else {
            e.set_bus_volume_db(bus, static_cast<float>(20.0 * std::log10(std::max(v, 0.001))));
            e.set_bus_mute(bus, false);
        }
    }
}

}  // namespace game
