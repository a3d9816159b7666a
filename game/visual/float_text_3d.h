#pragma once
// A short-lived text in the world that rises and fades above a point: damage numbers, pickups, costs
// paid, heal amounts, short prompts. Always faces the camera and is never hidden by geometry.
#include <memory>
#include <string>

#include "engine/core/color.h"
#include "engine/core/math.h"
#include "engine/render/label3d.h"

namespace game {

class FloatText3D : public eng::Label3D {
public:
    static constexpr double RISE_TIME = 1.0;
    static constexpr double FADE_DELAY = 0.55;
    static constexpr double FADE_TIME = 0.45;
    static constexpr float RISE = 0.8f;
    static constexpr float PIXEL_SIZE = 0.004f;
    static const eng::Color OUTLINE;

    FloatText3D() : eng::Label3D("FloatText3D") {}

    // Shows the text at pos under the run's world node and frees itself after a second. Null (nothing
    // shown) outside a run, when there is no world.
    static FloatText3D* spawn(const eng::Vec3& pos, const std::string& text_value,
                              const eng::Color& color = eng::Color(1, 1, 1), float emphasis = 1.0f);
    // One as spawn makes it, outside the tree, for the warm-up of a run's first picture.
    static std::unique_ptr<FloatText3D> pattern();

private:
    static std::unique_ptr<FloatText3D> _make(const std::string& text_value, const eng::Color& color, float emphasis);
};

// A damage or stat number as players read it: whole numbers bare, others to one decimal.
std::string damage_text(double v);

}  // namespace game
