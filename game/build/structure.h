#pragma once
// Structure: the base of every placed building (camp, torches, turrets, the shipyard). Hit points
// belong to the authority: take_damage and flood_damage run there, clients follow the host's
// reports through net_damage and destroy.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/signal.h"
#include "engine/render/mesh.h"
#include "engine/render/standard_material.h"
#include "engine/scene/node3d.h"
#include "game/core/capabilities.h"
#include "game/core/ground_obstacle.h"
#include "game/visual/kind_flash.h"

namespace eng {
class AudioPlayer3D;
class CpuParticles3D;
class MeshInstance3D;
class Shape3D;
class StaticBody3D;
}  // namespace eng

namespace game {

class Structure : public eng::Node3D,
                  public Living,
                  public Health,
                  public Named,
                  public Repairable,
                  public FloodDamageable,
                  public GroundObstacle {
public:
    static constexpr double FLASH_FADE = 4.0;     // per second
    static constexpr double BUBBLE_EVERY = 2.5;   // seconds between flood bubbles
    static const eng::Color FLASH_RED;

    explicit Structure(const char* node_name = "Structure");

    double max_hp = 100.0;
    double hp = 100.0;
    double radius = 0.6;
    double target_weight = 1.0;
    std::string display_name;
    double light_radius = 0.0;
    bool is_target = true;
    std::string hit_sound = "wood_hit";
    int net_id = 0;
    int owner_peer = -1;

    eng::Signal<> destroyed;

    bool is_alive() const override { return !_dead; }
    double hp_ratio() const override { return max_hp > 0.0 ? std::clamp(hp / max_hp, 0.0, 1.0) : 0.0; }
    double health() const override { return hp; }
    double max_health() const override { return max_hp; }
    std::string shown_name() const override { return display_name; }

    eng::Vec3 obstacle_foot() const override { return get_global_position(); }
    float obstacle_radius() const override { return static_cast<float>(radius); }

    virtual double reach_radius(const eng::Vec3& from) const;
    // A blow from an attacker at `from`, already scaled by the attacker; the authority only.
    virtual void take_damage(double amount, const eng::Vec3& from);
    // The host's damage report on a client ("sd"): never destroys, the host's "sx" does.
    void net_damage(double amount, const eng::Vec3& from, double new_hp);
    void flood_damage(double amount) override;
    double flood_max_hp() const override { return max_hp; }
    float flood_base() const override { return get_global_position().y; }
    void repair(double frac) override;
    virtual void destroy();

    // A copy of `base` that can flash (its emission red and off): what _flash_mat gives, to share.
    static std::shared_ptr<eng::StandardMaterial> flash_ready(const std::shared_ptr<eng::StandardMaterial>& base);
    // A burst of chips flying from `at`.
    static void debris(const eng::Vec3& at, int amount, const eng::Color& col = eng::Color(0.55f, 0.4f, 0.25f));
    // 1 at a lit structure's centre, falling to 0 at its light radius; the strongest wins.
    static double light_at(const eng::Vec3& p);
    // Soft grey puffs: the smoke of a doused torch and of a broken yard or ship.
    static std::shared_ptr<eng::StandardMaterial> smoke_material(int dot_size);
    // A rising smoke of `amount` puffs `size` wide from a box of half-extents `box`, fading from
    // `from` to `to` over `life` seconds; off until switched on.
    static eng::CpuParticles3D* add_smoke(eng::Node3D* parent, const char* name, int amount, float life, const eng::Vec3& box,
                                          float size, const eng::Color& from, const eng::Color& to);
    // Flames and sparks of the camp fire and the torches.
    static std::unique_ptr<eng::Node3D> make_fire(float scale_k);
    // printf of one number in the C locale.
    static std::string fmt_num(const char* f, double v);
    // "-7.5", "-12".
    static std::string amount_text(double amount);

    double light_k() const { return _light_k; }
    double flash() const { return _flash; }
    bool flood_killed() const { return _flood_killed; }
    eng::StaticBody3D* body() const { return _body; }
    const std::vector<std::shared_ptr<eng::StandardMaterial>>& flash_mats() const { return _flash_mats; }

    // Its model built in a copy that never enters the tree (the warm-up of a run's first picture).
    void build_alone() { _build(); }

    void _enter_tree() override;
    void _process(double delta) override;

protected:
    // A sound at the structure.
    void _say(const std::string& sound, float vol = 0.0f);
    virtual void _build() {}
    virtual void _on_flooded() {}
    virtual void _on_damaged(double /*amount*/, const eng::Vec3& /*from*/) {}
    void _damage_fx(double amount, const eng::Vec3& from);
    eng::StaticBody3D* _add_body(std::shared_ptr<eng::Shape3D> shape, const eng::Vec3& offset);
    std::shared_ptr<eng::StandardMaterial> _flash_mat(const std::shared_ptr<eng::StandardMaterial>& base);
    void _drop_flash_mat(const eng::StandardMaterial* m);
    // `shared`, worn by every structure of a kind (made by flash_ready): while this one flashes, its
    // parts that wear it (as their material or a mesh surface's) wear a flashing copy of its own,
    // so the copies of a kind stay one draw apart from the struck one.
    const std::shared_ptr<eng::StandardMaterial>& _kind_flash_mat(const std::shared_ptr<eng::StandardMaterial>& shared);
    void _drop_kind_flash_mat(const eng::StandardMaterial* shared);
    // After parts were added or rebuilt: they wear what the flash asks for now.
    void _redress_kind_flash() { _kind_flash.redress(this); }
    // A mesh part of the model under `parent`.
    static eng::MeshInstance3D* _part(eng::Node3D* parent, eng::MeshRef mesh, eng::MaterialRef mat, const eng::Transform3D& xf,
                                      bool shadow = true);
    void _set_flash(double f);
    // The host reports this structure's destruction to every other member.
    void _report_destroyed();
    void _leave_groups();

    eng::StaticBody3D* _body = nullptr;
    eng::AudioPlayer3D* _snd = nullptr;
    std::vector<std::shared_ptr<eng::StandardMaterial>> _flash_mats;
    KindFlash _kind_flash;
    double _flash = 0.0;
    bool _dead = false;
    double _light_k = 1.0;
    double _bubble_t = -100.0;
    bool _flood_killed = false;
    bool _entered = false;
};

}  // namespace game
