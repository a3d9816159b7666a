#pragma once
// What the sea's effects, the floating loot and the mainland read of the run's voyage: its stage, the
// ship's level frame at sea and the storm it sails into. The voyage registers itself while it is in the
// scene; without one, the effects use the identity frame and a calm sea.
#include "engine/core/math.h"

namespace eng {
class Node3D;
}

namespace game {

class SeaVoyage {
public:
    enum V { IDLE, LAUNCH, CRUISE, FIGHT, SAIL, ARRIVE, DONE };

    virtual ~SeaVoyage() {
        if (_live == this) _live = nullptr;
    }
    // The voyage in the scene, or null.
    static SeaVoyage* live() { return _live; }

    virtual V stage() const = 0;
    // The ship afloat while it exists, else null.
    virtual eng::Node3D* ship_node() const = 0;
    // The ship's frame turned by its heading only, on the water under its centre.
    virtual eng::Transform3D flat_xf() const = 0;
    virtual double storm_k() const = 0;  // 0 calm ... 1 full storm
    virtual double ship_speed() const = 0;    // metres a second
    virtual float heading() const = 0;       // the ship's heading about the vertical
    virtual bool is_capsized() const = 0;
    virtual int powder_count() const = 0;
    virtual void set_powder(int n) = 0;

    // The hull as the loot beside it needs it.
    virtual double ship_hp() const = 0;
    virtual double ship_max_hp() const = 0;
    virtual void set_ship_hp(double hp) = 0;
    virtual bool is_aboard(const eng::Vec3& p) const = 0;
    // A point on the deck: x across, z along the ship in shares of the half-width and half-length.
    virtual eng::Vec3 deck_point(float x, float z) const = 0;
    // The hull's half-width at station t (-1 stern ... 1 bow).
    virtual float half_w(float t) const = 0;

protected:
    void _register() { _live = this; }
    void _unregister() {
        if (_live == this) _live = nullptr;
    }

private:
    static inline SeaVoyage* _live = nullptr;
};

}  // namespace game
