/*
 * Makes a label in the run's world and lets one tween carry it through its life: the rise and the
 * fade run side by side, then the label queues itself for freeing. Spawned labels and the warm-up
 * pattern are built by the same helper, so both get the same font, flags and outline. The tree
 * owns a spawned label, and the tween steps reach it through a handle that they check before each
 * use.
 */
#include "game/visual/float_text_3d.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "engine/render/font.h"
#include "engine/scene/tween.h"
#include "game/core/run_links.h"
#include "game/visual/ui_theme.h"

namespace game {

// Whole means within 0.0001 of an integer: 3.00004 gives "3" and 2.5 gives "2.5", while 2.96 is
// not whole and rounds to "3.0".
std::string damage_text(double v) {
    char buf[32];
    if (std::fabs(v - std::round(v)) < 1e-4)
        std::snprintf(buf, sizeof(buf), "%d", static_cast<int>(std::round(v)));
    else
        std::snprintf(buf, sizeof(buf), "%.1f", v);
    return buf;
}

const eng::Color FloatText3D::OUTLINE{0.12f, 0.07f, 0.03f, 0.85f};

FloatText3D* FloatText3D::spawn(const eng::Vec3& pos, const std::string& text_value, const eng::Color& color,
                                float emphasis) {
    eng::Node3D* world = run_world();
    // Emphasis goes into rounded font sizes and the height of the rise, so a NaN or infinity is
    // turned away before anything is built.
    if (!world || !std::isfinite(emphasis) || !std::isfinite(pos.x) || !std::isfinite(pos.y) ||
        !std::isfinite(pos.z))
        return nullptr;

    auto t = _make(text_value, color, emphasis);
    FloatText3D* label = t.get();
    world->add_child(std::move(t));
    label->set_global_position(pos);

    eng::Handle<FloatText3D> h(label);
    // Read back after the global position is set, because the tween below writes the local one.
    // Emphasis stretches the rise too: at 2 the label climbs 1.6 instead of 0.8.
    const float y0 = label->get_position().y;
    const float top = y0 + RISE * emphasis;
    const float a0 = color.a, ao = OUTLINE.a;
    auto tw = label->create_tween();
    tw->set_parallel(true);
    // Only y is rewritten, so a change made to x or z during the rise stays.
    tw->tween_method<float>([h](const float& y) {
           if (FloatText3D* l = h.get()) {
               eng::Vec3 p = l->get_position();
               p.y = y;
               l->set_position(p);
           }
       }, y0, top, RISE_TIME)
        .set_trans(eng::Trans::CUBIC)
        .set_ease(eng::Ease::OUT);
    // The factor scales both starting alphas, so text and outline keep their ratio: halfway, an
    // outline of 0.85 stands at 0.425. Delay and fade add up to 1.0, the length of the rise, so
    // both end together.
    tw->tween_method<float>([h, a0, ao](const float& k) {
           if (FloatText3D* l = h.get()) {
               l->modulate.a = a0 * k;
               l->outline_modulate.a = ao * k;
           }
       }, 1.0f, 0.0f, FADE_TIME)
        .set_delay(FADE_DELAY);
    // chain() leaves the parallel group; without it the freeing would start alongside the rise and
    // the fade.
    tw->chain().tween_callback([h] {
        if (FloatText3D* l = h.get()) l->queue_free();
    });
    return label;
}

std::unique_ptr<FloatText3D> FloatText3D::_make(const std::string& text_value, const eng::Color& color, float emphasis) {
    UITheme::get_theme();  // loads the interface font
    auto t = std::make_unique<FloatText3D>();
    t->set_text(text_value);
    t->set_font(eng::Font::named("ui"));
    // Emphasis changes the font size, not the pixel size: 1.5 gives a font of 96 and an outline of
    // 21.
    t->set_font_size(static_cast<int>(std::lround(64.0f * emphasis)));
    t->set_outline_size(static_cast<int>(std::lround(14.0f * emphasis)));
    t->set_pixel_size(PIXEL_SIZE);
    t->modulate = color;
    t->outline_modulate = OUTLINE;
    t->billboard = eng::BillboardMode::ENABLED;
    t->no_depth_test = true;
    t->cast_shadow = eng::ShadowCasting::OFF;
    t->get_size();  // its mesh made now, not by the frame that first draws it
    return t;
}

// The caller owns this one; it has no tween, so it neither moves nor frees itself.
std::unique_ptr<FloatText3D> FloatText3D::pattern() { return _make("0", eng::Color(1, 1, 1), 1.0f); }

}  // namespace game
