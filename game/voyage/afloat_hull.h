/*
 * Adapts a ShipAfloat to the VoyageShip interface, so that code written against the interface can
 * move, damage and query the ship without knowing its class.
 */
#pragma once
// The ship afloat as the voyage drives it.
#include "engine/core/object.h"
#include "game/voyage/voyage_ship.h"

namespace game {

class ShipAfloat;

class AfloatHull : public VoyageShip {
public:
    explicit AfloatHull(ShipAfloat* ship);
    eng::Node3D* node() const override;
    eng::Vec3 deck_point(float x, float t) const override;
    bool is_aboard(const eng::Vec3& p) const override;
    float half_w(float t) const override;
    double hp() const override;
    double max_hp() const override;
    void set_hp(double v) override;
    bool take_damage(double amount, const eng::Vec3& at) override;
    void hit_fx(double amount, const eng::Vec3& at) override;
    void set_solid(bool on) override;
    void set_sailing(bool on) override;
    float deck_y() const override;
    void open_rail(int side, float t, bool open) override;

private:
    // Does not keep the ship alive; methods ask it afresh instead of storing a raw pointer.
    eng::Handle<ShipAfloat> _ship;
};

}  // namespace game
