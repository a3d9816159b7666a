#pragma once
// The sea monster's dark shape under the water: a body with seven arms, pale spots that pulse and an
// eye that glows, lying on the water. Its strength and the eye's glow are set from outside.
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
    KrakenShadow();
    ~KrakenShadow() override;

    eng::Vec2 size{9.0f, 14.0f};  // width and length in metres
    float alpha = 0.0f;           // strength 0 ... 1
    float eye = 0.0f;             // the eye's glow

    // A new unshaded, blended, two-sided material with the soft dot in that colour.
    static std::shared_ptr<eng::StandardMaterial> _soft_mat(const eng::Color& col, bool additive = false);
    void set_size(const eng::Vec2& s);

    void _enter_tree() override;
    void _process(double delta) override;

private:
    eng::MeshInstance3D *_body = nullptr, *_spots = nullptr, *_eye = nullptr;
    std::shared_ptr<eng::StandardMaterial> _body_mat, _spot_mat, _eye_mat;
    double _t = 0.0;
    void _apply();
};

}  // namespace game
