#pragma once
// Bottle: a washed-up bottle with one of the keeper's notes, bobbing on the water at the shore with a
// tall warm beam above it that shows where it floats. Picked up, it rises, shrinks away and frees itself.
#include <memory>

#include "engine/scene/node3d.h"

namespace eng {
class MeshInstance3D;
class StandardMaterial;
}  // namespace eng

namespace game {

class Bottle : public eng::Node3D {
public:
    static constexpr float BEAM_HEIGHT = 14.0f;
    static constexpr double PICK_TIME = 0.4;

    Bottle() : eng::Node3D("Bottle") {}

    int note_id = 0;

    // Starts the pickup: rise and shrink, then free.
    void picked();
    bool is_gone() const { return _gone; }
    float beam_alpha() const;

    // One with its look, outside the tree, for the warm-up of a run's first picture.
    static std::unique_ptr<Bottle> pattern();

    void _enter_tree() override;
    void _process(double delta) override;

private:
    double _t = 0.0;
    eng::Node3D* _body = nullptr;
    eng::MeshInstance3D* _beam = nullptr;
    std::shared_ptr<eng::StandardMaterial> _beam_mat;
    bool _gone = false;
    void _build();
    void _float();
};

}  // namespace game
