#pragma once
// The title screen, root of the "main_menu" scene: title, subtitle, rotating tips, the menu buttons
// with their descriptions, best results and the version line, in front of the drawn evening seascape
// or the live island preview; it starts a run and opens the settings and help windows above itself.
#include <array>
#include <string>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/object.h"
#include "engine/core/variant.h"
#include "engine/render/texture.h"
#include "engine/ui/control.h"

namespace eng {
class Button;
class ColorRect;
class Environment;
class Label;
class MeshInstance3D;
class Node3D;
class ShaderMaterial;
class SubViewport;
class Texture;
}  // namespace eng

namespace game {

class DrawnControl;
class GameScene;
class MenuWindow;
class Sparks2D;

class MainMenu : public eng::Control {
public:
    static constexpr float HORIZON = 0.62f;
    static constexpr double TIP_PERIOD = 7.0;
    static constexpr int SCREEN_FPS = 30;              // the menu's frame cap
    static constexpr float RECORDS_LINE_MAX = 400.0f;  // the records panel's lines wrap past this width
    // The live backdrop is drawn on one frame in this many and shown as drawn between: the island
    // turns a few pixels a second behind the shade, and the buttons still answer every frame.
    static constexpr int BACKDROP_EVERY = 3;
    // The shade over the island under the title column: black at this opacity at the left edge,
    // clear from this fraction of the width on.
    static constexpr float SHADE_ALPHA = 0.6f;
    static constexpr float SHADE_END = 0.65f;
    // The island's first picture (its uploads and the driver's shader builds) is prepared over frames
    // of about this many milliseconds instead of one long wait; it fades in once drawn.
    static constexpr double FIRST_DRAW_BUDGET_MS = 30.0;
    static constexpr int TIP_COUNT = 10;
    static const std::array<const char*, TIP_COUNT> TIPS;
    struct Desc {
        const char* label;
        const char* text;
    };
    static const std::array<Desc, 5> DESCS;
    static const char* desc_of(const std::string& label);

    // Which tip shows at `t` seconds for a start index, and the tip line's opacity then.
    static int tip_index(double t, int seed);
    static float tip_alpha(double t);

    // The records panel as it reads: rows of (title, value) and the lines under them.
    struct RecordsModel {
        bool shown = false;
        std::vector<std::pair<std::string, int64_t>> rows;
        std::string wins_line;     // empty: not shown
        std::string endless_line;  // empty: not shown
        std::string totals_line;
    };
    static RecordsModel records_model(const eng::Dictionary& records);

    MainMenu();
    ~MainMenu() override;

    void _enter_tree() override;
    void _exit_tree() override;
    void _ready() override;
    void _process(double delta) override;

    // The buttons, top down, and their labels.
    const std::vector<eng::Button*>& buttons() const { return _buttons; }
    eng::Button* button(const std::string& label) const;
    int button_index(const std::string& label) const;
    bool busy() const { return _busy; }
    double time() const { return _t; }
    int tip_shown() const { return _tip_i; }
    eng::Label* description() const { return _desc; }
    eng::Label* tip_label() const { return _tip; }
    // Why the last networked run ended, or null.
    eng::Label* farewell_label() const { return _farewell; }
    eng::Control* records_panel() const { return _records; }
    eng::ColorRect* cover() const { return _cover; }
    eng::SubViewport* preview() const { return _viewport; }
    bool has_sea() const { return _sea != nullptr; }
    // The shade over the island's left side (off: the island's picture as drawn).
    void set_preview_shaded(bool on);
    int spark_target() const;

    // Adds a window directly beneath the black cover, so a fade to black covers it too.
    void add_sub_screen(std::unique_ptr<eng::Control> screen);

    // Reproducible tips for tests.
    static inline int forced_tip_seed = -1;

private:
    // Actions of the buttons and the networked hand-over.
    void _on_play();
    void _on_multiplayer();
    void _on_how();
    void _on_settings();
    void _on_quit();
    void _start_net_game();
    void _refocus(int index);
    void _on_settings_changed();
    // Opens a window beneath the cover; its closing gives the focus back to the opener's button.
    void _open_window(std::unique_ptr<MenuWindow> w, const std::string& opener);
    void _build_sea();
    void _build_drawing();
    void _build_3d_bg();
    void _step_backdrop(double delta);
    bool _preview_drawn() const;
    void _build_ui();
    void _build_records();
    eng::Button* _add_button(const std::string& text, void (MainMenu::*callback)());
    void _focus_changed_on(int index, bool focused);
    void _draw_seascape(DrawnControl& c) const;
    void _draw_preview(DrawnControl& c, const eng::TextureRef& picture) const;
    void _fade_cover(double seconds, void (MainMenu::*then)());
    void _go_to_game();
    void _quit_now();
    static const eng::TextureRef& _make_noise();

    double _t = 0.0;
    bool _busy = false;
    int _tip_seed = 0;
    int _tip_i = -1;

    eng::Node3D* _sea = nullptr;
    std::shared_ptr<eng::ShaderMaterial> _sea_mat;
    std::shared_ptr<eng::Environment> _sea_env;
    DrawnControl* _drawing = nullptr;
    eng::SubViewport* _viewport = nullptr;
    eng::Handle<GameScene> _preview_scene;  // in the viewport
    bool _preview_building = false;
    DrawnControl* _preview_rect = nullptr;  // the island's picture under its shade
    bool _preview_shaded = true;
    // The backdrop (the live island or the drawn sea) is built once the title's first frame is shown,
    // under the black cover; the island then fades in.
    bool _backdrop_due = false;
    bool _backdrop_live = false;
    int _backdrop_wait = 0;     // processes seen while it waits
    int _backdrop_frames = -1;  // frames since it was built; -1 before
    double _preview_in = 0.0;   // seconds of the island's fade-in so far
    bool _report_held = false;  // the start-up report waits for the backdrop
    bool _cover_held = false;   // and for the cover to lift
    Sparks2D* _sparks = nullptr;
    eng::Control* _column = nullptr;
    eng::Control* _title_holder = nullptr;
    eng::Label* _title = nullptr;
    eng::Label* _subtitle = nullptr;
    eng::Label* _tip = nullptr;
    eng::Label* _farewell = nullptr;
    eng::Label* _desc = nullptr;
    eng::Control* _records = nullptr;
    eng::Label* _version = nullptr;
    eng::ColorRect* _cover = nullptr;
    std::vector<eng::Button*> _buttons;
};

}  // namespace game
