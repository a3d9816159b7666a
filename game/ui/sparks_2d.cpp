/*
 * Simulates a capped set of drifting dots and draws them with an opacity that follows their age.
 * Each frame _process passes the frame time to advance and asks for a redraw. Advance ages, moves
 * and removes sparks before it adds new ones, so a freed place can be filled in the same step.
 * Presimulate runs that same step without drawing, so the amount and emission area must be set
 * before it to count.
 */
#include "game/ui/sparks_2d.h"

#include <algorithm>
#include <cmath>

#include "game/visual/ui_theme.h"

namespace game {

namespace {
constexpr float DOT_PX = 32.0f;
constexpr float PULL = 4.0f;  // px/s² upward
}  // namespace

Sparks2D::Sparks2D() : _rng(eng::Rng::global().randi()) {
    set_mouse_filter(eng::MouseFilter::IGNORE);
}

// Zero or a negative count becomes 1, so the emission rate stays positive.
void Sparks2D::set_amount(int n) { _amount = std::max(1, n); }

float Sparks2D::ramp(float f) {
    if (f <= 0.0f || f >= 1.0f) return 0.0f;
    if (f < 0.3f) return f / 0.3f;
    if (f < 0.7f) return 1.0f - 0.2f * (f - 0.3f) / 0.4f;
    return 0.8f * (1.0f - (f - 0.7f) / 0.3f);
}

void Sparks2D::_emit() {
    Spark s;
    s.pos = _centre + eng::Vec2(_rng.randf_range(-1.0f, 1.0f) * _half.x, _rng.randf_range(-1.0f, 1.0f) * _half.y);
    // Screen y points down, so this angle is about 73 degrees above the horizontal, leaning right.
    const float base = std::atan2(-1.0f, 0.3f);
    const float a = base + eng::deg_to_rad(_rng.randf_range(-40.0f, 40.0f));
    const float speed = _rng.randf_range(4.0f, 14.0f);
    s.vel = eng::Vec2(std::cos(a), std::sin(a)) * speed;
    s.scale = _rng.randf_range(0.08f, 0.28f);
    _sparks.push_back(s);
}

void Sparks2D::advance(double delta) {
    const float dt = static_cast<float>(delta);
    for (Spark& s : _sparks) {
        s.age += dt;
        s.vel.y -= PULL * dt;
        s.pos += s.vel * dt;
    }
    _sparks.erase(std::remove_if(_sparks.begin(), _sparks.end(),
                                 [](const Spark& s) { return s.age >= static_cast<float>(LIFETIME); }),
                  _sparks.end());
    // With 60 sparks and a 7 second life this earns about 8.6 births a second; the fraction
    // carries over between frames.
    _emit_acc += delta * _amount / LIFETIME;
    while (_emit_acc >= 1.0) {
        // The credit is spent even when the set is full, so no burst builds up.
        _emit_acc -= 1.0;
        if (static_cast<int>(_sparks.size()) < _amount) _emit();
    }
}

void Sparks2D::presimulate(double seconds) {
    for (double t = 0.0; t < seconds; t += 1.0 / 20.0) advance(1.0 / 20.0);
}

void Sparks2D::_process(double delta) {
    advance(delta);
    queue_redraw();
}

void Sparks2D::_draw() {
    const eng::TextureRef& dot = UITheme::soft_dot(32);
    for (const Spark& s : _sparks) {
        const float a = ramp(s.age / static_cast<float>(LIFETIME));
        if (a <= 0.0f) continue;
        const float d = DOT_PX * s.scale;
        draw_texture_rect(dot, eng::Rect2(s.pos - eng::Vec2(d * 0.5f), eng::Vec2(d)),
                          eng::Color(1.0f, 0.72f, 0.38f, a));
    }
}

}  // namespace game
