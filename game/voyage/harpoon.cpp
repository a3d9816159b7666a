/*
 * Builds the harpoon, picks one creature, strikes it and plays a bolt that flies out on a rope,
 * stays and is reeled in. host_fire deals the damage at once and then calls shot_fx, which starts
 * the reload; the flight changes nothing in the fight. The bolt on the barrel and the flying one
 * are separate nodes: the first is hidden by the shot and shown again by _tick when the weapon is
 * loaded, the second is freed at the end of its effect.
 */
#include "game/voyage/harpoon.h"

#include <cmath>

#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "game/creatures/enemy.h"
#include "game/sound/sfx.h"
#include "game/visual/mesh_merge.h"
#include "game/visual/proc_tex.h"
#include "game/voyage/voyage.h"

namespace game {

using eng::Color;
using eng::PrimitiveMesh;
using eng::Transform3D;
using eng::Vec3;

namespace {

const DeckWeapon::Mats& mats() {
    static const DeckWeapon::Mats m = DeckWeapon::make_mats(Color(0.42f, 0.28f, 0.16f), Color(0.35f, 0.36f, 0.4f), 0.45f, 0.6f);
    return m;
}

const eng::StandardMaterialRef& rope_mat() {
    static const eng::StandardMaterialRef m = ProcTex::mat(Color(0.75f, 0.65f, 0.45f), "cloth", 0.9f);
    return m;
}

Transform3D turned(const eng::Basis& b, const Vec3& p) { return Transform3D(b, p); }

}  // namespace

Harpoon::Harpoon() : DeckWeapon("Harpoon") {}

// Makes both the mounted and the flying bolt, so they look alike. The tip points toward +z, which
// the turns in shot_fx rely on.
eng::Node3D* Harpoon::add_bolt(eng::Node* parent) {
    const Mats& m = mats();
    auto* bolt = parent->add<eng::Node3D>("Bolt");
    _part(bolt, PrimitiveMesh::cylinder(0.035f, 0.035f, 1.3f, 6), m.wood, _along(Vec3(0.0f)));
    // The head spans z 0.63 to 0.93 and the shaft ends at 0.65, so they overlap by 0.02 and show
    // no gap.
    _part(bolt, PrimitiveMesh::cone(0.1f, 0.3f, 6), m.iron, _along(Vec3(0.0f, 0.0f, 0.78f)));
    for (int s = -1; s <= 1; s += 2)
        _part(bolt, PrimitiveMesh::box(Vec3(0.03f, 0.22f, 0.03f)), m.iron,
              turned(eng::Basis::from_euler(Vec3(0.0f, 0.0f, 0.6f * static_cast<float>(s))),
                     Vec3(0.08f * static_cast<float>(s), 0.0f, 0.6f)));
    MeshMerge::merge(bolt);
    return bolt;
}

void Harpoon::setup(eng::Node3D* s) {
    ship = eng::Handle<eng::Node3D>(s);
    set_name("Harpoon");
    const Mats& m = mats();
    // Each part that moves on its own is one mesh (a surface per material): a few draw calls.
    auto* post = add<eng::Node3D>("Post");
    _part(post, PrimitiveMesh::cylinder(0.16f, 0.2f, 0.7f, 10), m.wood, _at(Vec3(0.0f, 0.35f, 0.0f)));
    _part(post, PrimitiveMesh::torus(0.15f, 0.32f, 16, 8), rope_mat(), _at(Vec3(0.45f, 0.08f, -0.2f)));
    _yoke = add<eng::Node3D>("Yoke");
    _yoke->set_position(Vec3(0.0f, 0.75f, 0.0f));
    _part(_yoke, PrimitiveMesh::box(Vec3(0.5f, 0.18f, 0.2f)), m.iron, _at(Vec3(0.0f)));
    _barrel = _yoke->add<eng::Node3D>("Barrel");
    _barrel->set_position(Vec3(0.0f, 0.18f, 0.0f));
    auto* stock = _barrel->add<eng::Node3D>("Stock");
    _part(stock, PrimitiveMesh::cylinder(0.09f, 0.11f, 1.4f, 10), m.wood, _along(Vec3(0.0f, 0.0f, 0.25f)));
    for (const float z : {-0.3f, 0.3f, 0.85f})
        _part(stock, PrimitiveMesh::cylinder(0.125f, 0.125f, 0.06f, 10), m.iron, _along(Vec3(0.0f, 0.0f, z)));
    for (int sx = -1; sx <= 1; sx += 2)
        _part(stock, PrimitiveMesh::box(Vec3(0.7f, 0.06f, 0.08f)), m.wood,
              turned(eng::Basis::from_euler(Vec3(0.0f, 0.35f * static_cast<float>(sx), 0.0f)),
                     Vec3(0.38f * static_cast<float>(sx), 0.0f, 0.8f)));
    // A child of the barrel and not of the stock, which is merged into one mesh; this way it aims
    // with the barrel yet can be hidden alone.
    _bolt = add_bolt(_barrel);
    _bolt->set_position(Vec3(0.0f, 0.12f, 0.6f));
    for (eng::Node3D* n : {post, stock}) MeshMerge::merge(n);
    // Exactly 1 long, because _stretch_rope uses the wanted length as the scale. Top level, so its
    // ends are set in world space whatever the weapon's own transform.
    _rope = _part(this, PrimitiveMesh::cylinder(0.025f, 0.025f, 1.0f, 5), rope_mat(), _at(Vec3(0.0f)));
    _rope->set_as_top_level(true);
    _rope->cast_shadow = eng::ShadowCasting::OFF;
    _rope->hide();
}

bool Harpoon::bolt_shown() const { return _bolt && _bolt->is_visible(); }

bool Harpoon::rope_shown() const { return _rope && _rope->is_visible(); }

// The pivot repeats the yoke's position from setup; move one and the other must follow.
DeckWeapon::Rest Harpoon::_rest() const { return {0.0f, -0.6f, 0.5f, 4.0f, Vec3(0.0f, 0.75f, 0.0f)}; }

void Harpoon::_tick(double) {
    const bool loaded = is_loaded();
    // Acts on the change to loaded and not on the state, so the sound plays once per reload.
    if (loaded && !_was_loaded) {
        if (_bolt) _bolt->show();
        if (Sfx* sfx = Sfx::get()) sfx->play_at("bolt_load", get_global_position(), 0.0f);
    }
    _was_loaded = loaded;
}

std::optional<DeckWeapon::Aim> Harpoon::pick_target() const {
    if (Enemy* k = monster()) return Aim{k, k->eye_point()};
    const Vec3 me = get_global_position();
    Enemy* best = _best(tentacles_near(me, REACH), [&me](Enemy* e) {
        double score = -glm::length(e->get_global_position() - me);
        // A hold is worth 30 of distance: a holder 25 away scores 5 and beats an idle tentacle 3
        // away at -3. The capsize and strong-hold bonuses count only on top of a hold.
        if (e->is_holding()) score += 30.0 + (e->in_capsize_attempt() ? 20.0 : 0.0) + (e->holds_strong() ? 10.0 : 0.0);
        return score;
    });
    if (best) return Aim{best, best->aim_point()};
    return std::nullopt;
}

std::optional<Vec3> Harpoon::host_fire(int shooter) {
    if (!is_loaded()) return std::nullopt;
    const std::optional<Aim> aim = pick_target();
    // The harpoon needs a creature to strike; a point alone is not enough, as it has no blast.
    if (!aim || !aim->target) return std::nullopt;
    const Vec3 from = get_global_position();
    _credit(aim->target, shooter);
    if (aim->target->net_kind == "kraken")
        aim->target->harpoon_hit(DMG_KRAKEN, from);
    else
        aim->target->hit_raw(DMG_TENTACLE, from, aim->point);
    shot_fx(aim->point);
    return aim->point;
}

void Harpoon::_stretch_rope(const Vec3& a, const Vec3& b) {
    if (!_rope) return;
    const Vec3 d = b - a;
    const float len = glm::length(d);
    // Too short a rope has no usable direction, and dividing by its length could be a division by
    // zero.
    if (len < 0.05f) {
        _rope->hide();
        return;
    }
    const Vec3 y = d / len;
    // The helper axis must not run along the rope, or the cross product vanishes; a nearly
    // vertical rope therefore uses x in place of up.
    const Vec3 x = eng::safe_normalize(glm::cross(y, std::fabs(y.y) < 0.9f ? Vec3(0.0f, 1.0f, 0.0f) : Vec3(1.0f, 0.0f, 0.0f)));
    const Vec3 z = glm::cross(x, y);
    // The y column carries the length and the origin is the midpoint. From (0, 0, 0) to (0, 0, 4)
    // the cylinder is scaled by 4 along z and centred at (0, 0, 2).
    _rope->set_global_transform(Transform3D(eng::Basis(x, y * len, z), (a + b) * 0.5f));
    _rope->show();
}

void Harpoon::shot_fx(const Vec3& to) {
    reload_left = RELOAD;
    _was_loaded = false;
    if (Sfx* sfx = Sfx::get()) sfx->play_at("harpoon", get_global_position(), 4.0f);
    if (_bolt) _bolt->hide();
    eng::Node* parent = _fx_parent();
    // Reload, sound and the hidden bolt are already dealt with, so only the flight is skipped.
    if (!parent || !_barrel) return;
    const auto out = [this] {
        const Transform3D xf = _barrel->get_global_transform();
        return xf.origin + eng::safe_normalize(xf.basis.z(), Vec3(0.0f, 0.0f, 1.0f)) * BOLT_OUT;
    };
    const Vec3 from = out();
    eng::Node3D* bolt = add_bolt(parent);
    bolt->set_as_top_level(true);
    bolt->set_global_transform(Transform3D(eng::Basis::looking_at(from - to), from));
    // Equal ends make a zero length, which hides the rope until the first step draws it.
    _stretch_rope(from, from);
    eng::Handle<Harpoon> self(this);
    // Shared so the flag outlives each call of the step, whose captures are constant; it keeps the
    // hit sound to one.
    auto thunk = std::make_shared<bool>(false);
    _add_fx(bolt, [self, out, to, thunk](eng::Node3D& node, double age) {
        Harpoon* h = self.get();
        // Must come before out(), which reads the weapon through its raw pointer.
        if (!h) return false;
        // Measured anew each frame so the rope stays on the barrel as ship and aim move, while the
        // far point stays fixed in the world.
        const Vec3 start = out();
        double k;
        if (age < FLY) {
            k = age / FLY;
        } else if (age < FLY + STAY) {
            k = 1.0;
            if (!*thunk) {
                *thunk = true;
                if (Sfx* sfx = Sfx::get()) sfx->play_at("bolt_thunk", to, 4.0f);
            }
        } else {
            // Runs back from 1 to 0; halfway through the reeling the bolt is halfway home.
            k = 1.0 - std::min((age - FLY - STAY) / REEL, 1.0);
        }
        const Vec3 p = start + (to - start) * static_cast<float>(k);
        // Keeps facing the target during the reeling, so the bolt comes back tail first.
        node.set_global_transform(Transform3D(eng::Basis::looking_at(start - to), p));
        h->_stretch_rope(start, p);
        if (age < FLY + STAY + REEL) return true;
        if (h->_rope) h->_rope->hide();
        return false;
    });
}

}  // namespace game
