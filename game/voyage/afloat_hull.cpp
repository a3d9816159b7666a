/*
 * Passes the voyage's calls on to a ship node held by a handle. Methods that need the ship look it
 * up anew on every call, so once it is gone the setters do nothing and the queries give a neutral
 * answer.
 */
#include "game/voyage/afloat_hull.h"

#include "game/voyage/ship_afloat.h"
#include "game/voyage/shipyard.h"

namespace game {

AfloatHull::AfloatHull(ShipAfloat* ship) : _ship(ship) {}

eng::Node3D* AfloatHull::node() const { return _ship.get(); }

eng::Vec3 AfloatHull::deck_point(float x, float t) const {
    const ShipAfloat* s = _ship.get();
    return s ? s->deck_point(x, t) : eng::Vec3(0.0f);
}

bool AfloatHull::is_aboard(const eng::Vec3& p) const {
    const ShipAfloat* s = _ship.get();
    return s && s->is_aboard(p);
}

// Comes from the shipyard's hull shape, not from the node, so it holds with or without a ship.
float AfloatHull::half_w(float t) const { return static_cast<float>(Shipyard::half_width(t)); }

double AfloatHull::hp() const { return _ship ? _ship->hp : 0.0; }

// Without a ship this is 1, not 0, so hp() / max_hp() gives 0 / 1 = 0 and no division by zero.
double AfloatHull::max_hp() const { return _ship ? _ship->max_hp : 1.0; }

void AfloatHull::set_hp(double v) {
    if (ShipAfloat* s = _ship.get()) s->set_hp(v);
}

bool AfloatHull::take_damage(double amount, const eng::Vec3& at) {
    ShipAfloat* s = _ship.get();
    return s && s->take_damage(amount, at);
}

void AfloatHull::hit_fx(double amount, const eng::Vec3& at) {
    if (ShipAfloat* s = _ship.get()) s->hit_fx(amount, at);
}

void AfloatHull::set_solid(bool on) {
    if (ShipAfloat* s = _ship.get()) s->set_solid(on);
}

void AfloatHull::set_sailing(bool on) {
    if (ShipAfloat* s = _ship.get()) s->sailing = on;
}

float AfloatHull::deck_y() const {
    const ShipAfloat* s = _ship.get();
    return s ? static_cast<float>(s->deck_y()) : 0.0f;
}

void AfloatHull::open_rail(int side, float t, bool open) {
    if (ShipAfloat* s = _ship.get()) s->open_rail(side, t, open);
}

}  // namespace game
