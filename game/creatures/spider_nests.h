#pragma once
// SpiderNests: the spider highlands of a run. It places the queen's lair on the highest ground and up
// to five nests from the island's seed (the same on every peer), builds the lair, clears room for
// them, brings out the nests' day guards and the sleeping queen on the authority, shows the two hints
// once and takes the nest messages of a networked game.
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/rng.h"
#include "engine/scene/node3d.h"
#include "game/gather/world_population.h"

namespace game {

class IslandMap;
class Net;
class SpiderNest;
class SpiderQueen;

class SpiderNests : public eng::Node3D {
public:
    static constexpr int NEST_COUNT = 5;
    static constexpr float NEST_SPACING = 22.0f;
    static constexpr float CAMP_FREE = 35.0f;
    static constexpr double QUEEN_SPAWN_R = 45.0;
    static constexpr double QUEEN_FORGET_R = 75.0;
    static constexpr float LAIR_HINT_R = 26.0f;
    static constexpr float NEST_HINT_R = 20.0f;
    static constexpr float LAIR_ZONE = 7.5f, NEST_ZONE = 4.0f;
    static constexpr float LAIR_FROM_NEST = 20.0f, CRAG_GAP = 4.5f, LAIR_CRAG_CLEAR = 8.0f;
    static constexpr double TICK = 0.5;
    static constexpr int64_t SEED_MULT = 31, SEED_ADD = 3011;

    static inline eng::Handle<SpiderNests> inst;

    std::vector<SpiderNest*> nests;  // children: they go with this node
    eng::Vec3 lair{0.0f};
    bool lair_ok = false;
    eng::Handle<SpiderQueen> queen;
    uint64_t placed_state = 0;  // the placement generator's state once it is done: peers compare it

    SpiderNests();

    // Places the lair and the nests, removes the rocks and crags in their way and returns the zones
    // the scene clears of trees.
    std::vector<WorldPopulation::Zone> setup(const IslandMap& island);
    bool lair_drowned() const;
    SpiderQueen* spawn_queen();
    // The host's "nsh" and the clients' "nsx"; false for an id out of range.
    bool host_nest_hit(int from, int64_t id, double dmg);
    bool net_nest_broken(int64_t id, int by);
    SpiderNest* nest(int64_t id) const;
    // "nsh" and "nsx", on the net; they find the run's manager through inst.
    static void register_handlers(Net& net);

    void _enter_tree() override;
    void _exit_tree() override;
    void _process(double delta) override;

private:
    double _tick = 0.0;
    bool _seen_lair = false, _seen_nest = false;
    eng::Node3D* _lair_root = nullptr;
    void _hints();
    void _guards();
    void _queen();
    void _build_lair(const IslandMap& island, eng::Rng& rng);
};

}  // namespace game
