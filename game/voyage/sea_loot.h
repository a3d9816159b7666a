#pragma once
// Powder barrels and plank bundles that float past the ship in the fight. The host (or the lone
// player) spawns them and grants every pickup; clients show what the host reports. A barrel gives the
// cannon a charge, planks mend a tenth of the hull.
#include <map>
#include <memory>
#include <string>

#include "engine/core/math.h"
#include "engine/core/rng.h"
#include "engine/core/variant.h"
#include "engine/scene/node3d.h"
#include "game/core/capabilities.h"

namespace eng {
class StandardMaterial;
}

namespace game {

class Message;
class SeaVoyage;

class SeaLoot : public eng::Node3D {
public:
    static constexpr float PICK_DIST = 3.2f;  // level reach from the deck
    static constexpr double REPAIR = 0.1;     // share of the hull's maximum that planks mend
    static constexpr double DRIFT_MIN = 0.6;  // items pass the ship at least this fast
    static constexpr int MAX_AFLOAT = 3;
    static constexpr float SHIP_L = static_cast<float>(ShipyardInfo::HULL_L);
    static constexpr float SPAWN_Z = SHIP_L * 0.5f + 12.0f;
    static constexpr float GONE_Z = -(SHIP_L * 0.5f) - 8.0f;
    static constexpr int MAX_ID = 100000;

    struct Item {
        eng::Node3D* node = nullptr;
        eng::Node3D* ring = nullptr;
        std::string kind;  // "powder" or "planks"
        float side = 1.0f;
        float z = 0.0f;
        float phase = 0.0f;
    };

    SeaLoot();
    ~SeaLoot() override;

    void setup(SeaVoyage* voyage);
    // A keg of powder and planks afloat, built outside the world for a run's warm-up.
    static std::unique_ptr<SeaLoot> pattern();
    int near_item(const eng::Vec3& p) const;
    std::string kind_of(int id) const;
    void host_pick(int id, int who);
    void add_item(int id, const std::string& kind, float side, float z);
    void apply_pick(int id, int who);
    // The host's "loot" and "lootx" events, their values checked and named by their rows.
    void net_loot(const Message& e);
    void net_lootx(const Message& e);
    // The kind the host spawns for a draw in 0 ... 1, the powder count and the hull ratio (-1: no ship).
    static std::string spawn_kind(float draw, int powder, double hull_ratio);

    const std::map<int, Item>& items() const { return _items; }
    eng::Vec3 item_pos(int id) const;
    double spawn_cd() const { return _spawn_cd; }
    int next_id() const { return _next_id; }

    void _process(double delta) override;

private:
    SeaVoyage* _voyage_now() const;
    void _place(Item& it);
    void _host_spawn();

    SeaVoyage* _voyage = nullptr;
    std::map<int, Item> _items;
    int _next_id = 1;
    double _spawn_cd = 6.0, _t = 0.0;
    eng::Rng _rng;
    std::shared_ptr<eng::StandardMaterial> _wood, _dark_wood, _iron, _red, _glow;
};

}  // namespace game
