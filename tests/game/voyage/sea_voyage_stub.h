/*
 * Answers the SeaVoyage queries from plain fields, so a change a test makes is seen at the next
 * query. The object is registered for as long as it lives. Deck queries use at and hdg, not the
 * ship node, so moving the node alone does not affect them.
 */
#pragma once
// A voyage as the sea's effects see it: a ship frame that the test moves by hand.
#include <cmath>

#include "engine/scene/node3d.h"
#include "game/voyage/sea_voyage.h"

namespace game_test {

class StubVoyage : public game::SeaVoyage {
public:
    StubVoyage() { _register(); }
    ~StubVoyage() override { _unregister(); }

    V state = CRUISE;
    eng::Node3D* ship = nullptr;
    eng::Vec3 at{0.0f};
    float hdg = 0.0f;
    double storm = 0.0, spd = 4.0;
    bool capsize = false;
    int pow = 1;
    double hp = 100.0, max_hp = 100.0;
    float deck_y = 1.6f;

    V stage() const override { return state; }
    eng::Node3D* ship_node() const override { return ship; }
    eng::Transform3D flat_xf() const override {
        return eng::Transform3D(eng::Basis::from_euler(eng::Vec3(0.0f, hdg, 0.0f)), at);
    }
    double storm_k() const override { return storm; }
    double ship_speed() const override { return spd; }
    float heading() const override { return hdg; }
    bool is_capsized() const override { return capsize; }
    int powder_count() const override { return pow; }
    void set_powder(int n) override { pow = n; }
    double ship_hp() const override { return hp; }
    double ship_max_hp() const override { return max_hp; }
    // Stores the value unclamped, so the limit at max_hp has to come from the caller.
    void set_ship_hp(double v) override { hp = v; }
    // A box 2.9 m wide and 8 m long over the deck.
    bool is_aboard(const eng::Vec3& p) const override {
        // The point is taken into the ship's frame first, so the box turns with the heading.
        const eng::Vec3 l = flat_xf().xform_inv(p);
        return std::fabs(l.x) < 1.45f && std::fabs(l.z) < 4.0f && l.y > 0.5f && l.y < 4.0f;
    }
    eng::Vec3 deck_point(float x, float z) const override { return flat_xf().xform(eng::Vec3(x * 1.45f, deck_y, z * 4.0f)); }
    // 1.45 m amidships, narrowing to 0.725 m at both ends.
    float half_w(float t) const override { return 1.45f * (1.0f - 0.5f * t * t); }
};

}  // namespace game_test
