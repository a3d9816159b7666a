#pragma once
// GullColony: a small rock outcrop on the beach with five gulls perched on it and two nests beside it.
// A player who comes near scares the gulls up, crying, until they have been left alone a while; robbing
// a nest scares them too. On the evening before a boss night they all fly off, the game's omen, and come
// back with the morning. When the sea reaches the rocks the host moves the colony, nests and all, to
// higher ground and tells the others ("gmove"), so a nest stands at one place on every peer. The
// wildlife director places the colonies, scares one whose nest is robbed and asks for the moves.
#include <array>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/scene/node3d.h"

namespace game {

class Forage;
class IslandMap;
class Net;

class GullColony : public eng::Node3D {
public:
    static constexpr int GULLS = 5;
    static constexpr double SCARE_R = 9.0;
    static constexpr double CALM_TIME = 6.0;
    static constexpr double FAR_R = 70.0;  // farther from the local player it stands still
    static constexpr double CRY_R = 35.0;
    static constexpr double FLEE_HIDE = 8.0;
    static constexpr float WET = 0.25f;  // ground this little above the sea makes it move
    static constexpr float DRY = 0.9f;   // a new place stands at least this far above the sea
    static constexpr float SPAWN_FREE = 20.0f;
    static constexpr float APART = 25.0f;  // from every other colony
    static constexpr float NEST_R = 2.6f;

    int net_id = 0;  // its index among the colonies; seeds its look
    std::vector<eng::Handle<Forage>> nests;
    // Where a colony may move to, lowest ground first (shared by the run's colonies).
    std::shared_ptr<const std::vector<eng::Vec3>> spots;
    bool fled = false;

    GullColony();
    ~GullColony() override;

    // A colony numbered `id` standing at p under parent (its look is seeded by the number, so it is set
    // before the colony enters the scene).
    static GullColony* place(eng::Node3D& parent, int id, const eng::Vec3& p);
    // Before a boss night: the crab bosses' nights only.
    static bool omen_tonight(int64_t day);
    // Places a colony may move to on this island, lowest ground first: every 6 m, ground between 1 and
    // 6 m, slope below 0.6, more than 20 m from the spawn point.
    static std::vector<eng::Vec3> find_spots(const IslandMap& island);
    // The nest offset k (0 or 1): two points 2.6 m from the colony on opposite sides.
    static eng::Vec3 nest_offset(int k);
    // The colony filed under that index, else null.
    static GullColony* find(int64_t id);
    static void register_handlers(Net& net);

    void flee();
    // Stands at p from now on; its nests move with it and are full again.
    void move_to(const eng::Vec3& p);
    // A nest of it was robbed: the gulls take to the air (no cry of its own).
    void scare() { _scared = CALM_TIME; }
    // The first place the rule allows when the sea has reached it, else false (on every peer alike).
    bool pick_spot(double sea, eng::Vec3& out) const;
    // On the authority: moves it when the sea has reached it and tells the clients where; true if moved.
    bool host_move();

    double scared() const { return _scared; }
    double flee_time() const { return _flee_t; }
    struct Gull {
        eng::Node3D* node = nullptr;
        eng::Node3D* left = nullptr;
        eng::Node3D* right = nullptr;
        eng::Vec3 perch{0.0f};
        float phase = 0.0f;
    };
    const std::array<Gull, GULLS>& gulls() const { return _gulls; }

    void _enter_tree() override;
    void _exit_tree() override;
    void _process(double delta) override;

private:
    void _build();
    void _on_phase(int phase);
    void _fly(double delta, double d);
    static void _flap(Gull& g, float k, float t);

    std::array<Gull, GULLS> _gulls{};
    double _scared = 0.0;
    double _t = 0.0;
    double _cry = 0.0;
    double _flee_t = 0.0;
    bool _built = false;
};

}  // namespace game
