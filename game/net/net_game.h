#pragma once
// NetGame: replication of a running networked game. Lives under the game scene of a networked run.
#include <string>

#include "engine/core/signal.h"
#include "engine/core/variant.h"
#include "engine/scene/node.h"

namespace game {

class NetGame : public eng::Node {
public:
    NetGame();
    ~NetGame() override;
    static inline NetGame* inst = nullptr;  // the live replication object or null

    // Texts for the HUD's toast.
    eng::Signal<std::string> toast;

    // Host: every member learns the shared turret level ("tlv").
    void turret_level_changed();
    // The handlers of the run's state and economy: "hurt", "tup", "rug", "rugx", "tlv", "refund".
    void register_handlers();
    // The host tells every member its clock once a second.
    void _process(double delta) override;

private:
    void _on_hurt(int sender, const eng::Array& args);
    void _on_tup(int sender, const eng::Array& args);
    void _on_rug(int sender, const eng::Array& args);
    void _on_rugx(int sender, const eng::Array& args);
    void _on_tlv(int sender, const eng::Array& args);
    void _on_refund(int sender, const eng::Array& args);
    // The day clock, the island's ground and the camp's place (net_game_world.cpp).
    void _register_world_handlers();
    void _on_phase(int sender, const eng::Array& args);
    void _on_clock(int sender, const eng::Array& args);

    double _clock_cd = 0.0;
};

}  // namespace game
