#pragma once
// ForageService: the run's hives, bushes and gull nests by id (their index in placement order, the
// same on every peer), the host's answer to a client's harvest request ("fgh") and every peer's
// harvest on the host's word ("fgx"). Until the wildlife director places the island's forage, it also
// lays out a plain set itself from the island's seed.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/node3d.h"
#include "game/gather/forage.h"

namespace game {

class IslandMap;
class Net;

class ForageService : public eng::Node3D {
public:
    static inline eng::Handle<ForageService> inst;

    static constexpr int HIVES = 3;
    static constexpr int SITE_BERRIES = 2;
    static constexpr int WILD_BERRIES = 4;
    static constexpr float ZONE = 1.4f;         // m cleared of trees around a hive or bush
    static constexpr float NEST_ZONE = 3.0f;    // around a pair of gull nests
    static constexpr float NEST_OFFSET = 2.6f;  // m from the pair's centre to each nest

    struct Zone {
        eng::Vec3 centre;
        float radius;
    };

    ForageService() : eng::Node3D("ForageService") {}

    std::vector<eng::Handle<Forage>> forage;  // index = net_id

    // A new spot of that kind with the next id, added under `parent` (this service when null).
    Forage* add(const std::string& kind, eng::Node* parent = nullptr);
    Forage* spot(int64_t id) const;

    // The plain layout, drawn from the island's seed: hives and bushes round one forest site, wild bushes
    // apart from them, a pair of gull nests on the shore. Returns the zones to clear of trees.
    std::vector<Zone> place_default(const IslandMap& island);

    // "fgh" on the host: harvest a ready spot in the asker's name and tell the others; false when refused.
    bool host_forage(int from, int64_t id);
    // "fgx" from the host: harvest this peer's copy in the harvester's name.
    bool net_forage(int64_t id, int by);
    static void register_handlers(Net& net);

    void _enter_tree() override;
    void _exit_tree() override;

private:
    Forage* _place(const std::string& kind, const eng::Vec3& at, float yaw, const IslandMap& island);
};

}  // namespace game
