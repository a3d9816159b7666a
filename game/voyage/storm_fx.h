#pragma once
// The weather of the voyage: rain around the camera and its sound, the sea's storm look, the swell
// that moves the ship, and in the fight lightning with a screen flash and thunder that comes later
// the farther the strike. Each peer runs its own; nothing is sent.
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/rng.h"
#include "engine/scene/node3d.h"

namespace eng {
class AudioPlayer;
class CanvasLayer;
class ColorRect;
class CpuParticles3D;
class MeshInstance3D;
class StandardMaterial;
}  // namespace eng

namespace game {

class SeaVoyage;

class StormFx : public eng::Node3D {
public:
    static constexpr int RAIN = 520, RAIN_TOUCH = 260;
    static constexpr float BOLT_H = 90.0f;

    StormFx();
    ~StormFx() override;

    double k = 0.0;  // the storm factor 0 ... 1

    void setup(SeaVoyage* voyage);
    // Its rain and a lightning strike, built outside the world for a run's warm-up (no sound).
    static std::unique_ptr<StormFx> pattern();
    // The storm factor for a voyage storm strength.
    static double factor(double storm_k);
    // (roll, pitch in radians, heave in metres) of the swell at time t, for factor k.
    static eng::Vec3 sway_at(double t, double k);
    eng::Vec3 sway(double t) const { return sway_at(t, k); }
    // One lightning strike at a world point, with the flash and, later, thunder.
    void bolt(const eng::Vec3& p);
    // When thunder follows a strike at `dist` metres, and how loud (dB).
    static double thunder_delay(double dist);
    static float thunder_db(double dist);

    // For checks.
    bool raining() const;
    bool rain_sound_on() const;
    float rain_db() const;
    double bolt_cd() const { return _bolt_cd; }
    double flash_k() const { return _flash_k; }
    int bolts_alive() const { return static_cast<int>(_bolts.size()); }
    int segments_of_last() const { return _last_segments; }
    int thunder_pending() const { return static_cast<int>(_thunder.size()); }
    eng::CpuParticles3D* rain() const { return _rain; }

    void _process(double delta) override;
    void _exit_tree() override;

private:
    struct Bolt {
        eng::Node3D* node = nullptr;
        double age = 0.0;
    };
    struct Thunder {
        double at = 0.0;
        float db = 0.0f;
    };
    SeaVoyage* _voyage_now() const;
    void _seg(eng::Node3D* parent, const eng::Vec3& a, const eng::Vec3& b, float thick);
    void _set_sea_storm(double v);

    SeaVoyage* _voyage = nullptr;
    eng::CpuParticles3D* _rain = nullptr;
    eng::AudioPlayer* _rain_snd = nullptr;
    eng::CanvasLayer* _layer = nullptr;
    eng::ColorRect* _flash = nullptr;
    std::shared_ptr<eng::StandardMaterial> _bolt_mat;
    std::vector<Bolt> _bolts;
    std::vector<Thunder> _thunder;
    eng::Rng _rng;
    double _bolt_cd = 6.0, _t = 0.0, _flash_k = 0.0;
    int _last_segments = 0;
};

}  // namespace game
