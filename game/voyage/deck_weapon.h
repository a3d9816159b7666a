#pragma once
// DeckWeapon: what the ship's cannon and harpoon share. Each stands on the deck, picks its own
// target among the sea monster and its tentacles, turns its yoke and barrel toward it while the fight
// is on, fires on the authority when a player next to it asks, and reloads on every peer. The
// shots' looks (flying ball or bolt, smoke, flash) live in world space and are stepped here.
#include <functional>
#include <optional>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/render/mesh.h"
#include "engine/render/standard_material.h"
#include "engine/scene/node3d.h"

namespace eng {
class MeshInstance3D;
}

namespace game {

class Enemy;
class Voyage;

class DeckWeapon : public eng::Node3D {
public:
    static constexpr double USE_DIST = 2.4;  // metres from the weapon within which a player fires it

    // A target: the creature aimed at (null for a point between several) and the world point.
    struct Aim {
        Enemy* target = nullptr;
        eng::Vec3 point{0.0f};
    };

    explicit DeckWeapon(const char* name);
    ~DeckWeapon() override;

    eng::Handle<eng::Node3D> ship;
    double reload_left = 0.0;

    bool near(const eng::Vec3& p) const;
    virtual std::optional<Aim> pick_target() const = 0;
    // The authority's shot in the name of `shooter` (the peer who asked): the point hit, or nothing
    // when it did not fire.
    virtual std::optional<eng::Vec3> host_fire(int shooter) = 0;
    // The shot as every peer sees it, and the start of the reload.
    virtual void shot_fx(const eng::Vec3& at) = 0;

    float aim_yaw() const { return _yaw; }
    float aim_pitch() const { return _pitch; }
    eng::Node3D* yoke() const { return _yoke; }
    eng::Node3D* barrel() const { return _barrel; }
    int effects_live() const { return static_cast<int>(_fx.size() + _new_fx.size()); }

    // A model's two materials: wood and iron.
    struct Mats {
        eng::StandardMaterialRef wood, iron;
    };
    static Mats make_mats(const eng::Color& wood, const eng::Color& iron, float iron_rough, float metallic);
    // The voyage under way, or null.
    static Voyage* voyage();
    // The live sea monster (group "boss", kind "kraken") the weapons may shoot now: targetable and not
    // in its last rise; else null.
    Enemy* monster() const;
    // The tentacles (group "tentacles") that are alive, targetable and within `reach` of `from`.
    std::vector<Enemy*> tentacles_near(const eng::Vec3& from, float reach) const;
    // Level distance between two world points.
    static float level_dist(const eng::Vec3& a, const eng::Vec3& b);
    // n puffs of size s at a world point.
    void smoke(const eng::Vec3& at, int n, float s);

    void _process(double delta) override;
    void _exit_tree() override;

protected:
    struct Rest {
        float yaw, pitch_lo, pitch_hi, rate;
        eng::Vec3 pivot;  // the yoke or barrel position the aim is taken from, in the weapon's frame
    };
    virtual Rest _rest() const = 0;
    virtual void _tick(double /*delta*/) {}
    // A world-space effect node stepped every frame by `step(node, age)` until it answers false.
    using Step = std::function<bool(eng::Node3D&, double)>;
    void _add_fx(eng::Node3D* node, Step step);
    // Where world-space effects go: the run's world, else this weapon's parent.
    eng::Node* _fx_parent() const;
    // A mesh part of the model, and placements of one: plain, a cylinder lying along the length (its
    // top toward +z), or across (its top toward +x).
    static eng::MeshInstance3D* _part(eng::Node3D* parent, eng::SurfaceArrays arrays, const eng::StandardMaterialRef& mat,
                                      const eng::Transform3D& xf);
    static eng::Transform3D _at(const eng::Vec3& p) { return eng::Transform3D(eng::Basis(), p); }
    static eng::Transform3D _along(const eng::Vec3& p);
    static eng::Transform3D _across(const eng::Vec3& p);
    // The first of `cands` with the highest score, or null.
    static Enemy* _best(const std::vector<Enemy*>& cands, const std::function<double(Enemy*)>& score);
    // Shot-time damage for the shooter: its name on the creature before the blow lands.
    static void _credit(Enemy* e, int shooter);

    eng::Node3D* _yoke = nullptr;
    eng::Node3D* _barrel = nullptr;
    float _yaw = 0.0f, _pitch = 0.0f;

private:
    struct Fx {
        eng::Handle<eng::Node3D> node;
        double age = 0.0;
        Step step;
    };
    std::vector<Fx> _fx, _new_fx;  // effects added while stepping wait for the next frame
};

}  // namespace game
