/*
 * Builds the gun's model, picks a point to shoot at, deals the damage and plays the shot.
 * host_fire strikes the creatures at once and then calls shot_fx, which starts the reload and
 * sends off a ball that is for show: the blast at the end of its flight makes sound, water, smoke
 * and light but does no harm. Aiming, effect stepping and the reload countdown run in DeckWeapon's
 * frame step, which calls back into _rest, _tick and pick_target.
 */
#include "game/voyage/cannon.h"

#include <cmath>

#include "engine/render/mesh_instance3d.h"
#include "engine/render/omni_light3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/scene/scene_tree.h"
#include "game/core/capabilities.h"
#include "game/core/run_links.h"
#include "game/core/services.h"
#include "game/creatures/enemy.h"
#include "game/sound/sfx.h"
#include "game/visual/mesh_merge.h"
#include "game/voyage/sea_fx.h"
#include "game/voyage/voyage.h"
#include "game/world/flood.h"

namespace game {

using eng::Color;
using eng::PrimitiveMesh;
using eng::Transform3D;
using eng::Vec3;

namespace {
const DeckWeapon::Mats& mats() {
    static const DeckWeapon::Mats m = DeckWeapon::make_mats(Color(0.36f, 0.22f, 0.12f), Color(0.13f, 0.13f, 0.15f), 0.4f, 0.7f);
    return m;
}
}  // namespace

// Starts at the yaw that _rest gives, so an idle gun does not swing round in its first frames.
Cannon::Cannon() : DeckWeapon("Cannon") { _yaw = eng::PI; }

void Cannon::setup(eng::Node3D* s) {
    ship = eng::Handle<eng::Node3D>(s);
    set_name("Cannon");
    const Mats& m = mats();
    _yoke = add<eng::Node3D>("Yoke");
    // Each part that moves on its own is one mesh (a surface per material): a few draw calls.
    auto* cart = _yoke->add<eng::Node3D>("Cart");
    _part(cart, PrimitiveMesh::box(Vec3(0.62f, 0.26f, 1.0f)), m.wood, _at(Vec3(0.0f, 0.24f, 0.0f)));
    for (int sx = -1; sx <= 1; sx += 2)
        for (int sz = -1; sz <= 1; sz += 2) {
            const float x = 0.34f * static_cast<float>(sx), z = 0.34f * static_cast<float>(sz);
            _part(cart, PrimitiveMesh::cylinder(0.17f, 0.17f, 0.08f, 12), m.wood, _across(Vec3(x, 0.17f, z)));
            // The hub is longer than the wheel and shifted outward: it ends at 0.36 + 0.05 = 0.41,
            // the wheel at 0.34 + 0.04 = 0.38, so 0.03 stands out.
            _part(cart, PrimitiveMesh::cylinder(0.05f, 0.05f, 0.1f, 12), m.iron,
                  _across(Vec3(x + 0.02f * static_cast<float>(sx), 0.17f, z)));
        }
    _barrel = _yoke->add<eng::Node3D>("Barrel");
    _barrel->set_position(Vec3(0.0f, 0.5f, 0.0f));
    auto* tube = _barrel->add<eng::Node3D>("Tube");
    _part(tube, PrimitiveMesh::cylinder(0.13f, 0.19f, 1.3f, 12), m.iron, _along(Vec3(0.0f, 0.0f, 0.3f)));
    _part(tube, PrimitiveMesh::sphere(0.2f, 0.4f, 12, 6), m.iron, _at(Vec3(0.0f, 0.0f, -0.35f)));
    for (const float z : {-0.1f, 0.45f, 0.9f}) {
        // The bands narrow with the tapering tube: 0.205 at z = -0.1, 0.155 at z = 0.9.
        const float r = 0.2f - 0.05f * z;
        _part(tube, PrimitiveMesh::cylinder(r, r, 0.06f, 12), m.iron, _along(Vec3(0.0f, 0.0f, z)));
    }
    _part(tube, PrimitiveMesh::cylinder(0.16f, 0.16f, 0.06f, 12), m.iron, _along(Vec3(0.0f, 0.0f, 0.96f)));
    auto* balls = add<eng::Node3D>("Balls");
    for (const Vec3& p : {Vec3(0.55f, 0.1f, -0.15f), Vec3(0.55f, 0.1f, 0.05f), Vec3(0.55f, 0.27f, -0.05f)})
        _part(balls, PrimitiveMesh::sphere(0.1f, 0.2f, 12, 6), m.iron, _at(p));
    for (eng::Node3D* n : {cart, tube, balls}) MeshMerge::merge(n);
    _yoke->set_rotation(Vec3(0.0f, _yaw, 0.0f));
}

// A negative pitch lifts the barrel, so it can rise 0.5 rad and dip 0.4. The pivot must match the
// barrel's resting position in setup, or the aim is taken from the wrong height.
DeckWeapon::Rest Cannon::_rest() const { return {eng::PI, -0.5f, 0.4f, 3.0f, Vec3(0.0f, 0.5f, 0.0f)}; }

void Cannon::_tick(double delta) {
    // A full kick of 1 dies away in 1 / 2.5 = 0.4 s, well inside the reload; the barrel starts
    // 0.25 back and slides home.
    _recoil = std::max(_recoil - 2.5 * delta, 0.0);
    if (_barrel) _barrel->set_position(Vec3(0.0f, 0.5f, static_cast<float>(-0.25 * _recoil)));
}

Vec3 Cannon::muzzle() const {
    if (!_barrel) return get_global_position();
    const Transform3D xf = _barrel->get_global_transform();
    return xf.origin + eng::safe_normalize(xf.basis.z(), Vec3(0.0f, 0.0f, 1.0f)) * MUZZLE;
}

// During a capsize attempt the middle of the reachable, targetable grabs comes first; then the
// monster, then the best knot of tentacles. A null target means the shot relies on its blast
// alone.
std::optional<DeckWeapon::Aim> Cannon::pick_target() const {
    const Voyage* v = voyage();
    if (!v) return std::nullopt;
    const Vec3 me = get_global_position();
    const std::vector<Enemy*> cands = tentacles_near(me, REACH);
    if (v->capsize_on) {
        Vec3 sum(0.0f);
        int n = 0;
        for (Enemy* e : cands)
            if (e->in_capsize_attempt()) {
                sum += e->aim_point();
                ++n;
            }
        if (n > 0) return Aim{nullptr, sum / static_cast<float>(n)};
        // Comes after the grabs that can be struck and before the other targets; lower down, the
        // monster would draw the shot while the grabs are still rising.
        if (waiting_for_grabs()) return std::nullopt;
    }
    if (Enemy* k = monster()) return Aim{k, k->get_global_position() + Vec3(0.0f, 2.2f, 0.0f)};
    // The thickest knot of tentacles, measured at their roots on the water.
    Enemy* best = _best(cands, [&cands](Enemy* e) {
        int n = 0;
        for (Enemy* o : cands)
            if (level_dist(o->get_global_position(), e->get_global_position()) <= SPLASH_R) ++n;
        // Each tentacle counts itself, so a lone one scores 10. Holding alone makes 15 and still
        // loses to an idle pair at 20, but holding and seizing together make 23 and win.
        return 10.0 * n + (e->is_holding() ? 5.0 : 0.0) + (e->is_seizing() ? 8.0 : 0.0);
    });
    if (best) return Aim{nullptr, best->aim_point()};
    return std::nullopt;
}

bool Cannon::waiting_for_grabs() const {
    const Voyage* v = voyage();
    const eng::SceneTree* tree = get_tree();
    if (!v || !v->capsize_on || !tree) return false;
    bool rising = false;
    for (eng::Node* n : tree->get_nodes_in_group("tentacles"))
        if (auto* e = dynamic_cast<Enemy*>(n); e && e->is_alive() && e->in_capsize_attempt()) {
            // One grab that can be struck ends the wait, whatever the others do. With no live grab
            // at all the answer is false too, so the gun is not held back for nothing.
            if (e->is_targetable()) return false;
            rising = true;
        }
    return rising;
}

// A refusal returns before shot_fx, so it costs no reload. The creature aimed at takes the direct
// hit first, then the blast is dealt around the point.
std::optional<Vec3> Cannon::host_fire(int shooter) {
    if (!is_ready()) return std::nullopt;
    const std::optional<Aim> aim = pick_target();
    if (!aim) return std::nullopt;
    const Vec3 from = get_global_position();
    if (aim->target) {
        _credit(aim->target, shooter);
        aim->target->cannon_hit(DMG_KRAKEN, from);
    }
    // The huge reach lifts the distance limit, since the blast is measured from the point hit and
    // not from the gun. The list is a copy, so blows that change the group do not disturb the
    // loop.
    for (Enemy* e : tentacles_near(from, 1.0e6f))
        if (level_dist(e->get_global_position(), aim->point) <= SPLASH_R) {
            _credit(e, shooter);
            e->hit_raw(DMG_TENTACLE, from, e->aim_point(), 0.0, true);
        }
    shot_fx(aim->point);
    return aim->point;
}

void Cannon::shot_fx(const Vec3& to) {
    reload_left = RELOAD;
    _recoil = 1.0;
    // Taken before the next _tick moves the barrel back, so smoke and ball start at the unkicked
    // muzzle.
    const Vec3 from = muzzle();
    if (Sfx* sfx = Sfx::get()) sfx->play_at("cannon", from, 8.0f, 0.04f);
    smoke(from, 10, 1.0f);
    eng::Node* parent = _fx_parent();
    if (!parent) {
        // With nowhere to put a ball, the blast follows at once and its sound is still heard.
        _blast(to);
        return;
    }
    const double dist = glm::length(to - from);
    // At 20 away the ball flies 0.5 s with an arc of 2.4; at 30 both limits apply, 0.6 s and 3.
    // The lower limit of 0.15 s keeps age / dur from dividing by zero.
    const double dur = flight_time(dist), arc = arc_height(dist);
    auto* ball = parent->add<eng::MeshInstance3D>("CannonBall");
    ball->mesh = PrimitiveMesh::mesh(PrimitiveMesh::sphere(0.14f, 0.28f, 10, 5), mats().iron);
    ball->set_as_top_level(true);
    ball->set_global_position(from);
    eng::Handle<Cannon> self(this);
    _add_fx(ball, [self, from, to, dur, arc](eng::Node3D& node, double age) {
        const double k = std::min(age / dur, 1.0);
        const Vec3 p =
            from + (to - from) * static_cast<float>(k) + Vec3(0.0f, static_cast<float>(std::sin(eng::PI * k) * arc), 0.0f);
        node.set_global_position(p);
        if (k < 1.0) return true;
        // Runs once: the false that follows ends the effect and frees the ball.
        if (Cannon* c = self.get()) c->_blast(to);
        return false;
    });
}

void Cannon::_blast(const Vec3& at) {
    if (Sfx* sfx = Sfx::get()) sfx->play_at("boom", at, 8.0f);
    const Voyage* v = voyage();
    if (SeaFx* fx = v ? v->fx.get() : nullptr) {
        // Splash and ring sit on the water below the point, which may itself be well above it, as
        // when the monster is aimed at.
        const Vec3 w(at.x, static_cast<float>(Flood::cur), at.z);
        fx->splash(w, 34, true);
        fx->ring(w, SPLASH_R, 0.9f);
    }
    smoke(at, 8, 1.6f);
    if (eng::Node* parent = _fx_parent()) {
        auto* light = parent->add<eng::OmniLight3D>("Flash");
        light->light_color = Color(1.0f, 0.7f, 0.35f);
        light->light_energy = 6.0f;
        light->omni_range = 9.0f;
        light->set_as_top_level(true);
        light->set_global_position(at + Vec3(0.0f, 1.0f, 0.0f));
        _add_fx(light, [](eng::Node3D& node, double age) {
            static_cast<eng::OmniLight3D&>(node).light_energy = static_cast<float>(6.0 * std::max(1.0 - age / 0.35, 0.0));
            return age < 0.35;
        });
    }
    if (eng::Node3D* p = run_player())
        if (glm::length(p->get_global_position() - at) < 12.0f)
            if (PlayerLink* vs = run_player_link()) vs->shake(0.5);
}

}  // namespace game
