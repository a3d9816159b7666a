#pragma once
// Enemy: the base of every creature. It rises out of the ground, chooses a player or a structure,
// steers round trees, rocks, crags, structures and other creatures, winds up and strikes, takes hits
// with knockback and stuns, and dies with coins or crumbles away at dawn. Only the authority simulates.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/variant.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/scene/node3d.h"
#include "game/core/capabilities.h"
#include "game/core/collision_layers.h"
#include "game/visual/kind_flash.h"

namespace eng {
class AudioPlayer3D;
class MeshInstance3D;
class StaticBody3D;
class StandardMaterial;
class Tween;
}  // namespace eng

namespace game {

class Message;
class ReplicationLink;

class Enemy : public eng::Node3D, public Living, public Health, public Named, public TurretPrey {
public:
    enum S { RISING = 0, CHASE = 1, WINDUP = 2, RECOVER = 3, DEAD = 4 };
    static constexpr double COIN_MULT = 0.6;
    static constexpr uint32_t BODY_LAYER = collision_layer::STRUCK;

    S state = RISING;
    double max_hp = 3.0, hp = 3.0;
    double speed = 2.6;
    double damage = 10.0;
    double structure_mult = 1.0;
    double attack_range = 1.55, hit_range = 2.1, keep_away = 1.0;
    double windup_time = 0.35, recover_time = 0.75;
    int coin_min = 2, coin_max = 3;
    double player_bias = 0.6;
    double rise_speed = 1.2;
    eng::Vec3 body_size{1.2f, 0.75f, 1.3f};
    eng::Vec3 body_offset{0.0f, 0.45f, 0.1f};
    std::string display_name = "Краб";
    double knockback = 6.0;
    std::string hit_sound = "crab_hit", die_sound = "crab_die", idle_sound = "crab_click";
    eng::Color bits_color{0.5f, 0.28f, 0.22f};
    bool wild = false;
    eng::Handle<eng::Node3D> target;
    int net_id = 0;
    std::string net_kind;
    bool net_puppet = false;
    int last_attacker = 0;
    double stun_left = 0.0;

    Enemy();
    ~Enemy() override;

    virtual void setup(int day);

    // ---- state ----
    bool is_alive() const override { return state != DEAD; }
    bool is_targetable() const override;
    double hp_ratio() const override { return max_hp > 0.0 ? std::clamp(hp / max_hp, 0.0, 1.0) : 0.0; }
    double health() const override { return hp; }
    double max_health() const override { return max_hp; }
    std::string shown_name() const override { return display_name; }
    bool is_stunned() const { return stun_left > 0.0; }

    // ---- combat ----
    // The hitter's side; a kind may change the damage here.
    virtual void hit(double dmg, const eng::Vec3& from, const eng::Vec3& point, double knockback_mult = 1.0,
                     bool critical = false);
    // The authority's application of a hit.
    virtual void hit_raw(double dmg, const eng::Vec3& from, const eng::Vec3& point, double knockback_mult = 1.0,
                         bool critical = false);
    virtual void hit_fx(double dmg, const eng::Vec3& from, const eng::Vec3& point, bool critical);
    // The deck weapons' shots (authority), by what fired them: an ordinary hit at the aim point, the
    // cannon's shown as critical; the sea monster has rules of its own for both.
    virtual void harpoon_hit(double dmg, const eng::Vec3& from);
    virtual void cannon_hit(double dmg, const eng::Vec3& from);
    virtual void stun(double duration);
    bool turret_ok() const override { return true; }
    virtual void crumble();
    virtual void die();
    void despawn();

    // ---- the client copy ----
    // The one class-specific number each snapshot carries.
    double net_extra() const { return _net_extra(); }
    // A new copy stands at the host's pose and follows the snapshots from there.
    void net_place(const eng::Vec3& pos, double yaw);
    // Where the host's latest snapshot put this copy.
    const eng::Vec3& host_position() const { return _net_pos; }
    // Stores the host's pose; takes hit points and state unless the copy is dying (a copy dies only by "ed").
    virtual void net_snapshot(const eng::Vec3& pos, double yaw, double new_hp, int st, double extra);
    virtual void net_windup();
    virtual void net_strike();
    // A special move replayed from the host, its values checked and named by the ability's row;
    // false when the kind has no such move.
    virtual bool net_ability(const std::string& /*word*/, const Message& /*m*/) { return false; }

    // ---- what the ship's cannon and harpoon ask (the sea monster and its tentacles answer) ----
    // Where the weapons aim and strike.
    virtual eng::Vec3 aim_point() const;
    virtual bool is_holding() const { return false; }          // grips the ship's rail
    virtual bool is_seizing() const { return false; }          // carries a seized player
    virtual bool holds_strong() const { return false; }        // a grip that has turned strong
    virtual bool in_capsize_attempt() const { return false; }  // one of the grabs trying to capsize
    virtual bool is_ascent() const { return false; }           // the monster in its last rise
    virtual eng::Vec3 eye_point() const { return aim_point(); }

    // ---- what turrets and bolts ask ----
    float aim_height() const override { return _aim_height; }
    eng::Node3D* prey_target() const override { return target.get(); }
    void set_last_attacker(int peer) override { last_attacker = peer; }
    int prey_net_id() const override { return net_id; }
    void bolt_hit(double dmg, const eng::Vec3& from, const eng::Vec3& point) override { hit(dmg, from, point); }

    // ---- shared services ----
    // Coins of a death: the roll (coin_min .. coin_max) plus a third of the day, times COIN_MULT, at least 1.
    static int coin_count(int roll, int day);
    // A limb's tapered cylinder, one mesh per length and radius.
    static eng::MeshRef limb_mesh(float length, float r);
    // A plain material of that colour and roughness (kinds cache their own).
    static std::shared_ptr<eng::StandardMaterial> matte(const eng::Color& c, float rough);
    // An unshaded, additive soft dot that faces the camera: the glow around eyes in the dark.
    static std::shared_ptr<eng::StandardMaterial> eye_glow(const eng::Color& c);
    // The local player's view shakes by `strength` within `range` of `at`, less with distance when `falloff`.
    static void shake_near(const eng::Vec3& at, double strength, double range, bool falloff = true);
    // The obstacle grid is rebuilt on the next ask (a new island, a test's own trees).
    static void forget_obstacles() { _tree_grid_frame = -1000; }
    // How many tree, rock and crag points creatures steer round now.
    static size_t obstacle_count();

    // ---- scene ----
    void _enter_tree() override;
    void _exit_tree() override;
    void _process(double delta) override;

    const eng::Vec3& knock_velocity() const { return _vel; }
    eng::Node3D* model() const { return _model; }
    // Its model without entering a tree, nothing else of a spawn: a pattern whose draws a run's first
    // picture prepares.
    void build_model_alone();
    eng::StaticBody3D* body() const { return _body; }

protected:
    // ---- hooks of the kinds ----
    virtual void _build_model() {}
    virtual void _animate(double /*delta*/, double /*move_speed*/) {}
    virtual void _windup_anim(eng::Tween& /*tw*/) {}
    virtual void _strike_anim(eng::Tween& /*tw*/) {}
    virtual void _on_spawned() {}
    virtual eng::Vec3 _extra_steer(double /*delta*/) { return eng::Vec3(0.0f); }
    virtual void _death_anim();
    virtual void _crumble_anim();
    virtual void _on_hit_landed();

    float _aim_height = 0.45f;  // where players, bolts and turrets aim, above the origin
    // The latest snapshot of a client copy.
    eng::Vec3 _net_pos{0.0f};
    double _net_yaw = 0.0, _net_extra_v = 0.0;
    int _loot_owner() const;
    // Follows the latest snapshot; returns the flat speed of this frame's motion.
    double _puppet_move(double delta);
    // One part of a model: the arrays as a mesh drawn with that material under parent, placed and
    // scaled. Parts of the same arrays share one mesh (see _shared_mesh).
    static eng::MeshInstance3D* _part(eng::Node3D* parent, eng::SurfaceArrays a, std::shared_ptr<eng::StandardMaterial> m,
                                      const eng::Vec3& pos, const eng::Vec3& scale = eng::Vec3(1.0f));
    // The obstacle points of trees, rocks and crags, in 4 m cells; rebuilt at most every 300 frames.
    using Grid = std::map<std::pair<int, int>, std::vector<eng::Vec3>>;
    static const Grid& _trees();
    void _say(const std::string& sound, float volume_db = 0.0f);
    void _bits(const eng::Vec3& point, int amount, const eng::Color& color = eng::Color(0.5f, 0.28f, 0.22f));
    std::shared_ptr<eng::StandardMaterial> _flash_mat(const std::shared_ptr<eng::StandardMaterial>& m);
    // Parts that every copy of a kind shares, so that the renderer draws all copies of a part in one
    // instanced draw: one mesh per key, built by `make` on first use; a part drawing it with `m` (a
    // copy's own colour goes into its part's modulate, not into a material of its own). `coarse`, when
    // given, builds the fewer faces drawn in its place where the eye cannot tell them apart.
    static eng::MeshRef _kind_mesh(const std::string& key, const std::function<eng::SurfaceArrays()>& make,
                                   const std::function<eng::SurfaceArrays()>& coarse = {});
    // One mesh for every part built from the same arrays (without a material of its own), so that
    // the copies of a kind draw it together.
    static eng::MeshRef _shared_mesh(eng::SurfaceArrays a);
    static eng::MeshInstance3D* _kind_part(eng::Node3D* parent, const eng::MeshRef& mesh, eng::MaterialRef m,
                                           const eng::Vec3& pos);
    // `m`, shared by the kind, flashing white on a hit as _flash_mat's copies do: while a flash lasts,
    // this copy's parts (made by _kind_part) drawn with `m` draw with a flashing copy of it instead.
    std::shared_ptr<eng::StandardMaterial> _kind_flash_mat(const std::shared_ptr<eng::StandardMaterial>& m);

    // Target choice and steering.
    virtual void _pick_target();
    bool _target_valid(eng::Node3D* t) const;
    double _target_radius(eng::Node3D* t) const;
    eng::Vec3 _avoid(eng::Node3D* goal) const;
    virtual void _windup();
    void _strike();

    virtual double _net_extra() const { return 0.0; }
    // The host's replication in a networked run, else null.
    static ReplicationLink* _host_link();
    // Out of the fight at once: dead, no hit box, out of "enemies", no pending strike.
    void _leave_fight();
    // The hit flash fades at 5 a second.
    void _fade_flash(double delta);
    // A flyer's death: it drops to 0.1 m above the ground in `fall` s while rolling over, lies `lie` s,
    // shrinks away in `shrink` s and is freed. `with` adds the kind's own steps beside the fall.
    void _fall_and_vanish(double fall, double lie, double shrink, const std::function<void(eng::Tween&)>& with = {});
    // A flyer's dawn: it rises `height` m over `seconds` while shrinking away (`with` beside it), then is freed.
    void _rise_and_vanish(double height, double seconds, const std::function<void(eng::Tween&)>& with = {});
    // The host tells its clients of the death (at sea at a point of the ship's frame), and the
    // owner's peer counts the kill.
    void _announce_death(int owner);
    double _t = 0.0, _walk = 0.0, _flash = 0.0;
    double _retarget = 0.0, _next_idle = 2.0;
    eng::Vec3 _vel{0.0f};
    eng::Node3D* _model = nullptr;
    eng::StaticBody3D* _body = nullptr;
    eng::AudioPlayer3D* _snd = nullptr;
    std::vector<std::shared_ptr<eng::StandardMaterial>> _flash_mats;
    // The kind's shared materials with this copy's flashing copies, and whether the copies are in.
    KindFlash _kind_flash;
    std::shared_ptr<eng::Tween> _strike_tw;  // a stun kills the pending strike

private:
    static inline int64_t _tree_grid_frame = -1;
    void _rise(double delta);
    void _idle_tick(double delta);
    void _steer(double delta);
    static inline Grid _tree_grid;
    static inline uint64_t _tree_grid_changes = 0;
    static inline std::unordered_map<std::string, eng::MeshRef> _limbs;
};

}  // namespace game
