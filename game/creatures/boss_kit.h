#pragma once
// BossKit: what the night's bosses share: their strength for the team, the calls for help, the coins
// every player collects from a boss, and the flip and the sinking of their big bodies.
#include <string>

#include "engine/core/math.h"

namespace game {

class Enemy;

class BossKit {
public:
    // A boss's strength on one night.
    struct Stats {
        double hp, speed, damage;
    };
    // The team's factor on a boss's hit points: 1 + 0.7 per other player in a networked run, else 1.
    static double team_mult(int players);
    static double team_mult();
    // Helpers called around a boss: 3, one more for each other player in a networked run.
    static int helper_count();
    // `helper_count` creatures of `kind` made through the night spawner on a ring of `radius` round
    // `boss`, each at its share of the circle plus up to half a radian; false without a spawner.
    static bool call_helpers(const Enemy& boss, const std::string& kind, float radius);
    // Eight coins flying out `height` above the boss, this peer's own: every player collects eight.
    static void own_coins(const Enemy& boss, float height);
    // What a boss's death leaves this peer's player besides its lasting gift: the eight coins, its trophy
    // and the gold banner with `line`, to the sound of dawn.
    static void reward(const Enemy& boss, float coin_height, const char* trophy, const std::string& line);
    // Flat on its back: rolls over in 0.6 s lifting to `lift`, drops to 0.3 m, lies 1.5 s, sinks
    // 2.5 m in 1.5 s and is freed.
    static void flip_and_sink(Enemy& boss, float lift);
    // Down into the ground or the sea, 3 m in 2.5 s, then freed.
    static void sink_away(Enemy& boss);
};

}  // namespace game
