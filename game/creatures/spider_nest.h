#pragma once
// SpiderNest: a heap of stones and silk on the highland. Guarded by day, it breaks under blows and
// throws silk, keeps three permanent webs around it, grows back two days after breaking and drowns for
// good when the sea reaches it. In a networked game the host decides the break.
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/scene/node3d.h"
#include "game/core/capabilities.h"

namespace eng {
class StaticBody3D;
class Tween;
}  // namespace eng

namespace game {

class Enemy;
struct NestMaterials;

class SpiderNest : public eng::Node3D, public Living, public Health {
public:
    static constexpr double HP = 10.0;
    static constexpr int NEST_SILK = 3;
    static constexpr double GUARD_R = 15.0;
    static constexpr int GUARDS = 2;
    static constexpr double GUARD_CD = 25.0;
    static constexpr int REGROW_DAYS = 2;
    static constexpr float BODY_R = 1.3f, BODY_H = 1.8f;
    static constexpr float WEB_R = 1.4f;

    int net_id = 0;
    double hp = HP;
    bool alive = true;
    bool drowned = false;
    int broken_day = 0;
    std::vector<eng::Handle<Enemy>> guards;
    double guard_cd = 0.0;

    SpiderNest();

    bool is_alive() const override { return alive && !drowned; }
    double hp_ratio() const override { return std::clamp(hp / HP, 0.0, 1.0); }
    // A player's blow: shows at once; the host (or a lone player) applies it.
    void hit(double damage, const eng::Vec3& point);
    void apply_hit(double damage, int by);
    void tear_down(int by = -1);
    void regrow();
    // Guards still alive, after dropping the rest from the list.
    int live_guards();

    eng::StaticBody3D* body() const { return _body; }
    eng::Node3D* model() const { return _model; }

    void _enter_tree() override;
    void _process(double delta) override;

private:
    static const NestMaterials& _materials();
    void _build_model();
    void _spread_webs();
    void _hit_fx(const eng::Vec3& point);
    void _drown();
    void _on_phase(int phase);
    void _set_layers(bool on);

    eng::Node3D* _model = nullptr;
    eng::StaticBody3D* _body = nullptr;
    double _shake = 0.0;
    double _time = 0.0;
    int _frames = 0;
    std::shared_ptr<eng::Tween> _anim;
};

}  // namespace game
