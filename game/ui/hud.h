#pragma once
// Hud: the in-game overlay of one run, drawn in code on layer 5 over the 3D view. It reads the run's
// state every frame and follows the signals of GameState; no element takes input.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/math.h"
#include "engine/ui/canvas_layer.h"
#include "engine/core/rect2.h"
#include "game/core/capabilities.h"
#include "game/core/services.h"
#include "game/ui/aim_prompt.h"

namespace eng {
class Control;
class Label;
class StyleBoxFlat;
struct CanvasMaterial;
struct Environment;
class Tween;
}  // namespace eng

namespace game {

class GameState;
struct VoyageView;

// The sea as the overlay shows it.
struct SeaView {
    bool exists = false;
    double level = 0.0;
    bool drowning = false;
    double breath_frac = 1.0;
    std::string hud_text;
};

class Hud : public eng::CanvasLayer {
public:
    static constexpr const char* CONTROLS_KEYS =
        "WASD — ходить  •  ЛКМ — действие  •  1 2 3 / колесо — инструмент  •  C — улучшения  •  Tab — магазин  "
        "•  Shift — бег  •  Пробел — прыжок  •  Shift+Пробел — рывок  •  Esc — пауза";
    static constexpr const char* CONTROLS_TOUCH =
        "Слева — ходить (до упора — бег)  •  справа — смотреть  •  кнопки — удар, прыжок, рывок, инструмент";
    // The controls hint's box above the screen's bottom edge.
    static constexpr float CONTROLS_TOP = 200.0f, CONTROLS_BOTTOM = 150.0f;
    static constexpr const char* DROWN_TEXT = "Тонешь! Держи прыжок — плыви к берегу";
    static constexpr double BANNER_FADE_IN = 0.6, BANNER_SUB_LAG = 0.25, BANNER_FADE_OUT = 1.0;
    static constexpr double BANNER_HOLD = 2.6, BANNER_HOLD_SUB = 3.4;
    // The banner's title and subtitle: font sizes, the title's top, the subtitle's below it, line boxes.
    static constexpr std::array<int, 2> BANNER_SIZE{72, 24};
    static constexpr float BANNER_TOP = 150.0f, BANNER_SUB_DROP = 100.0f;
    static constexpr std::array<float, 2> BANNER_LINE_H{90.0f, 34.0f};
    // Where the camp compass stands aside (from the top centre) while the voyage bar takes its place.
    static constexpr float CAMP_COMPASS_ASIDE = -386.0f;
    static constexpr float COMPASS_W = 220.0f, COMPASS_H = 64.0f, COMPASS_TOP = 14.0f;
    static constexpr float BOSS_W = 560.0f, BOSS_H = 34.0f, BOSS_TOP = 86.0f;
    // A bar's label and value keep this much of its width between and beside them.
    static constexpr float BAR_TEXT_ROOM = 36.0f;

    // Extra night darkness after a shadow blow; shared by every overlay and outliving a run.
    static inline double& shadow_dark = ScreenDark::k;
    static void darken(double k);
    // The ship's state in one line (also the pause menu's).
    static std::string ship_text();

    // The run's shop screen, set by the game scene; may stay empty.
    ShopHint* shop = nullptr;
    // Stand-ins for what the overlay reads of the player and the sea (tests); empty: the run's own.
    std::function<AimTarget()> aim_target;
    std::function<SeaView()> sea_view;
    std::function<bool()> exhausted;

    Hud();
    ~Hud() override;

    // A banner replaces the one on screen at once (and those waiting behind it), but banners raised in
    // one frame show one after another in the order raised (the dawn's report, then what left at dawn).
    void show_banner(const std::string& title, const std::string& sub, const eng::Color& col, double delay = 0.0);
    static constexpr size_t BANNER_QUEUE_MAX = 4;
    size_t banners_waiting() const { return _banner_queue.size(); }

    void _ready() override;
    void _process(double delta) override;
    void _exit_tree() override;

    // ---- read-outs for tests ----
    eng::Label* banner_title() const { return _banner_title; }
    // The lowest line of the banner on screen, 0 with none: the network toast keeps under it.
    float banner_bottom() const;
    eng::Label* banner_sub() const { return _banner_sub; }
    eng::Label* phase_label() const { return _phase_lbl; }
    eng::Label* day_label() const { return _day_lbl; }
    eng::Label* prompt_label() const { return _prompt; }
    eng::Label* heal_label() const { return _heal_lbl; }
    eng::Label* tool_name_label() const { return _tool_name; }
    eng::Label* controls_hint() const { return _controls; }
    eng::Control* hotbar() const { return _hotbar; }
    eng::Label* upgrade_hint() const { return _upgrade_hint; }
    eng::Label* shop_hint() const { return _shop_hint; }
    eng::Control* chip(const std::string& kind) const;
    eng::Label* chip_count(const std::string& kind) const;
    eng::Control* vignette() const { return _vignette; }
    double vignette_amount() const { return _vig_amount; }
    double vignette_night() const { return _vig_night; }
    // The night's shade laid on by the view's environment rather than drawn as a rectangle.
    bool vignette_folded() const { return _vig_folded; }
    // Checks: false draws the shade as a rectangle always, to compare the two.
    static inline bool fold_vignette = true;
    double aim() const { return _aim; }
    double ring() const { return _hp_shown; }
    double stamina_alpha() const { return _stam_a; }
    double camp_shown() const { return _camp_shown; }
    double boss_shown() const { return _boss.shown; }
    bool boss_bar_shown() const { return _boss.visible; }
    double boss_trail() const { return _boss.trail; }
    eng::Control* boss_bar() const { return _boss.el; }
    // The phase, tide and ship lines of the top-right column, 0 to 2.
    eng::Label* status_line(int i) const;
    // The narrowest the boss bar may be and still show its label and value whole.
    float boss_bar_min_width() const;
    double compass_angle() const { return _compass_a; }
    double compass_alpha() const;
    double compass_offset() const { return _camp_dx; }
    eng::Control* camp_compass() const { return _camp_compass.el; }
    eng::Control* voyage_bar() const { return _voyage_bar; }
    double merchant_angle() const { return _merchant_compass.angle; }
    double merchant_alpha() const { return _merchant_compass.alpha; }
    bool ship_bar_shown() const { return _ship.visible; }
    double ship_shown() const { return _ship.shown; }
    double ship_trail() const { return _ship.trail; }
    const std::string& ship_value() const { return _ship.value; }
    bool voyage_bar_shown() const { return _voyage_on; }
    const std::string& voyage_value() const { return _voyage_value; }
    eng::Label* center_hint() const { return _center_hint; }

    // The phase line's text: phase name, whole seconds left, suffix.
    static std::string phase_line(int phase, double time_left, int hostiles);
    // Compass: angle (0 ahead, positive right) and horizontal distance from a body to a target.
    static void compass_to(const eng::Vec3& from, const eng::Vec3& forward, const eng::Vec3& target, double& angle,
                           double& dist);
    // A smoothed trail: follows a rise at once, falls toward `shown` at `rate` per second.
    static double trail_step(double trail, double shown, double rate, double dt);

private:
    // ---- painters (into the element being drawn, its own pixels, y down) ----
    void _rbox(eng::Control& el, const eng::Rect2& r, const eng::Color& c, float radius,
               const eng::Color& border = eng::Color(0, 0, 0, 0), float border_w = 0.0f);
    void _bar(eng::Control& el, const eng::Rect2& r, double ratio, double trail, const eng::Color& upper, const eng::Color& lower,
              const std::string& label, const std::string& value);
    void _shape(eng::Control& el, const std::vector<eng::Vec2>& pts, const eng::Color& upper, const eng::Color& lower,
                float outline = 3.5f);
    static std::vector<eng::Vec2> _heart_pts(eng::Vec2 c, float s);
    void _draw_heart(eng::Control& el, eng::Vec2 c, float s);
    static std::vector<eng::Vec2> _flame_pts(eng::Vec2 c, float w, float h, float sway);
    void _draw_campfire(eng::Control& el, eng::Vec2 c, double t);
    void _draw_resource_icon(eng::Control& el, const std::string& kind);
    void _draw_log_icon(eng::Control& el);
    void _draw_sand_icon(eng::Control& el);
    void _draw_stone_icon(eng::Control& el);
    void _draw_ore_icon(eng::Control& el);
    void _draw_resin_icon(eng::Control& el);
    void _draw_peat_icon(eng::Control& el);
    void _draw_silk_icon(eng::Control& el);
    void _draw_coin_icon(eng::Control& el);
    void _draw_tool_icon(eng::Control& el, int tool);
    void _draw_axe_icon(eng::Control& el);
    void _draw_shovel_icon(eng::Control& el);
    void _draw_pick_icon(eng::Control& el);
    void _icon_xf(eng::Control& el, float rot, eng::Vec2 centre = {31.0f, 33.0f});
    void _handle(eng::Control& el, eng::Vec2 a, eng::Vec2 b, float w);
    void _metal(eng::Control& el, const std::vector<eng::Vec2>& pts, const eng::Color& c);
    void _tool_pips(eng::Control& el, const std::string& which);

    struct Chip {
        std::string kind;
        eng::Control* box = nullptr;
        eng::Control* icon = nullptr;
        eng::Label* count = nullptr;
        bool optional = false;
        std::shared_ptr<eng::Tween> pop;
    };
    // A top bar that follows one subject: shown from its current value, the fill easing toward it and a
    // pale trail sliding down after a loss.
    struct TrailBar {
        eng::Control* el = nullptr;
        double shown = 0.0, trail = 0.0;
        bool visible = false;
        std::string label, value;
        void hide();
        void step(double ratio, double dt);
    };
    struct Compass {
        eng::Control* el = nullptr;
        double angle = 0.0, dist = 0.0, alpha = 0.0;
        bool wanted = false;
        eng::Color color;
        std::string label;
    };

    void _build();
    void _build_chips(eng::Control* root);
    void _build_hotbar(eng::Control* root);
    void _build_status(eng::Control* root);
    void _build_top(eng::Control* root);
    void _build_center(eng::Control* root);
    void _connect();

    void _on_resources(const std::string& kind, int amount);
    void _refresh_upgrade_hint();
    void _refresh_hotbar(bool flash);
    void _refresh_day();

    AimTarget _player_aim() const;
    void _update_aim(double dt);
    void _update_phase();
    static SeaView _read_sea();
    void _update_sea(double dt);
    void _update_camp(double dt);
    void _update_compass(Compass& c, bool wanted, const eng::Vec3& target, double dt);
    void _update_boss(double dt);
    void _top_items(std::vector<eng::Rect2>& busy, bool boss_and_touch) const;
    eng::Rect2 _boss_spot() const;
    void _place_banner();
    void _place_boss(double dt);
    void _update_ship(const VoyageView* v, double dt);
    void _update_voyage(const VoyageView* v);
    void _update_merchant(bool voyage_active, double dt);
    void _update_heal();
    void _keep_clear_of_the_feed();
    void _place_hints();
    void _update_health(double dt);
    void _update_vignette(double dt);

    void _draw_sky(eng::Control& el);
    void _draw_crosshair(eng::Control& el);
    void _draw_health(eng::Control& el);
    void _draw_heart_icon(eng::Control& el);
    void _draw_camp_fire(eng::Control& el);
    void _draw_camp(eng::Control& el);
    void _draw_compass(eng::Control& el, const Compass& c);
    void _draw_boss(eng::Control& el);
    void _draw_ship(eng::Control& el);
    void _draw_voyage(eng::Control& el);
    void _draw_breath(eng::Control& el);

    // The drawing transform of the tool icons: p → origin + rot(p) × k.
    eng::Vec2 _tp(eng::Vec2 p) const;
    float _tw(float w) const { return w * _xk; }
    void _reset_xf() { _xo = eng::Vec2(0.0f); _xr = 0.0f; _xk = 1.0f; }
    void _xline(eng::Control& el, eng::Vec2 a, eng::Vec2 b, const eng::Color& c, float w);
    void _xpoly(eng::Control& el, const std::vector<eng::Vec2>& pts, const eng::Color& c);
    void _xoutline(eng::Control& el, const std::vector<eng::Vec2>& pts, const eng::Color& c, float w,
                   bool closed = true);
    void _xdisc(eng::Control& el, eng::Vec2 c, float r, const eng::Color& col);

    GameState* _gs() const;

    std::shared_ptr<eng::StyleBoxFlat> _sb_bar;
    eng::Vec2 _xo{0.0f};
    float _xr = 0.0f, _xk = 1.0f;

    eng::Control* _root = nullptr;
    std::vector<Chip> _chips;
    std::function<void()> _layout_chips;
    eng::Label* _upgrade_hint = nullptr;
    eng::Label* _shop_hint = nullptr;
    float _hints_top = 0.0f;  // under the chips, in their column
    eng::Control* _sky = nullptr;
    eng::Label* _day_lbl = nullptr;
    eng::Label* _phase_lbl = nullptr;
    eng::Label* _tide_lbl = nullptr;
    eng::Label* _ship_lbl = nullptr;
    eng::Control* _banner_box = nullptr;
    eng::Label* _banner_title = nullptr;
    eng::Label* _banner_sub = nullptr;
    std::shared_ptr<eng::Tween> _banner_tw;
    struct WaitingBanner {
        std::string title, sub;
        eng::Color col;
    };
    std::vector<WaitingBanner> _banner_queue;
    uint64_t _banner_frame = ~uint64_t{0};  // the frame the banner on screen was raised in
    void _play_banner(const std::string& title, const std::string& sub, const eng::Color& col, double delay);
    void _next_banner();
    // A banner line's ink at its base size, from the centre of the line and the top of its label.
    struct BannerFit {
        std::string text;
        bool measured = false;
        eng::Rect2 ink;
    };
    std::array<BannerFit, 2> _banner_fit;
    eng::Control* _cross = nullptr;
    eng::Label* _prompt = nullptr;
    eng::Label* _drown_lbl = nullptr;
    eng::Control* _breath = nullptr;
    eng::Label* _heal_lbl = nullptr;
    eng::Control* _health = nullptr;
    eng::Control* _camp_bar = nullptr;
    eng::Control* _heart = nullptr;      // the health bar's icon
    eng::Control* _camp_fire = nullptr;  // the camp bar's icon
    std::array<eng::Control*, 3> _slots{};
    std::array<eng::Control*, 3> _slot_icons{};
    std::array<std::shared_ptr<eng::Tween>, 3> _slot_tw;
    eng::Label* _tool_name = nullptr;
    std::shared_ptr<eng::Tween> _name_tw;
    eng::Label* _controls = nullptr;
    eng::Control* _hotbar = nullptr;
    eng::Control* _vignette = nullptr;
    eng::Control* _tint = nullptr;
    eng::Control* _voyage_bar = nullptr;
    eng::Label* _center_hint = nullptr;
    Compass _camp_compass, _merchant_compass;

    double _aim = 0.0, _hp_shown = 0.0, _hp_bar_shown = 1.0, _stam_a = 0.0, _hurt_flash = 0.0, _drown_a = 0.0;
    double _tint_a = 0.0, _breath_frac = 1.0;
    double _camp_shown = 1.0, _camp_hit = 0.0;
    TrailBar _boss, _ship{nullptr, 1.0, 1.0, false, "Корабль", ""};
    double _compass_a = 0.0;
    bool _voyage_on = false;
    double _voyage_p = 0.0;
    float _camp_dx = 0.0f, _camp_top = COMPASS_TOP;
    eng::Rect2 _boss_at;  // where the boss bar stands now, from the top centre
    // The boss bar's and the banner's placement scratch, kept so that a steady frame allocates nothing.
    mutable std::vector<eng::Rect2> _boss_busy;
    mutable std::vector<float> _boss_rows;
    std::string _voyage_value;
    double _vig_amount = 0.0, _vig_night = 0.0;
    std::shared_ptr<eng::CanvasMaterial> _vig_mat;  // the "vignette" canvas shader
    bool _vig_folded = false;                       // the view's environment shades the edges instead
    std::weak_ptr<eng::Environment> _vig_env;
    void _fold_vignette();
    AimView _last_aim;
};

}  // namespace game
