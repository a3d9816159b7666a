#pragma once
// Stand-ins of the deck weapons' tests: a sea creature, and the weapons on a stand-in deck.
#include <string>

#include "game/creatures/enemy.h"
#include "game/voyage/cannon.h"
#include "game/voyage/harpoon.h"
#include "game/voyage/voyage.h"

namespace game_test {

// A sea creature that stands still and answers what the weapons ask: the monster ("kraken", in
// "boss") or a tentacle (in "tentacles").
class SeaFoe : public game::Enemy {
public:
    explicit SeaFoe(const std::string& kind) {
        net_kind = kind;
        max_hp = hp = 500.0;
        state = CHASE;
    }
    void _enter_tree() override {
        Enemy::_enter_tree();
        add_to_group(net_kind == "kraken" ? "boss" : "tentacles");
    }
    void _process(double) override {}
    bool is_targetable() const override { return targetable && is_alive(); }
    eng::Vec3 aim_point() const override { return get_global_position() + aim; }
    eng::Vec3 eye_point() const override { return get_global_position() + eng::Vec3(0.0f, 1.8f, 1.5f); }
    bool is_holding() const override { return holding; }
    bool is_seizing() const override { return seizing; }
    bool holds_strong() const override { return strong; }
    bool in_capsize_attempt() const override { return capsize; }
    bool is_ascent() const override { return ascent; }
    void harpoon_hit(double dmg, const eng::Vec3& from) override {
        harpoon_dmg += dmg;
        Enemy::harpoon_hit(dmg, from);
    }
    void cannon_hit(double dmg, const eng::Vec3& from) override {
        cannon_dmg += dmg;
        Enemy::cannon_hit(dmg, from);
    }

    eng::Vec3 aim{0.0f, 0.5f, 0.0f};
    bool targetable = true, holding = false, seizing = false, strong = false, capsize = false, ascent = false;
    double harpoon_dmg = 0.0, cannon_dmg = 0.0;
};

// The cannon and the harpoon where the ship mounts them, on `deck`, handed to the voyage.
inline void arm_deck(eng::Node3D* deck, game::Voyage& voyage) {
    auto* cannon = deck->add<game::Cannon>();
    cannon->setup(deck);
    cannon->set_position(eng::Vec3(0.5f, 0.43f, -0.8f));
    auto* harpoon = deck->add<game::Harpoon>();
    harpoon->setup(deck);
    harpoon->set_position(eng::Vec3(0.0f, 0.69f, 2.96f));
    voyage.cannon.reset(cannon);
    voyage.harpoon.reset(harpoon);
}

}  // namespace game_test
