/*
 * Runs two fading effects on separate clocks, clouds on the water and blots on the screen. spray()
 * places a cloud and may pass on to splat(), which raises _level and rolls a fresh set of blots.
 * _process() then ages each cloud by its own age and lowers _level, asking _screen for a redraw
 * whenever the level moves. _draw_blots() works out opacity, size and running from _level alone,
 * so the blots need no timers of their own.
 */
#include "game/voyage/ink_fx.h"

#include <algorithm>
#include <cmath>

#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/control.h"
#include "game/core/canvas_layers.h"
#include "game/core/capabilities.h"
#include "game/core/game_state.h"
#include "game/core/services.h"
#include "game/sound/sfx.h"
#include "game/voyage/sea_fx.h"
#include "game/voyage/voyage.h"
#include "game/world/flood.h"

namespace game {

using eng::Color;
using eng::Vec2;
using eng::Vec3;

InkFx::InkFx() : eng::Node3D("InkFx") {
    _rng.seed(eng::Rng::global().randi());
    _layer = add<eng::CanvasLayer>(canvas_layer::INK);
    _layer->set_name("Ink");
    _screen = _layer->add<eng::Control>();
    _screen->set_anchors_and_offsets_preset(eng::PRESET_FULL_RECT);
    // The control covers the whole screen, so it must let the mouse through to whatever lies
    // beneath.
    _screen->set_mouse_filter(eng::MouseFilter::IGNORE);
    _screen->draw.connect(_screen, [this] { _draw_blots(); });
}

InkFx::~InkFx() = default;

void InkFx::_enter_tree() { inst.reset(this); }

void InkFx::_exit_tree() {
    // Clears the handle only if it still points here, so a newer instance that has taken over is
    // not dropped by an older one leaving.
    if (inst.get() == this) inst.reset();
}

// Starts at 0.3 and levels off towards 1.2, fast at first: about 0.8 after one second.
float InkFx::cloud_scale(double a) { return static_cast<float>(0.3 + 0.9 * (1.0 - std::exp(-0.8 * a))); }

// Fades in over half a second, holds 0.82 until 7 s and reaches zero at 11 s. That end matches
// CLOUD_LIFE, so a cloud is already invisible when it is removed; change the two together.
float InkFx::cloud_alpha(double a) {
    const float t = static_cast<float>(a);
    return 0.82f * eng::smoothstep(0.0f, 0.5f, t) * (1.0f - eng::smoothstep(7.0f, 11.0f, t));
}

void InkFx::spray(const Vec3& at) {
    if (!eng::is_finite(at)) return;
    // The height of `at` is dropped: ink lies just above the current flood level, wherever the
    // spray came from.
    const Vec3 w(at.x, static_cast<float>(Flood::cur) + 0.05f, at.z);
    _cloud(w);
    if (Sfx* sfx = Sfx::get()) sfx->play_at("ink", w, 6.0f);
    const GameState* gs = GameState::get();
    const auto* p = run_player();
    if (p && !gs->dead && eng::flat_distance(p->get_global_position(), w) < SCREEN_R) splat(1.0);
}

std::unique_ptr<InkFx> InkFx::pattern() {
    auto f = std::make_unique<InkFx>();
    f->_cloud(Vec3(0.0f));
    return f;
}

void InkFx::_cloud(const Vec3& w) {
    // One material is shared by the six discs, so _process() fades the whole cloud by setting a
    // single alpha. It starts at zero, as cloud_alpha(0) does.
    auto mat = eng::StandardMaterial::create(Color(0.03f, 0.01f, 0.05f, 0.0f));
    mat->unshaded = true;
    mat->transparency = eng::Transparency::ALPHA;
    mat->receive_shadows = false;
    mat->cast_shadows = false;
    auto* root = add<eng::Node3D>("InkCloud");
    root->set_as_top_level(true);
    root->set_global_position(w);
    for (int i = 0; i < 6; ++i) {
        const float r = _rng.randf_range(1.6f, 3.2f);
        auto* disc = root->add<eng::MeshInstance3D>();
        disc->mesh = eng::PrimitiveMesh::mesh(eng::PrimitiveMesh::cylinder(r, r, 0.04f, 20), mat);
        disc->cast_shadow = eng::ShadowCasting::OFF;
        // Each disc sits 0.01 above the last, so overlapping faces never share a plane and
        // flicker.
        disc->set_position(Vec3(_rng.randf_range(-2.5f, 2.5f), 0.01f * static_cast<float>(i), _rng.randf_range(-2.5f, 2.5f)));
    }
    root->set_scale(Vec3(0.3f, 1.0f, 0.3f));
    _clouds.push_back({eng::Handle<eng::Node3D>(root), mat, 0.0});
    // pattern() builds its cloud outside the tree, so the bubbles are skipped there.
    if (const Voyage* v = Voyage::inst.get(); v && is_inside_tree())
        if (SeaFx* fx = v->fx.get()) fx->bubbles(v->flat_xf().xform_inv(w), 2.0f);
}

void InkFx::splat(double amount) {
    if (!std::isfinite(amount)) return;
    // Repeated hits add up but stop at 1, so the ink never lasts longer than SCREEN_TIME after the
    // latest one. The old blots are replaced, not added to.
    _level = std::clamp(_level + amount, 0.0, 1.0);
    _blots.clear();
    const int n = 7 + static_cast<int>(_rng.randi() % 4u);
    for (int i = 0; i < n; ++i) {
        Blot b;
        const float a = _rng.randf_range(0.0f, 2.0f * eng::PI), r = _rng.randf_range(0.32f, 0.6f);
        // The distance r starts at 0.32, which keeps the centres at least 0.288 of the width or
        // 0.256 of the height from the middle along the axes. At r = 0.6 and angle 0 the centre
        // lies at 1.04, just past the edge.
        b.centre = Vec2(0.5f + 0.9f * r * std::cos(a), 0.5f + 0.8f * r * std::sin(a));
        b.size = _rng.randf_range(0.09f, 0.17f);
        for (Drop& d : b.drops) {
            d.offset = Vec2(_rng.randf_range(-1.0f, 1.0f), _rng.randf_range(-1.0f, 1.0f)) * 0.9f;
            d.radius = _rng.randf_range(0.25f, 0.55f);
            d.run = _rng.randf_range(0.4f, 1.4f);
        }
        b.drip = _rng.randf_range(0.6f, 1.2f);
        _blots.push_back(b);
    }
    if (auto* vs = run_player_link()) vs->shake(0.3);
    if (Sfx* sfx = Sfx::get()) sfx->play("ink", -2.0f, 0.1f);
    if (_screen) _screen->queue_redraw();
}

void InkFx::_process(double delta) {
    _clock += delta;
    const float sea = static_cast<float>(Flood::cur);
    // Runs backwards so that erasing a cloud does not shift one that is still to be visited.
    for (size_t i = _clouds.size(); i-- > 0;) {
        Cloud& c = _clouds[i];
        c.age += delta;
        eng::Node3D* root = c.root.get();
        if (!root || c.age > CLOUD_LIFE) {
            if (root) root->queue_free();
            _clouds.erase(_clouds.begin() + static_cast<long>(i));
            continue;
        }
        const float s = cloud_scale(c.age);
        root->set_scale(Vec3(s, 1.0f, s));
        Vec3 p = root->get_global_position();
        p.y = sea + 0.06f;
        root->set_global_position(p);
        c.mat->albedo_color.a = cloud_alpha(c.age);
    }
    if (_level > 0.0) {
        _level = std::max(_level - delta / SCREEN_TIME, 0.0);
        if (_screen) _screen->queue_redraw();
    } else if (!_blots.empty()) {
        // Runs once after the level has reached zero; with the list empty, later frames ask for no
        // redraw.
        _blots.clear();
        if (_screen) _screen->queue_redraw();
    }
}

void InkFx::_draw_blots() {
    const float i = static_cast<float>(_level);
    if (!_screen || i <= 0.0f) return;
    const Vec2 size = _screen->get_size();
    const float W = size.x, H = size.y, u = std::min(W, H);
    // Opacity stays full until the level falls below about 0.77, then drops in step with it. At
    // level 0.5, a is 0.65, drip is 0.25, blots have 87.5 % of their full radius and a run is 0.9
    // times d.run * R long.
    const float a = std::clamp(1.3f * i, 0.0f, 1.0f);
    const Color ink(0.02f, 0.0f, 0.04f, 0.93f * a), run(0.09f, 0.02f, 0.12f, 0.8f * a);
    const float drip = (1.0f - i) * 0.5f;
    for (const Blot& b : _blots) {
        const float R = b.size * u * (0.75f + 0.25f * i);
        const Vec2 c(b.centre.x * W, b.centre.y * H + drip * b.drip * u * 0.4f);
        _screen->draw_circle(c, R, ink);
        for (const Drop& d : b.drops) {
            const float r = d.radius * R;
            _screen->draw_circle(c + d.offset * (1.05f * R), r, ink);
            const float L = d.run * R * (0.4f + 2.0f * drip);
            const Vec2 top = c + d.offset * (0.6f * R);
            _screen->draw_rect(eng::Rect2(top.x - r * 0.25f, top.y, r * 0.5f, L), run);
            _screen->draw_circle(Vec2(top.x, top.y + L), 0.3f * r, run);
        }
    }
    const Color band(0.0f, 0.0f, 0.02f, 0.35f * a);
    _screen->draw_rect(eng::Rect2(0.0f, 0.0f, W, 0.08f * H), band);
    _screen->draw_rect(eng::Rect2(0.0f, 0.92f * H, W, 0.08f * H), band);
}

}  // namespace game
