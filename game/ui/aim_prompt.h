#pragma once
// What the crosshair says about the thing it rests on: the aim ring's target and the prompt text.
// A pure function of what is aimed, the tool in hand and the device, so every row can be tested.
#include <string>

namespace game {

struct AimTarget {
    enum Kind { NONE, CREATURE, STRUCTURE, TURRET, SHIPYARD, DOUSED_TORCH, ROCK, TREE, DIG, FORAGE };
    Kind kind = NONE;
    std::string name;         // display name (creatures, structures, turret level)
    double ratio = 1.0;       // health fraction
    double hp = 0.0, max_hp = 0.0;
    double reload = 1.0;      // turret: reload progress, 1 loaded
    int repair_wood = 2;      // turret: what an axe repair costs this player
    int ship_stage = 0, stage_count = 6;
    bool ship_broken = false;
    bool ore = false;         // rock
    bool snag = false, ancient = false;  // tree
    std::string dig;          // dig material word
    std::string forage;       // "hive", "berry" or "gullnest"
    bool full = true;         // forage: food to take
    double dig_progress = 0.0;
};

struct AimView {
    double ring = 0.0;
    std::string text;
};

// Tools in hand: 0 axe, 1 shovel, 2 pick.
AimView aim_prompt(const AimTarget& t, int tool, bool touch);

// "1 дерево", "2 дерева", "5 деревьев".
std::string wood_count_text(int n);

}  // namespace game
