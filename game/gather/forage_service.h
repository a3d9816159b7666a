#pragma once
// ForageService: the run's hives, bushes and gull nests by id (their index in placement order, the
// same on every peer), the host's answer to a client's harvest request ("fgh") and every peer's
// harvest on the host's word ("fgx"). The wildlife director places every spot through `add`.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/node3d.h"
#include "game/gather/forage.h"

namespace game {

class Net;

class ForageService : public eng::Node3D {
public:
    static inline eng::Handle<ForageService> inst;

    ForageService() : eng::Node3D("ForageService") {}

    std::vector<eng::Handle<Forage>> forage;  // index = net_id

    // A new spot of that kind with the next id, added under `parent` (this service when null).
    Forage* add(const std::string& kind, eng::Node* parent = nullptr);
    Forage* spot(int64_t id) const;

    // "fgh" on the host: harvest a ready spot in the asker's name and tell the others; false when refused.
    bool host_forage(int from, int64_t id);
    // "fgx" from the host: harvest this peer's copy in the harvester's name.
    // `settled`: taken on `day` before the receiver came (no pickups, no sound).
    bool net_forage(int64_t id, int by, bool settled = false, int day = 1);
    static void register_handlers(Net& net);

    void _enter_tree() override;
    void _exit_tree() override;
};

}  // namespace game
