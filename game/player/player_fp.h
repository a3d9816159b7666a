#pragma once
// PlayerFP: the local player. A first-person character body that walks, sprints, jumps, dashes,
// swims and wades; it owns the camera and its effects, the aim ray, the head lantern, the view model
// of the held tools (player_fp_view.cpp) and the swings (player_fp_attack.cpp).
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/physics/character_body3d.h"
#include "game/core/capabilities.h"
#include "game/core/services.h"

namespace eng {
class Camera3D;
class InputEvent;
class Mesh;
class MeshInstance3D;
class OmniLight3D;
class RayCast3D;
class StandardMaterial;
class Tween;
}  // namespace eng

namespace game {

class Enemy;

class IslandLink;

class PlayerFP : public eng::CharacterBody3D, public PlayerLink, public DownState {
public:
    // The run's own player (the body GameState links to) when it is a PlayerFP, else null.
    static PlayerFP* local();

    // ---- controller ----
    static constexpr float WALK = 4.6f;
    static constexpr float SPRINT = 7.4f;
    static constexpr float JUMP = 5.2f;
    static constexpr float GRAVITY = 16.0f;
    static constexpr float REACH = 3.2f;
    static constexpr float EYE = 1.62f;
    static constexpr double STAMINA_SPRINT = 16.0;
    static constexpr double STAMINA_REGEN = 24.0;
    static constexpr double STAMINA_DELAY = 0.8;
    static constexpr double STAMINA_UNLOCK = 30.0;  // exhaustion ends here
    static constexpr double DASH_COST = 32.0;
    static constexpr float DASH_SPEED = 15.0f;
    static constexpr double DASH_TIME = 0.18;
    static constexpr float CAPSULE_RADIUS = 0.35f;
    static constexpr float CAPSULE_HEIGHT = 1.75f;
    static constexpr float PITCH_LIMIT = 1.5359f;  // 88°
    static constexpr float SWIM_DEPTH = 0.95f;     // water above the feet from which the player swims
    static constexpr float DEEP_WALL = 3.0f;       // the sea floor this far below the water stops walking
    static constexpr float RAISED = 0.25f;         // feet this far above the water and the ground: on a deck
    static constexpr float FALL_OUT = -20.0f;
    static inline const eng::Vec3 HAND_REST{0.36f, -0.36f, -0.55f};

    // ---- view model ----
    static inline const eng::Vec3 AXE_REST{-0.2618f, -0.1745f, -0.1396f};
    static inline const eng::Vec3 SHOVEL_REST{-1.12f, -0.5f, 0.15f};
    static constexpr double TRAIL_LIFE = 0.13;
    static inline const eng::Color DEFAULT_SLEEVE{0.78f, 0.32f, 0.24f};
    // The sleeves wear the player's own colour: its look's in a networked game, else the chosen one
    // (slightly darkened); without a choice the default.
    static eng::Color sleeve_color();

    // ---- swings ----
    static constexpr double SWING_TIME = 0.55;
    static constexpr double CHARGE_TIME = 0.7;
    static constexpr double CHARGED_DAMAGE = 2.5;
    static constexpr double CRIT_CHANCE = 0.15;
    static constexpr double COMBO_WINDOW = 1.35;
    static constexpr float DIG_STEP = 0.32f;
    static constexpr int MAX_DIG_STEPS = 4;  // per swing, however fast the tool
    static constexpr float DIG_CELL = 0.75f;

    PlayerFP();
    ~PlayerFP() override;

    // Aim, refreshed every frame; read by the HUD and the next attack step.
    eng::Handle<eng::Node3D> aim_enemy, aim_structure, aim_tree, aim_rock;
    eng::Handle<eng::Node3D> aim_forage;  // a hive, bush or gull nest: any tool takes its food
    std::string aim_dig;
    double dig_progress = 0.0;
    bool reaching = false;  // team play: the off hand reaches toward a downed mate
    int peer_id = 0;
    eng::Handle<eng::Node3D> held_by;  // a tentacle holds the player
    bool sprinting = false;

    // Turns the view by a pointer delta.
    void look(const eng::Vec2& relative);
    void shake(double amount) override;
    bool has_lantern() const override { return _lantern != nullptr; }
    void set_lantern(float k) override { _lantern_k = k; }
    void on_hurt(const eng::Vec3& from, double amount) override;
    void lift(float speed) override { velocity.y = std::max(velocity.y, speed); }
    bool is_down() const override { return _dead; }
    bool try_dash(const eng::Vec3& dir);
    bool near_camp() const;
    void switch_tool(int i);

    // Touch controls' stick (length up to 1); replaces the keys when longer than 0.05.
    eng::Vec2 stick{0.0f};

    // Read-outs for the HUD, the network layer and tests.
    eng::Node3D* head() const { return _head; }
    eng::Camera3D* camera() const { return _camera; }
    eng::RayCast3D* aim_ray() const { return _ray; }
    eng::OmniLight3D* lantern() const { return _lantern; }
    eng::Node3D* hand() const { return _hand; }
    eng::Node3D* tool_pivot(int i) const { return i == 0 ? _axe : i == 1 ? _shovel : _pick; }
    eng::MeshInstance3D* trail() const { return _trail; }
    int trail_samples() const { return static_cast<int>(_trail_pts.size()); }
    bool trail_on() const { return _trail_on; }
    bool is_swinging() const { return _swinging; }
    const eng::Color& sleeve() const { return _sleeve; }
    bool is_charging() const { return _charging; }
    bool is_switching() const { return _switching; }
    bool charged_latch() const { return _charged_latch; }
    double charge_time() const { return _charge_time; }
    bool is_dashing() const { return _dash_t > 0.0; }
    // Sprinted dry: no sprint until the stamina is back above STAMINA_UNLOCK.
    bool is_exhausted() const { return _exhausted; }
    int combo_hits() const { return _combo_hits; }
    float shake_strength() const { return _shake; }
    eng::Vec2 look_velocity() const { return _look_vel; }

    void _enter_tree() override;
    void _ready() override;
    void _exit_tree() override;
    void _unhandled_input(eng::InputEvent& event) override;
    void _physics_process(double delta) override;
    void _process(double delta) override;

    // Trail samples: two points in the hand's frame and the unscaled clock time.
    struct TrailSample {
        eng::Vec3 a, b;
        double t;
    };
    // Colour and peak brightness of a trail for a tool tier.
    static eng::Color trail_color(const eng::Color& edge, int level);
    static float trail_peak(int level, bool heavy);
    static double trail_life(bool heavy) { return heavy ? TRAIL_LIFE * 1.4 : TRAIL_LIFE; }

    // What a dig at a refused material says; null text for none. Empty sound: diggable.
    struct DigRefusal {
        const char* material;
        const char* sound;
        float volume_db;
        const char* text;
        eng::Color color;
    };
    static const DigRefusal* dig_refusal(const std::string& material);

    // Damage of a tool blow on a creature before the critical and the charge: held tool, tier,
    // role, upgrades and whetstone.
    // The blow's sound on a creature: stone on a golem, air on a shadow or a firefly, else shell.
    static const char* strike_sound(const Enemy* e);
    static double creature_damage(int tool, int level, bool golem, const std::string& role, double dmg_mult,
                                  double whet_mult);

private:
    static IslandLink* _island();  // the run's island, none outside a run
    static void _sfx(const char* name, float volume_db, float pitch_rand);

    // controller
    void _go_down();
    void _stand_up();
    void _on_settings_changed();
    void _stamina_update(bool running, double delta);
    void _update_aim();
    void _footstep();
    bool _pressed_fresh(const char* action) const;
    struct Sea {
        bool exists = false;
        float level = 0.0f;  // sea level now
        float depth = 0.0f;  // water above the feet
        float wade = 1.0f;
    };
    Sea _sea() const;

    // view model
    void _build_view();
    void _build_offhand();
    eng::Node3D* _build_arm(eng::Node3D* pivot, const eng::Vec3& rest);
    void _apply_tiers();
    void _decorate(int tool, int level, eng::Node3D* pivot);
    void _update_trail(double delta);
    void _update_offhand(double delta);
    void _place_hand(double delta);
    void _trail_start(bool heavy);
    void _trail_stop() { _trail_on = false; }
    void _trail_sample();
    int _held_level() const;
    const eng::Color& _held_edge() const;

    // swings
    void _attack_step(double delta);
    bool _can_attack() const;
    void _begin_charge();
    void _cancel_charge();
    void _swing(bool charged);
    void _impact(bool charged, bool wide, bool& contact);
    // 0 not struck, 1 struck, 2 a critical.
    int _strike_creature(Enemy* e, const eng::Vec3& point, double factor, double kb, bool crits);
    const char* _struck_sound = "weapon_shell";  // the last creature's own ring of the blow
    void _creature_feedback(int result, bool heavy);
    Enemy* _assist_target() const;
    bool _sweep();
    void _combo_register(bool hit, bool charged, bool wide);
    void _combo_expire();
    void _dig(const eng::Vec3& point);
    void _drop(const std::string& kind, const eng::Vec3& point);
    void _dust(const eng::Vec3& at, const eng::Color& col, int pieces);
    eng::Vec3 _pivot_rest(int tool) const { return tool == 1 ? SHOVEL_REST : AXE_REST; }

    bool _dead = false;
    bool _exhausted = false;
    double _stamina_used = -100.0;
    double _dash_t = 0.0;
    eng::Vec3 _dash_dir{0.0f, 0.0f, -1.0f};
    float _dash_tilt = 0.0f;
    bool _was_floor = true;
    float _land_dip = 0.0f;
    float _bob = 0.0f;
    float _bob_amp = 0.0f;
    int _last_step = 0;
    float _shake = 0.0f;
    eng::Vec2 _look_vel{0.0f};
    float _lantern_k = 0.0f;
    bool _web_hinted = false;
    bool _raised = false;      // last stood on a deck or bridge above the water, not on the ground
    bool _held_click = false;  // a click spent on capturing the mouse or placing: attack waits for its release

    eng::Node3D* _head = nullptr;
    eng::Camera3D* _camera = nullptr;
    eng::RayCast3D* _ray = nullptr;
    eng::OmniLight3D* _lantern = nullptr;
    std::shared_ptr<eng::Tween> _down_tween;

    // view model
    eng::Node3D* _hand = nullptr;
    eng::Node3D* _axe = nullptr;
    eng::Node3D* _shovel = nullptr;
    eng::Node3D* _pick = nullptr;
    std::shared_ptr<eng::StandardMaterial> _axe_head_mat, _axe_edge_mat, _blade_mat, _blade_edge_mat, _pick_head_mat,
        _pick_edge_mat;
    eng::MeshInstance3D* _trail = nullptr;
    std::shared_ptr<eng::Mesh> _trail_mesh;
    std::shared_ptr<eng::StandardMaterial> _trail_mat;
    std::vector<TrailSample> _trail_pts;
    bool _trail_on = false;
    bool _trail_heavy = false;
    std::vector<eng::Node3D*> _tier_decor;
    float _lower = 0.0f;
    bool _switching = false;
    double _clock = 0.0;
    eng::Node3D* _offhand = nullptr;
    float _off_k = 0.0f;
    eng::Color _sleeve = DEFAULT_SLEEVE;
    float _recoil = 0.0f;
    eng::Vec3 _hand_kick{0.0f};  // the recoil kick added on top of the hand's eased place

    // swings
    bool _swinging = false;
    bool _charging = false;
    bool _charged_latch = false;
    double _charge_time = 0.0;
    std::shared_ptr<eng::Tween> _charge_tween;
    std::shared_ptr<eng::Tween> _swing_tween;
    int _combo_hits = 0;
    double _combo_until = 0.0;
    eng::IVec2 _dig_key{-999, -999};
    std::string _dig_mat;
    int _dig_steps = 0;  // taken in the current swing
};

}  // namespace game
