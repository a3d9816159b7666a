#pragma once
// The core fixture with the sound service and a day cycle of the run's own, plus the stand-ins of
// structures that the clock and the sea act on.
#include <string>
#include <vector>

#include "game/core/core_fixture.h"
#include "game/sound/sfx.h"
#include "game/world/day_cycle.h"

namespace game_test {

class FakeStructure : public eng::Node3D, public game::Repairable, public game::FloodDamageable, public game::Living {
public:
    double hp = 100.0, max_hp = 100.0;
    std::vector<double> repairs;
    void repair(double frac) override {
        repairs.push_back(frac);
        hp = std::min(hp + max_hp * frac, max_hp);
    }
    double flood_max_hp() const override { return max_hp; }
    float flood_base() const override { return get_global_position().y; }
    void flood_damage(double amount) override { hp = std::max(hp - amount, 0.0); }
    bool is_alive() const override { return hp > 0.0; }
};

class WorldFixture : public CoreFixture {
public:
    void SetUp() override;
    game::DayCycle* make_cycle() {
        cycle = add_node<game::DayCycle>();
        cycle->setup(std::make_shared<eng::Environment>(), nullptr);
        return cycle;
    }
    // The clip the last flat sound played, or "" when none since the mark.
    std::string last_sound() const {
        eng::AudioPlayer* p = sfx->pool_player((sfx->pool_index() + game::Sfx::POOL_SIZE - 1) % game::Sfx::POOL_SIZE);
        for (const char* n : {"horn", "night", "dawn", "dig", "build"})
            if (p && p->get_stream() && p->get_stream() == sfx->get_stream(n)) return n;
        return "";
    }
    void run(double seconds, double step = 0.25) {
        for (double s = 0.0; s < seconds - 1e-9; s += step) tree->step_frame(step);
    }

    game::DayCycle* cycle = nullptr;
    std::vector<std::string> banners, subtitles;
};

}  // namespace game_test
