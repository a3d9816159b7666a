#pragma once
// The sea monster's dark shape under the water: a soft blob with seven fanned arms, pale spots that
// pulse and an amber glow where the eye is, all lying flat on the water and faded together by one
// strength. Its users place it, turn it and set the strength and the eye's glow every frame.
#include <array>
#include <memory>

#include "engine/core/color.h"
#include "engine/core/math.h"
#include "engine/scene/node3d.h"

namespace eng {
class MeshInstance3D;
class StandardMaterial;
}  // namespace eng

namespace game {

class KrakenShadow : public eng::Node3D {
public:
    static constexpr int ARMS = 7, SPOTS = 9;

    KrakenShadow();
    ~KrakenShadow() override;

    eng::Vec2 size{9.0f, 14.0f};  // width and length in metres; the layout uses the size at entry
    float alpha = 0.0f;           // strength 0 ... 1
    float eye = 0.0f;             // the eye's glow 0 ... 1

    // A new unshaded, blended, two-sided material with the soft dot in that colour, drawn after the water.
    static std::shared_ptr<eng::StandardMaterial> soft_mat(const eng::Color& col, bool additive = false);
    void set_size(const eng::Vec2& s);
    // One built outside the world, for the warm-up of what a voyage makes.
    static std::unique_ptr<KrakenShadow> pattern();

    void _enter_tree() override;
    void _process(double delta) override;

    // For checks.
    float blob_alpha() const;
    float spot_alpha() const;
    float eye_alpha() const;
    eng::Node3D* blob() const;
    eng::Node3D* arm(int i) const;

private:
    void _build();

    eng::MeshInstance3D* _blob = nullptr;
    std::array<eng::MeshInstance3D*, ARMS> _arms{};
    std::array<float, ARMS> _arm_a{};
    eng::MeshInstance3D *_spots = nullptr, *_eye = nullptr;
    std::shared_ptr<eng::StandardMaterial> _blob_mat, _spot_mat, _eye_mat;
    double _t = 0.0;
    void _apply();
};

}  // namespace game
