#pragma once
// Forage: a spot that yields food once and fills again at a dawn some days later: a hollow-log hive
// ("hive", honey), a raspberry bush ("berry", berries) or a gull nest ("gullnest", eggs). Any tool
// strikes it; bees sting a hive's robber by day and in the evening. The rising sea drowns a spot for
// good unless its colony moves it (`relocate`). In a networked game the host decides every harvest:
// a client asks with "fgh", the host harvests in its name and tells the others with "fgx".
// Its look draws from a generator seeded by its id, so every peer shows the same spot.
#include <string>

#include "engine/core/math.h"
#include "engine/scene/node3d.h"
#include "game/core/collision_layers.h"

namespace eng {
class CpuParticles3D;
class StaticBody3D;
}  // namespace eng

namespace game {

class Forage : public eng::Node3D {
public:
    static constexpr double STING = 12.0;
    static constexpr uint32_t SOLID_LAYER = collision_layer::SOLID_STRUCK;  // blocks movement and is struck
    static constexpr uint32_t STRUCK_LAYER = collision_layer::STRUCK;       // struck only: walk-through
    static constexpr float DROWN_MARGIN = 0.05f;
    static constexpr int DROWN_EVERY = 90;  // frames between a spot's drowning tests

    // Whoever must hear of every harvest on every peer (the wildlife director while it lives).
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void on_harvest(Forage& f, int by) = 0;
    };
    static inline Listener* listener = nullptr;

    struct Yield {
        const char* key;
        int count;
    };
    static int regrow_days(const std::string& kind);
    static Yield yield_of(const std::string& kind);
    // A spot taken on `taken_day` that is not drowned fills at the dawn of `dawn_day`.
    static bool refills(const std::string& kind, int taken_day, int dawn_day);
    static bool bees_awake();

    Forage() : eng::Node3D("Forage") {}
    explicit Forage(std::string k) : eng::Node3D("Forage"), kind(std::move(k)) {}

    std::string kind = "berry";
    int net_id = 0;
    bool full = true;
    int taken_day = -100;
    bool drowned = false;
    eng::Vec3 offset{0.0f};  // a gull nest's place beside its colony

    // The player's strike at `point`: true when it took food or asked the host for it.
    bool hit(const eng::Vec3& point);
    // Takes the food in the name of peer `by` (-1 outside a networked game).
    void harvest(int by = -1);
    // Taken on `day` before this peer joined: empty as it stands, nothing thrown or heard.
    void take_settled(int day);
    bool is_ready() const { return full && !drowned; }
    void regrow();
    void relocate(const eng::Vec3& p);

    bool fruit_shown() const;
    eng::StaticBody3D* body() const { return _body; }
    eng::CpuParticles3D* bees() const { return _bees; }
    double shake_left() const { return _shake; }

    void _enter_tree() override;
    void _exit_tree() override;
    void _process(double delta) override;

private:
    void _build();
    void _on_phase(int phase);
    void _drown_check();
    void _set_fruit(bool on);

    eng::Node3D* _model = nullptr;
    eng::Node3D* _fruit = nullptr;
    eng::StaticBody3D* _body = nullptr;
    eng::CpuParticles3D* _bees = nullptr;
    double _shake = 0.0;
    bool _built = false;
};

}  // namespace game
