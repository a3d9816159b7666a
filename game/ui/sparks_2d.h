#pragma once
// Warm sparks rising over a screen: soft dots born in a rectangle that drift up, slow and fade.
#include <vector>

#include "engine/core/math.h"
#include "engine/core/rng.h"
#include "engine/ui/control.h"

namespace game {

class Sparks2D : public eng::Control {
public:
    static constexpr double LIFETIME = 7.0;

    Sparks2D();
    // How many live at once; the emitter keeps that many alive over a lifetime.
    void set_amount(int n);
    int amount() const { return _amount; }
    // Where sparks are born: centre and half extents, in the control's space.
    void set_emission(eng::Vec2 centre, eng::Vec2 half) {
        _centre = centre;
        _half = half;
    }
    // Runs `seconds` of simulation at once (the screen opens full).
    void presimulate(double seconds);
    void advance(double delta);
    size_t live() const { return _sparks.size(); }
    // Opacity over a spark's life (0 at birth, 1 at 30 %, 0.8 at 70 %, 0 at death).
    static float ramp(float life01);

    void _process(double delta) override;
    void _draw() override;

private:
    struct Spark {
        eng::Vec2 pos, vel;
        float age = 0.0f, scale = 0.1f;
    };
    void _emit();

    std::vector<Spark> _sparks;
    int _amount = 60;
    double _emit_acc = 0.0;
    eng::Vec2 _centre{640.0f, 590.0f}, _half{640.0f, 144.0f};
    eng::Rng _rng;
};

}  // namespace game
