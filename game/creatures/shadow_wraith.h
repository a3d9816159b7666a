#pragma once
// ShadowWraith: a hooded, ragged figure that fades in out of the ground, burns in the light of the
// camp and the torches, drifts to one side as it comes, lurks at a light's rim while its prey hides
// in the light (and rushes in at last), and closes in by short blinks announced half a second ahead
// at the landing point. A blow on the local player darkens the screen for a moment.
#include <array>
#include <limits>
#include <memory>
#include <vector>

#include "game/creatures/enemy.h"

namespace eng {
class CpuParticles3D;
class StandardMaterial;
}  // namespace eng

namespace game {

class Structure;

class ShadowWraith : public Enemy {
public:
    static constexpr double BLINK_TELL = 0.5;
    static constexpr double BLINK_MIN = 5.5;
    static constexpr double BLINK_MAX = 16.0;
    static constexpr double BLINK_LAND = 2.3;
    static constexpr double DARK_HIT = 0.85;

    static void reset_flank() { _flank_n = 0; }
    // A landing point that is none.
    static eng::Vec3 no_spot() { return eng::Vec3(std::numeric_limits<float>::infinity()); }
    static bool is_spot(const eng::Vec3& q) { return std::isfinite(q.x); }

    ShadowWraith();

    static double hp_of(int day) { return 2.0 + 0.7 * std::max(day - 2, 0); }
    static double base_speed_of(int day) { return std::min(4.2 + 0.15 * std::max(day - 2, 0), 5.5); }

    void setup(int day) override;
    void _process(double delta) override;
    bool net_ability(const std::string& word, const Message& m) override;

    // The landing point of a blink begun now, or no_spot().
    eng::Vec3 blink_spot() const;
    void start_blink(const eng::Vec3& q);

    // The flat unit vector from the nearest lit light to p, or zero with no light lit.
    static eng::Vec3 away_from_light(const eng::Vec3& p);

    double alpha() const { return _alpha; }
    double flank() const { return _flank; }
    bool blinking() const { return _blink_t >= 0.0; }
    double blink_cooldown() const { return _blink_cd; }
    void set_blink_cooldown(double s) { _blink_cd = s; }
    double lurk() const { return _lurk; }
    // Tests: one frame's push off the light and round the prey, with its lurk and rush clocks.
    eng::Vec3 steer_for_test(double delta) { return _extra_steer(delta); }
    double rush() const { return _rush; }

protected:
    void _build_model() override;
    void _animate(double delta, double move_speed) override;
    void _windup_anim(eng::Tween& tw) override;
    void _strike_anim(eng::Tween& tw) override;
    void _on_spawned() override;
    eng::Vec3 _extra_steer(double delta) override;
    void _death_anim() override;
    void _crumble_anim() override;
    void _on_hit_landed() override;

private:
    // How many wraiths were set up so far; each takes the other side from the last.
    static inline int _flank_n = 0;
    void _set_alpha(double a);
    void _burn_fx(double delta);
    void _tell_fx(const eng::Vec3& q);
    void _jump();
    void _eyes(double delta);
    void _stop_smoke();
    // Fades out over `seconds` while `pose` moves the model (k from 0 to 1), then frees the wraith.
    void _fade_out(double seconds, void (*pose)(eng::Node3D& model, float k));

    struct Fading {
        std::shared_ptr<eng::StandardMaterial> mat;
        float base;
    };
    std::vector<Fading> _mats_list;
    double _lurk = 0.0;
    double _rush = 0.0;
    double _burn_t = 0.0;
    double _alpha = 0.0;
    double _fade_speed = 0.8;
    double _flank = 1.0;
    double _blink_cd = 0.0;
    double _blink_t = -1.0;
    eng::Vec3 _blink_to{0.0f};
    double _hiss_cd = 0.0;
    double _eye_k = 1.0;

    eng::Node3D* _robe = nullptr;
    std::array<eng::Node3D*, 2> _arms{};
    std::array<eng::Node3D*, 2> _elbows{};
    std::array<eng::Node3D*, 5> _rags{};
    std::shared_ptr<eng::StandardMaterial> _eye_mat, _glow_mat;
    std::vector<eng::MeshInstance3D*> _faded;  // parts of the shared robe and face: faded by their modulate
    eng::CpuParticles3D* _smoke = nullptr;
    eng::CpuParticles3D* _trail = nullptr;
};

}  // namespace game
