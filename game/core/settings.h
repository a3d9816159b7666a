#pragma once
// Settings: the user's settings ("settings.cfg" in the user data folder), quality presets,
// the input actions, and applying display, quality and audio settings through the engine.
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/signal.h"
#include "engine/core/variant.h"
#include "engine/io/config_file.h"
#include "engine/render/render_settings.h"
#include "engine/scene/node.h"
#include "game/core/singleton.h"

namespace game {

// What applying settings asks of the engine. The default does nothing (headless, tests);
// the app installs one that talks to the window, renderer and audio buses.
class SettingsEngine {
public:
    virtual ~SettingsEngine() = default;
    virtual bool is_fullscreen() const { return false; }
    virtual void set_fullscreen(bool /*on*/) {}
    virtual bool has_screen() const { return false; }
    // A windowed game with a fixed resolution: the window takes that size, centred.
    virtual void resize_window(int /*w*/, int /*h*/) {}
    virtual void set_vsync(bool /*on*/) {}
    virtual void set_max_fps(int /*fps*/) {}
    // Anti-aliasing, render scale, shadows, ambient occlusion, glow, fog, resolution and stretch.
    virtual void set_render_settings(const eng::RenderSettings& /*rs*/) {}
    virtual bool has_bus(const std::string& /*name*/) const { return false; }
    virtual void add_bus(const std::string& /*name*/, const std::string& /*send*/) {}
    virtual void set_bus_volume_db(const std::string& /*name*/, float /*db*/) {}
    virtual void set_bus_mute(const std::string& /*name*/, bool /*mute*/) {}
    // The screen's refresh rate in Hz, 0 when unknown.
    virtual double refresh_rate() const { return 0.0; }
    // The picture is drawn on the CPU: a first start takes the medium preset.
    virtual bool software_renderer() const { return false; }
};

class Settings : public eng::Node, public Singleton<Settings> {
public:
    Settings();
    ~Settings() override;

    static constexpr const char* FILE_NAME = "settings.cfg";
    static constexpr const char* SECTION = "settings";
    static constexpr float FAR_CULL_MARGIN = 6.0f;
    static const char* const PRESET_KEYS[8];
    static const eng::Dictionary& defaults();
    // Quality presets, 0 low, 1 medium, 2 high: the values of the eight preset keys.
    static const std::array<eng::Dictionary, 3> PRESETS;
    // Metres of view by "view_dist" level.
    static constexpr std::array<double, 3> VIEW_DIST = {70.0, 110.0, 170.0};

    eng::Dictionary data;  // every key, in file order
    eng::Signal<> changed;

    void set_engine(std::unique_ptr<SettingsEngine> e);
    SettingsEngine& engine() { return *_engine; }

    // Start-up: buses, input actions, touch mode, file, apply. Runs when the node becomes ready.
    void start();
    void _ready() override { start(); }

    eng::Variant get_v(const std::string& key) const;
    // Stores (a whole for a real key and back is converted; other kinds are refused), applies, writes, emits.
    bool set_v(const std::string& key, const eng::Variant& value);
    void apply_preset(int i);
    void apply();
    // What the renderer should draw with now (also for a renderer made after start-up).
    eng::RenderSettings render_settings() const;
    // The shaders' and meshes' detail (0 to 2): the preset in force, else the nearest one.
    int detail_level() const;
    // While on (the title screen's live backdrop), what reaches the renderer and the scene costs no
    // more than the medium preset; the stored settings are left as they are. Applies on a change.
    void set_backdrop_cap(bool on);
    bool backdrop_cap() const { return _backdrop_cap; }
    // The preset whose values are in force: the stored one, else the one every quality key matches, else -1.
    int preset_in_force() const;

    double particle_mult() const;
    double grass_mult() const;
    double view_distance() const;
    // Joins "far_cull"; a visual instance ends its visibility range at the view distance, 6 m margin.
    void far_cull(eng::Node* visual);
    // The medium preset draws 40 m farther than low: there the merged models' coarse copies stand in from
    // MEDIUM_COARSE_FROM on, whatever their error (0 elsewhere: only where they differ by under half a pixel).
    static constexpr float MEDIUM_COARSE_FROM = 45.0f;
    float coarse_from() const { return detail_level() == 1 ? MEDIUM_COARSE_FROM : 0.0f; }
    static std::pair<int, int> parse_res(const std::string& text);  // (0, 0): none

    // Adds the actions and their default events to the input map (an existing action keeps its events).
    static void define_actions();

    // Loads the file (without start-up's other steps); false when it could not be read.
    // A file that holds nothing readable is kept aside as "settings.cfg.bad".
    bool load();
    // Rewrites the file: every key of `data`, and whatever else the loaded file held, kept as it was.
    void save() const;
    static std::string file_path();
    // A value for `key` as it may be stored: its kind, a real finite (else the default) and within its range.
    // Nil when the key is unknown or the value cannot be of its kind.
    static eng::Variant checked(const std::string& key, const eng::Variant& value);

private:
    int _level(const char* key) const;
    eng::ConfigFile _file;  // as loaded: keys and sections of other versions survive a rewrite
    std::unique_ptr<SettingsEngine> _engine;
    std::string _last_res;
    bool _last_fullscreen = false;
    bool _applied_once = false;
    bool _backdrop_cap = false;
};

// A value of a setting's kind: the same kind, or a whole for a real and back; nil when it cannot be.
eng::Variant setting_value_like(const eng::Variant& def, const eng::Variant& v);

}  // namespace game
