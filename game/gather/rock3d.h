#pragma once
// Rock3D: one boulder, plain grey or veined with ore. Broken with the pick, it collapses into rubble,
// throws its ore and stones and grows back whole 120 to 180 s later once nobody stands near. The sea
// drowns it for good. In a networked game the host decides hits, breaks and regrowth.
// Its look draws only from the run's seeded generator, in an order fixed by its arguments.
#include <memory>

#include "engine/core/color.h"
#include "engine/core/math.h"
#include "engine/core/rng.h"
#include "engine/core/signal.h"
#include "engine/scene/node3d.h"
#include "game/core/capabilities.h"
#include "game/gather/batch_member.h"
#include "game/core/ground_obstacle.h"
#include "game/core/collision_layers.h"

namespace eng {
class MeshInstance3D;
class StaticBody3D;
class Tween;
}  // namespace eng

namespace game {

class Rock3D : public eng::Node3D, public GroundObstacle, public Health, public BatchMember {
public:
    enum State { ALIVE = 0, BROKEN = 1, GROWING = 2 };

    static constexpr double REGROW_MIN = 120.0;
    static constexpr double REGROW_MAX = 180.0;
    static constexpr double GROW_TIME = 1.6;
    static constexpr uint32_t BODY_LAYER = collision_layer::SOLID_STRUCK;

    Rock3D();
    ~Rock3D() override;

    int net_id = -1;
    State state = ALIVE;
    float size = 1.0f;
    double max_hp = 6.0;
    double hp = 6.0;
    int stones = 3;
    float radius = 0.8f;
    int ore = 0;

    // Values from the size, look and collider; joins "rocks" (and "ore_rocks" when veined).
    void setup(float s, eng::Rng& rng, bool ore_vein = false);
    // Hit points, stones, ore and radius of a rock of size s.
    struct Values {
        double hp;
        int stones, ore;
        float radius;
    };
    static Values values_for(float s, bool ore_vein);

    bool is_solid() const override { return state == ALIVE; }
    double hp_ratio() const override;
    double health() const override { return hp; }
    double max_health() const override { return max_hp; }
    void hit(double damage, const eng::Vec3& from, const eng::Vec3& point);
    void apply_hit(double damage, const eng::Vec3& from, const eng::Vec3& point, int by);
    void net_fx(double new_hp, const eng::Vec3& from, const eng::Vec3& point);
    void net_break(int owner);
    // Broken before this peer came: rubble at once, without the burst and its stones.
    void net_broken();
    void net_regrow();
    // The peer whose blow broke it last; -1 before its first break.
    int broken_by() const { return _break_owner; }
    // Its collider is on: it blocks movement, tools and bolts.
    bool collider_on() const;

    bool is_drowned() const override { return _drowned; }
    void drown() override;

    bool is_standing() const override { return state == ALIVE; }
    const eng::MeshInstance3D* model() const { return _boulder; }

    eng::Vec3 obstacle_foot() const override { return get_global_position(); }
    float obstacle_radius() const override { return radius; }
    float regrow_clearance() const { return radius + 1.5f; }

    void _process(double delta) override;

protected:
    // Moved after the build (the ground rose under it): its chunk merges it anew.
    eng::MeshInstance3D* _batch_model() const override { return _boulder; }
    void _transform_changed() override {
        if (_in_batch) changed.emit();
    }

private:
    int _break_owner = -1;
    eng::Node3D* _model = nullptr;
    eng::Node3D* _rubble = nullptr;
    eng::StaticBody3D* _body = nullptr;
    double _shake = 0.0;
    double _regrow_at;
    bool _drowned = false;
    void _build(eng::Rng& rng, bool ore_vein);
    void _hit_fx(const eng::Vec3& point);
    static eng::Vec3 _draw_vec(eng::Rng& rng, const eng::Vec3& lo, const eng::Vec3& hi);
    void _break(int owner);
    void _become_broken();
    void _regrow();
    void _show_rubble();
    void _set_body(bool on);
    void _chips(int amount, const eng::Color& color, const eng::Vec3& at);


    eng::MeshInstance3D* _boulder = nullptr;  // merged
    std::shared_ptr<eng::Tween> _anim;
};

}  // namespace game
