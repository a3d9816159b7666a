#pragma once
// InkFx: the sea monster's ink. A spray leaves a dark cloud spreading on the water and, when the
// local player stands close, blots over the whole screen that run down and fade in six seconds.
// One per voyage, under the world node, on every peer; it changes no game state.
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/rng.h"
#include "engine/render/standard_material.h"
#include "engine/scene/node3d.h"

namespace eng {
class CanvasLayer;
class Control;
}  // namespace eng

namespace game {

class InkFx : public eng::Node3D {
public:
    static constexpr float SCREEN_R = 9.0f;     // level distance within which the screen is inked
    static constexpr double SCREEN_TIME = 6.0;  // a full inking fades in this long
    static constexpr double CLOUD_LIFE = 11.0;

    struct Drop {
        eng::Vec2 offset{0.0f};  // both parts within ±0.9, in blot radii
        float radius = 0.0f;     // share of the blot's radius
        float run = 0.0f;        // run length as a share of the blot's radius
    };
    struct Blot {
        eng::Vec2 centre{0.0f};  // shares of the screen's width and height
        float size = 0.0f;       // share of the screen's shorter side
        Drop drops[5];
        float drip = 1.0f;
    };
    struct Cloud {
        eng::Handle<eng::Node3D> root;
        eng::StandardMaterialRef mat;
        double age = 0.0;
    };

    static inline eng::Handle<InkFx> inst;

    InkFx();
    ~InkFx() override;

    // Ink at the world point `at` (its level position): a cloud, and the local screen inked nearby.
    void spray(const eng::Vec3& at);
    // A cloud, built outside the world for a run's warm-up.
    static std::unique_ptr<InkFx> pattern();
    // Inks the local screen by `amount` (0 ... 1).
    void splat(double amount);

    double level() const { return _level; }
    const std::vector<Blot>& blots() const { return _blots; }
    const std::vector<Cloud>& clouds() const { return _clouds; }
    eng::Control* screen() const { return _screen; }
    // A cloud's look at age a: its level scale and its alpha.
    static float cloud_scale(double a);
    static float cloud_alpha(double a);

    void _enter_tree() override;
    void _exit_tree() override;
    void _process(double delta) override;

private:
    void _cloud(const eng::Vec3& w);
    void _draw_blots();

    eng::CanvasLayer* _layer = nullptr;
    eng::Control* _screen = nullptr;
    std::vector<Blot> _blots;
    std::vector<Cloud> _clouds;
    double _level = 0.0;
    double _clock = 0.0;
    eng::Rng _rng;
};

}  // namespace game
