#pragma once
// SpiderWeb: a round patch of silk on the ground. A player standing in one walks at SLOW of the
// walking speed and cuts the webs in front of them with any swing. Spat webs last WEB_LIFE and burn
// near the living camp; a nest's webs (negative life) last as long as their nest. Every web tears when
// the sea covers it. The class functions find webs through the group "webs" only.
#include <memory>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/scene/node3d.h"

namespace eng {
class MeshInstance3D;
class StandardMaterial;
class Texture;
}  // namespace eng

namespace game {

class SpiderWeb : public eng::Node3D {
public:
    static constexpr float RADIUS = 1.7f;
    static constexpr double SLOW = 0.45;
    static constexpr double WEB_LIFE = 40.0;
    static constexpr float CUT_RANGE = 2.4f;
    static constexpr float BURN_R = 6.0f;
    static constexpr double TEST_EVERY = 0.25;

    float radius = RADIUS;
    double life = WEB_LIFE;       // negative: never expires nor burns
    eng::Handle<eng::Node> nest;  // a Living node; gone or dead tears the web
    // Ties the web to its nest.
    void tie(eng::Node* owner) {
        nest = owner;
        _tied = owner != nullptr;
    }

    SpiderWeb();

    // A web under the run's world at the ground below `at`; null without a world or an island.
    static SpiderWeb* place(const eng::Vec3& at, float r = RADIUS, double lifetime = WEB_LIFE);
    // SLOW inside any live web (flat distance below its radius, less than 2 m of height), else 1.
    static double slow_at(const eng::Vec3& p);
    // Tears, with the cut effect, every live web whose centre lies within its radius + r/2 (flat) and
    // 2.5 m of height of p; returns how many.
    static int cut_near(const eng::Vec3& p, float r = CUT_RANGE);
    static int count();
    // The silk thread of a spit, growing from `from` to `to` and fading.
    static void thread_fx(const eng::Vec3& from, const eng::Vec3& to);

    void tear(bool cut = true);
    bool is_dying() const { return _dying; }
    double age() const { return _age; }

    void _enter_tree() override;
    void _process(double delta) override;

    // The shared look, built on first use.
    static const std::shared_ptr<eng::StandardMaterial>& material();
    static const std::shared_ptr<eng::Texture>& texture();

private:
    bool _test();
    void _burn();

    double _age = 0.0;
    double _test_t = 0.0;
    bool _dying = false;
    bool _tied = false;
    eng::MeshInstance3D* _mesh = nullptr;
};

}  // namespace game
