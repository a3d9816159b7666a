/*
 * Turns the yard's finished models into a ship that floats, takes damage and carries the harpoon
 * and the cannon. setup moves the models under the hull node, then builds the colliders, the
 * effects and the two mounts, and publishes the ship last. Only the hull node rolls, pitches and
 * bobs; colliders, rails, holes and mounts hang on the ship itself and keep still in its frame.
 * Changes of hit points pass through set_hp, which brings smoke and holes into line, and
 * take_damage adds the flash, sound and text of a hit. _process drives the rocking, the wake and
 * the fading flash.
 */
#include "game/voyage/ship_afloat.h"

#include <algorithm>
#include <cmath>

#include "engine/core/rng.h"
#include "engine/physics/shape3d.h"
#include "engine/physics/static_body3d.h"
#include "engine/render/cpu_particles3d.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/scene/subtree.h"
#include "game/build/structure.h"
#include "game/creatures/enemy.h"
#include "game/core/net_link.h"
#include "game/sound/sfx.h"
#include "game/visual/float_text_3d.h"
#include "game/voyage/cannon.h"
#include "game/voyage/harpoon.h"
#include "game/voyage/shipyard.h"
#include "game/world/flood.h"
#include "game/core/collision_layers.h"

namespace game {

using eng::Color;
using eng::Vec3;

namespace {

Vec3 v3(double x, double y, double z) { return Vec3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)); }

// A wall from (x0, z0) to (x1, z1) in plan, `h` high on the deck height `y`, `thick` across.
eng::Transform3D wall_xf(double x0, double z0, double x1, double z1, double y, double h) {
    // The yaw turns the box's own z axis along the run: from (0, 0) to (1, 1) it is 45 degrees.
    // The centre lies midway, half of h above y, so the wall stands on the deck.
    const double dx = x1 - x0, dz = z1 - z0;
    const float yaw = static_cast<float>(std::atan2(dx, dz));
    return eng::Transform3D(eng::Basis::from_euler(Vec3(0.0f, yaw, 0.0f)), v3((x0 + x1) / 2.0, y + h / 2.0, (z0 + z1) / 2.0));
}

}  // namespace

ShipAfloat::ShipAfloat() : eng::Node3D("ShipAfloat") {}

ShipAfloat::~ShipAfloat() = default;

void ShipAfloat::_exit_tree() {
    // Cleared only if it still points here, so a ship that leaves late does not unregister its
    // successor.
    if (inst.get() == this) inst = {};
}

// 600 alone and half as much again for each further player: three players give 1200. The floor at
// 0 keeps 600 if the count is 0.
double ShipAfloat::ship_max_hp() {
    const NetLink* n = NetLink::get();
    if (!n || !n->active) return 600.0;
    return 600.0 * (1.0 + 0.5 * std::max(n->player_count() - 1, 0));
}

// Height of the hull node above the water. The models' keel lies at keel_y, so this offset puts it
// exactly DRAFT below the surface; 0.5 stands in when the yard is gone.
double ShipAfloat::_rest_y() const {
    const Shipyard* y = sy.get();
    return -(DRAFT + (y ? y->keel_y : 0.5));
}

void ShipAfloat::setup(Shipyard* yard, const Vec3& pos, float yaw) {
    // Set before anything else, because _rest_y, and through it the hull, the deck heights and the
    // colliders, reads the yard from this handle.
    sy = eng::Handle<Shipyard>(yard);
    // The maximum is fixed here; a later change in the number of players does not alter it.
    max_hp = hp = ship_max_hp();
    set_name("ShipAfloat");
    set_position(Vec3(pos.x, static_cast<float>(Flood::cur), pos.z));
    set_rotation(Vec3(0.0f, yaw, 0.0f));
    hull = add<eng::Node3D>("Hull");
    hull->set_position(v3(0.0, _rest_y(), 0.0));
    if (yard) {
        // The models change owner here: each is moved out of the yard's list and into the hull.
        for (std::unique_ptr<eng::Node3D>& m : yard->take_models()) {
            m->set_visible(true);
            m->set_scale(Vec3(1.0f));
            hull->add_child(std::move(m));
        }
        // The ship flashes its own copies: a hit on the yard left behind does not flash it.
        eng::walk_subtree_of<eng::MeshInstance3D>(hull, [this](eng::MeshInstance3D* mi) {
            if (!mi->mesh) return;
            for (int i = 0; i < mi->mesh->get_surface_count(); ++i) {
                auto m = std::dynamic_pointer_cast<eng::StandardMaterial>(mi->get_active_material(i));
                // Only surfaces with emission can flash, since the flash is a change of emission
                // energy. The copies start at 0 and stay dark until the first hit.
                if (!m || !m->emission_enabled) continue;
                auto copy = m->duplicate();
                copy->emission_energy = 0.0f;
                mi->set_surface_override_material(i, copy);
                _flash_mats.push_back(copy);
            }
        });
        if (eng::Node3D* pile = yard->pile()) pile->hide();
    }
    _build_body();
    _build_fx();
    harpoon = add<Harpoon>();
    harpoon->setup(this);
    harpoon->set_position(mount_point(0.0, 0.74));
    cannon = add<Cannon>();
    cannon->setup(this);
    cannon->set_position(mount_point(0.5, -0.2));
    // Published last, so whoever finds the ship through inst finds its body and both mounts in
    // place.
    inst = eng::Handle<ShipAfloat>(this);
}

// ---- the deck ----

double ShipAfloat::deck_local_y(double t) const {
    // Deck height in the ship's frame, 0.25 below the hull's top edge. It reads the hull node's
    // present position and so follows the bob; before the hull exists it uses the resting height.
    // The fallback curve rises with the square of t, by 0.45 at bow and stern.
    const Shipyard* y = sy.get();
    const double top = y ? y->hull_top(t) : 0.5 + Shipyard::D + 0.45 * t * t;
    return (hull ? hull->get_position().y : _rest_y()) + top - 0.25;
}

// x is clamped and scaled by 0.8, so x = 1 lands at four fifths of the half-width, clear of the
// rail. The extra 0.05 keeps the point just above the boards.
Vec3 ShipAfloat::deck_point(double x, double t) const {
    const Vec3 local =
        v3(std::clamp(x, -1.0, 1.0) * 0.8 * Shipyard::half_width(t), deck_local_y(t) + 0.05, t * Shipyard::L / 2.0);
    return get_global_transform().xform(local);
}

double ShipAfloat::deck_y() const { return get_global_position().y + deck_local_y(0.0); }

Vec3 ShipAfloat::mount_point(double x, double t) const { return v3(x, deck_local_y(t) - 0.02, t * Shipyard::L / 2.0); }

bool ShipAfloat::is_aboard(const Vec3& p) const {
    const Vec3 q = get_global_transform().xform_inv(p);
    double t = q.z / (Shipyard::L / 2.0);
    // A little overhang past bow and stern is accepted, then t is clamped so that half_width is
    // asked only within -1 ... 1.
    if (std::fabs(t) > 1.02) return false;
    t = std::clamp(t, -1.0, 1.0);
    // The space reaches 0.3 past the side, from 1 below the deck at this station to 4 above the
    // midship deck, so someone jumping still counts as aboard.
    return std::fabs(q.x) < Shipyard::half_width(t) + 0.3 && q.y > deck_local_y(t) - 1.0 && q.y < deck_local_y(0.0) + 4.0;
}

// ---- the body ----

void ShipAfloat::_build_body() {
    const double hl = Shipyard::L / 2.0, rest = _rest_y();
    const Shipyard* y = sy.get();
    // Unlike deck_local_y this takes the resting height, so the colliders do not depend on where
    // the bob happens to be.
    auto top = [&](double t) { return rest + (y ? y->hull_top(t) : 0.5 + Shipyard::D + 0.45 * t * t) - 0.25; };
    _body = add<eng::StaticBody3D>("Body");
    _body->set_collision_layer(collision_layer::SOLID);
    _body->set_collision_mask(0);
    // Lets code that meets the collider find the ship it belongs to; the rails carry the same
    // mark.
    _body->set_meta("ship", this);
    std::vector<Vec3> deck;
    // Twenty strips from -0.97 to 0.97, each 0.097 long in t, follow the curve of the deck and the
    // taper of the hull.
    for (int i = 0; i < 20; ++i) {
        const double t0 = -0.97 + 1.94 * i / 20, t1 = -0.97 + 1.94 * (i + 1) / 20;
        const double w0 = 0.98 * Shipyard::half_width(t0), w1 = 0.98 * Shipyard::half_width(t1);
        const Vec3 a = v3(-w0, top(t0), t0 * hl), b = v3(w0, top(t0), t0 * hl);
        const Vec3 c = v3(w1, top(t1), t1 * hl), d = v3(-w1, top(t1), t1 * hl);
        // Two triangles a strip, both wound so that their normals point up.
        for (const Vec3& q : {a, c, b, a, d, c}) deck.push_back(q);
    }
    _body->add_shape(eng::Shape3D::triangles(deck));
    // Gives the thin sheet some depth. The box is 0.4 high and centred 0.22 under the midship
    // deck, so its top lies 0.02 below the sheet and does not stick out there.
    _body->add_shape(eng::Shape3D::box(v3(1.3 * Shipyard::W, 0.4, 0.8 * Shipyard::L)),
                     eng::Transform3D(eng::Basis(), v3(0.0, top(0.0) - 0.22, 0.0)));
    const double sw = Shipyard::half_width(-0.97);
    _body->add_shape(eng::Shape3D::box(v3(2.0 * sw, RAIL_H, 0.16)), wall_xf(-sw, -0.97 * hl, sw, -0.97 * hl, top(-0.97), RAIL_H));
    _body->add_shape(eng::Shape3D::box(Vec3(1.3f, 0.6f, 1.0f)), eng::Transform3D(eng::Basis(), v3(0.0, top(-0.6) + 0.3, -2.4)));
    for (int side : {-1, 1})
        for (int i = 0; i < RAILS_PER_SIDE; ++i) {
            const double t0 = -0.97 + 1.97 * i / RAILS_PER_SIDE;
            // The last piece ends at exactly 1.0 instead of a rounded sum.
            const double t1 = i + 1 == RAILS_PER_SIDE ? 1.0 : -0.97 + 1.97 * (i + 1) / RAILS_PER_SIDE;
            const double x0 = side * Shipyard::half_width(t0), z0 = t0 * hl;
            const double x1 = side * Shipyard::half_width(std::min(t1, 0.995)), z1 = t1 * hl;
            const double len = std::hypot(x1 - x0, z1 - z0);
            if (len < 0.05) continue;
            const double mid = (t0 + t1) / 2.0;
            // Each piece is a body of its own, because open_rail makes a gap by switching the
            // layer of whole bodies.
            auto* wall = add<eng::StaticBody3D>("Rail");
            wall->set_collision_layer(collision_layer::SOLID);
            wall->set_collision_mask(0);
            wall->set_meta("ship", this);
            // The added 0.12 lets neighbours overlap by 0.06 at each end, which closes the joints
            // where the side bends.
            wall->add_shape(eng::Shape3D::box(v3(0.16, RAIL_H, len + 0.12)), wall_xf(x0, z0, x1, z1, top(mid), RAIL_H));
            _rails.push_back({side, mid, wall});
        }
}

// Sets the deck and the whole rail alike, so switching on also closes a gap made by open_rail.
void ShipAfloat::set_solid(bool on) {
    _solid = on;
    if (_body) _body->set_collision_layer(on ? collision_layer::SOLID : collision_layer::NONE);
    for (const Rail& r : _rails) r.wall->set_collision_layer(on ? collision_layer::SOLID : collision_layer::NONE);
}

// Opening clears the pieces on one side whose middle lies within 0.22 of t: for t = 0, middles
// from -0.22 to 0.22. Closing ignores side and t and restores the whole rail, though only to solid
// if the ship itself is solid.
void ShipAfloat::open_rail(int side, double t, bool open) {
    for (const Rail& r : _rails) {
        if (!open) {
            r.wall->set_collision_layer(_solid ? collision_layer::SOLID : collision_layer::NONE);
        } else if ((r.side > 0) == (side > 0) && std::fabs(r.mid_t - t) <= 0.22) {
            r.wall->set_collision_layer(collision_layer::NONE);
        }
    }
}

// ---- hit points ----

double ShipAfloat::hp_ratio() const { return max_hp > 0.0 ? std::clamp(hp / max_hp, 0.0, 1.0) : 0.0; }

// True only for the hit that brings the hull to 0; later hits on a sunk ship do nothing and return
// false. The negated test also turns away NaN, as well as zero and negative amounts.
bool ShipAfloat::take_damage(double amount, const Vec3& at) {
    if (!(amount > 0.0) || hp <= 0.0) return false;
    set_hp(hp - amount);
    hit_fx(amount, at);
    return hp <= 0.0;
}

// A value that is not finite leaves the points as they are. Repairs work here as well: rising to
// half the maximum stops the smoke, and surplus holes go.
void ShipAfloat::set_hp(double v) {
    hp = std::isfinite(v) ? std::clamp(v, 0.0, max_hp) : hp;
    if (_smoke) _smoke->set_emitting(hp < 0.5 * max_hp);
    _update_holes();
}

int ShipAfloat::holes_for(double ratio) { return std::clamp(static_cast<int>((1.0 - ratio) * 7.0), 0, MAX_HOLES); }

// The fractional part scatters the holes between -0.7 and 0.7 without chance: k = 0, 1, 2 give
// about -0.49, 0.03 and 0.55. A hole that was mended and opens again returns to the same station,
// though its size is drawn anew.
double ShipAfloat::hole_station(int k) {
    const double s = 0.37 * k + 0.15;
    return -0.7 + 1.4 * (s - std::floor(s));
}

void ShipAfloat::_update_holes() {
    const int want = holes_for(hp_ratio());
    // Holes go from the back, so the number of holes left is also the index of the next one.
    // _holes and _hole_t must shrink and grow together.
    while (static_cast<int>(_holes.size()) > want) {
        _holes.back()->queue_free();
        _holes.pop_back();
        _hole_t.pop_back();
    }
    if (static_cast<int>(_holes.size()) >= want) return;
    if (!_hole_mat) {
        _hole_mat = eng::StandardMaterial::create(Color(0.06f, 0.04f, 0.03f));
        _hole_mat->roughness = 1.0f;
    }
    eng::Rng& rng = eng::Rng::global();
    while (static_cast<int>(_holes.size()) < want) {
        const int k = static_cast<int>(_holes.size());
        const double t = hole_station(k);
        const int side = hole_side(k);
        const float h = rng.randf_range(0.25f, 0.45f), len = rng.randf_range(0.35f, 0.7f);
        const float tilt = rng.randf_range(-0.4f, 0.4f);
        auto* mi = add<eng::MeshInstance3D>("Hole");
        mi->mesh = eng::PrimitiveMesh::mesh(eng::PrimitiveMesh::box(Vec3(0.05f, h, len)));
        mi->material_override = _hole_mat;
        // The thin box sits 0.02 outside the half-width so that it shows on the planking, 0.45
        // below the deck.
        mi->set_transform(
            eng::Transform3D(eng::Basis::from_euler(Vec3(tilt, 0.0f, 0.0f)),
                             v3(side * (Shipyard::half_width(t) + 0.02), deck_local_y(t) - 0.45, t * Shipyard::L / 2.0)));
        _holes.push_back(mi);
        _hole_t.push_back(t);
    }
}

void ShipAfloat::hit_fx(double amount, const Vec3& at) {
    _flash = 1.0;
    if (Sfx* sfx = Sfx::get()) sfx->play_at(amount >= 30.0 ? "break" : "wood_hit", at, 0.0f);
    FloatText3D::spawn(at + Vec3(0.0f, 1.0f, 0.0f), "Корабль -" + damage_text(amount), Color(1.0f, 0.55f, 0.4f));
    Structure::debris(at + Vec3(0.0f, 0.3f, 0.0f), 14, Color(0.55f, 0.4f, 0.25f));
}

// ---- effects and motion ----

bool ShipAfloat::smoking() const { return _smoke && _smoke->is_emitting(); }
bool ShipAfloat::wake_on() const { return _wake && _wake->is_emitting(); }

void ShipAfloat::_build_fx() {
    _smoke = Structure::add_smoke(this, "DamageSmoke", 16, 2.6f, Vec3(0.9f, 0.2f, 2.6f), 1.1f, Color(0.25f, 0.23f, 0.22f, 0.55f),
                                  Color(0.4f, 0.4f, 0.4f, 0.0f));
    _smoke->local_coords = true;
    _smoke->set_position(v3(0.0, deck_local_y(0.0) + 0.6, 0.0));

    _wake = add<eng::CpuParticles3D>("Wake");
    _wake->local_coords = false;  // left behind on the water
    _wake->amount = 40;
    _wake->lifetime = 2.0f;
    _wake->emission_shape = eng::EmissionShape::BOX;
    _wake->emission_box_extents = Vec3(1.2f, 0.05f, 0.4f);
    // Just behind the stern at water level; the particles drift aft, away from the ship.
    _wake->set_position(v3(0.0, 0.05, -Shipyard::L / 2.0 - 0.3));
    _wake->direction = glm::normalize(Vec3(0.0f, 0.3f, -1.0f));
    _wake->spread = 30.0f;
    _wake->gravity = Vec3(0.0f, -1.0f, 0.0f);
    _wake->initial_velocity_min = 0.5f;
    _wake->initial_velocity_max = 1.4f;
    _wake->scale_amount_min = _wake->scale_amount_max = 0.6f;
    _wake->color_ramp.stops = {{0.0f, Color(0.95f, 0.98f, 1.0f, 0.8f)}, {1.0f, Color(0.9f, 0.95f, 1.0f, 0.0f)}};
    auto wake_mat = Structure::smoke_material(64);
    _wake->material_override = wake_mat;
    _wake->cast_shadow = eng::ShadowCasting::OFF;
    _wake->set_emitting(false);
}

void ShipAfloat::_process(double delta) {
    _time += delta;
    if (hull) {
        const double s = _time;
        // Below 30 percent the ship also lists: the roll then swings between 0.025 and 0.075
        // instead of evenly about 0.
        _roll = std::sin(0.9 * s) * 0.025 + (hp < 0.3 * max_hp ? 0.05 : 0.0);
        const double pitch = std::sin(0.63 * s + 1.0) * 0.012;
        hull->set_rotation(v3(pitch, 0.0, _roll));
        // Worked out from the resting height each frame, so the bob of 0.05 never adds up.
        hull->set_position(v3(0.0, _rest_y() + std::sin(1.1 * s) * 0.05, 0.0));
    }
    if (_wake && _wake->is_emitting() != sailing) _wake->set_emitting(sailing);
    if (_flash > 0.0) {
        // Fades from 1 to 0 in a quarter of a second. The floor at 0 makes the last step write an
        // energy of exactly 0, after which the materials are left alone.
        _flash = std::max(_flash - 4.0 * delta, 0.0);
        for (auto& m : _flash_mats) m->emission_energy = static_cast<float>(1.2 * _flash);
    }
}

}  // namespace game
