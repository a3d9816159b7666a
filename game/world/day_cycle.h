#pragma once
// DayCycle: the run's clock. Four phases a day in turn, their banners, sounds and the dawn reward,
// and the light of the world (sun, sky, fog, ambient, exposure, the player's lantern) from the
// phase and its progress. Only the authority leaves a phase; a client follows the host's messages.
#include <array>

#include "engine/core/color.h"
#include "engine/core/object.h"
#include "engine/render/environment.h"
#include "engine/scene/node.h"
#include "game/core/capabilities.h"
#include "game/core/capabilities.h"

namespace eng {
class DirectionalLight3D;
class InputEvent;
}  // namespace eng

namespace game {

class DayCycle : public eng::Node, public DayClock {
public:
    static constexpr std::array<double, 4> DURATION = {180.0, 20.0, 120.0, 10.0};  // by phase

    // One named look: the eleven values the light of the world is made of.
    struct Look {
        eng::Color top, hor, ground, light;
        float energy, amb;
        eng::Color amb_col, fog;
        float fog_d, exp, sky_e;
    };
    enum LookName { LOOK_DAY, LOOK_GOLD, LOOK_SUNSET, LOOK_NIGHT, LOOK_DAWN };
    static const std::array<Look, 5> LOOKS;

    // Light pose: elevation and yaw in degrees, energy factor.
    struct Pose {
        float e, y, f;
    };

    // Written by the biome ambience, read here to tint fog and light (0 .. 1 each).
    static inline float mood_swamp = 0.0f;
    static inline float mood_high = 0.0f;

    DayCycle();
    ~DayCycle() override;
    // The run's clock (the one GameState links to) when it is a DayCycle, else null.
    static DayCycle* current();

    int phase = 0;        // DAY
    double t = 0.0;       // seconds into the phase; the network layer writes it on clients
    double speed = 1.0;   // 5 in the menu's backdrop
    float lantern = 0.0f; // last strength applied

    // Stores the world's environment and sun, registers as `cycle` of GameState, applies the look.
    void setup(eng::EnvironmentRef env, eng::DirectionalLight3D* sun);
    int clock_phase() const override { return phase; }
    double elapsed() const override { return t; }
    double time_left() const override;
    double progress() const override;
    void set_running(bool on) override { set_process(on); }
    // A client jumps to the host's phase and day, playing that phase's entry once.
    void net_phase(int new_phase, int new_day);
    void apply_look();
    // The world's look that the clock drives (the voyage greys it in a storm).
    const eng::EnvironmentRef& environment() const { return _env; }
    eng::DirectionalLight3D* sun() const { return _sun.get(); }

    // The tables, as pure functions of the phase and its progress k.
    static Pose light_pose(int phase, double k);
    static Look look_at(int phase, double k);
    static float lantern_at(int phase, double k);
    static Look mix(const Look& a, const Look& b, float f);
    // Builds with development keys (F8 ends the phase).
    static bool dev_build();

    void _process(double delta) override;
    void _unhandled_input(eng::InputEvent& e) override;
    void _exit_tree() override;

private:
    void _next_phase();
    void _enter_effects();
    void _dawn_reward();

    eng::EnvironmentRef _env;
    eng::Handle<eng::DirectionalLight3D> _sun;
};

}  // namespace game
