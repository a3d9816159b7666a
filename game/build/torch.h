#pragma once
// A placed torch: lights the ground at night, is doused by fireflies for a while and relit by a
// strike. Only the authority decides when it lights again; clients follow its "torch" messages.
#include "game/build/structure.h"

namespace eng {
class OmniLight3D;
class CpuParticles3D;
}  // namespace eng

namespace game {

class Torch : public Structure {
public:
    static constexpr double DOUSE_TIME = 25.0;

    Torch();

    bool is_lit() const { return !_dead && _doused <= 0.0; }
    bool is_doused() const { return !_dead && _doused > 0.0; }
    double doused_left() const { return _doused; }
    void douse(double sec = DOUSE_TIME);
    void relight();
    void net_set(bool doused);
    float light_energy() const;

    void _process(double delta) override;

protected:
    void _build() override;

private:
    void _light_again();
    void _send_state(bool doused);

    eng::OmniLight3D* _light = nullptr;
    eng::Node3D* _fire = nullptr;
    eng::CpuParticles3D* _smoke = nullptr;
    double _doused = 0.0;
    double _offset = 0.0;  // seconds, so torches flicker out of step
};

}  // namespace game
