#pragma once
// The rising sea. The schedule is class-level: the level at any moment follows from the clock alone,
// so every peer computes the same water without messages. The live sea (one per run) moves the
// island's water, sinks what it covers, wears down flooded structures on the authority, warns the
// camp, takes the local player's breath, slows wading, and ends the run at the summit.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/scene/node.h"

namespace eng {
class Node3D;
}

namespace game {


class Flood : public eng::Node {
public:
    static constexpr double RISE_MIN = 0.25;  // smallest rise of one night, metres
    static constexpr double RISE_MAX = 0.35;  // largest rise of one night
    static constexpr int THIRD_NIGHT = 15;    // the island's upper third is shaped to this night's total
    static constexpr int SUMMIT_NIGHT = 20;   // the island's top 1 % is shaped to this night's total
    static constexpr double SUMMIT_ABOVE = 0.55;

    static constexpr double WADE_DEPTH = 0.55;    // walking is unhindered up to this depth
    static constexpr double DROWN_DEPTH = 1.3;    // deeper, breath runs out
    static constexpr double BREATH = 2.0;         // seconds
    static constexpr double DROWN_DPS = 9.0;
    static constexpr double PLANT_DEPTH = 0.2;    // water over a tree's or rock's base that sinks it
    static constexpr double STRUCT_DEPTH = 0.12;  // water over a structure's base before damage
    static constexpr double STRUCT_RATE = 0.012;  // share of max hit points a second at 0.3 m

    // Rise of one night; 0 for nights before the first.
    static double rise_of(int64_t night);
    // The last night a run can count: a day and night take 330 s, so 1000 are over 90 hours of play.
    static constexpr int64_t MAX_NIGHTS = 1000;
    // Sum of rise_of(1 .. nights), nights bounded by MAX_NIGHTS; 0 for no nights.
    static double level_after(int64_t nights);
    // Scheduled level at a moment of the run: day from 1, phase 0 .. 3 (day, evening, night, dawn),
    // progress of the phase 0 ... 1. The water moves only at night, along an S-curve.
    static double level_at(int64_t day, int phase, double progress);

    // Shared by the class: the live sea, the current level above the run's start, the frozen level.
    static inline eng::Handle<Flood> inst;
    static inline double cur = 0.0;
    static inline double frozen = -1.0;  // -1 while the tide runs
    // Holds the tide at the present level (endless play).
    static void freeze();

    Flood();
    ~Flood() override;

    double depth = 0.0;  // the local player's water depth
    double breath = BREATH;
    bool drowning = false;
    float land_left = 1.0f;

    double wade_mult() const;
    std::string hud_text() const;

    void _enter_tree() override;
    void _exit_tree() override;
    void _process(double delta) override;

private:
    void _on_phase(int phase);
    void _nature_check();
    void _camp_warning();
    void _update_player(double delta);
    void _structure_damage(double dt);

    double _half_t = 0.0, _struct_t = 0.0, _drown_t = 0.0;
    bool _warned = false;
};

}  // namespace game
