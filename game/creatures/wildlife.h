#pragma once
// Wildlife: the director of the island's daytime fauna. Once, from the island's seed and alike on every
// peer, it places the bear's den with its hives and bushes, up to three bat caves, two boar herds, wild
// berry bushes and up to three gull colonies with their nests, and returns the zones to clear of trees.
// During the run it brings herds and cave bats out when a player comes near and takes them away when
// everybody has gone, refills them at dawn, moves colonies from the rising sea (the host's decision),
// scares a colony whose nest is robbed and angers the bear at a robbed hive, shows one hint per kind of
// place and tells the night spawner where night bats and boars come from.
#include <map>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/rng.h"
#include "engine/scene/node3d.h"
#include "game/gather/forage.h"
#include "game/gather/world_population.h"

namespace game {

class Bat;
class Bear;
class Boar;
class Cave;
class Enemy;
class GullColony;
class IslandMap;

class Wildlife : public eng::Node3D, public Forage::Listener {
public:
    static constexpr int CAVES = 3;
    static constexpr float CAVE_SPACING = 30.0f;
    static constexpr int HERDS = 2;
    static constexpr int HERD_SIZE = 3;
    static constexpr int COLONIES = 3;
    static constexpr int HIVES = 3;
    static constexpr int DEN_BERRIES = 2;
    static constexpr int WILD_BERRIES = 4;
    static constexpr float CAMP_FREE = 40.0f;
    static constexpr double BEAR_SPAWN_R = 60.0;
    static constexpr double BEAR_FORGET_R = 95.0;
    static constexpr double HERD_SPAWN_R = 45.0;
    static constexpr double HERD_FORGET_R = 75.0;
    static constexpr double CAVE_SPAWN_R = 18.0;
    static constexpr double CAVE_FORGET_R = 45.0;
    static constexpr int BATS = 4;
    static constexpr double TICK = 0.5;
    static constexpr int64_t SEED_MULT = 37, SEED_ADD = 4021;

    static inline eng::Handle<Wildlife> inst;

    struct Herd {
        eng::Vec3 p{0.0f};
        int left = HERD_SIZE;
        std::vector<eng::Handle<Enemy>> boars;
    };
    struct Roost {
        int left = BATS;
        std::vector<eng::Handle<Enemy>> bats;
    };

    eng::Vec3 den{0.0f};
    bool den_ok = false;
    std::vector<Cave*> caves;
    std::vector<Forage*> forage;
    std::vector<GullColony*> colonies;  // index = the colony's net_id
    std::vector<Herd> herds;
    std::vector<Roost> cave_bats;
    std::vector<eng::Vec3> gull_spots;
    eng::Handle<Bear> bear;
    uint64_t placed_state = 0;  // the placement generator's state once it is done: peers compare it

    Wildlife();

    // Places everything and returns the zones the scene clears of trees; removes the rocks in them.
    std::vector<WorldPopulation::Zone> setup(const IslandMap& island);
    bool den_drowned() const;
    std::vector<eng::Vec3> bear_spots() const;
    eng::Vec3 bat_origin(eng::Rng& rng) const;
    // The night bear's start takes the den bear's place: the den bear is taken away first.
    eng::Vec3 forest_origin(bool is_bear, eng::Rng& rng);
    Bear* spawn_bear();
    void on_harvest(Forage& f, int by) override;

    void _enter_tree() override;
    void _exit_tree() override;
    void _process(double delta) override;

private:
    double _tick = 0.0;
    eng::Node3D* _den_root = nullptr;
    std::map<std::string, bool> _seen;
    void _hints();
    void _tick_bear();
    void _tick_herds();
    void _tick_bats();
    void _move_colonies();
    void _on_phase(int phase);
    Forage* _place_forage(const std::string& kind, const eng::Vec3& p, eng::Rng& rng, const IslandMap& island);
};

}  // namespace game
