#pragma once
// The run's nodes as most code reaches them, each null outside a run or once freed. GameState holds
// them; code that needs nothing else of the run includes only this.
namespace eng {
class Node3D;
}

namespace game {

class IslandLink;
class PlayerLink;

eng::Node3D* run_world();  // where a run's effects and thrown things are placed
IslandLink* run_island();
eng::Node3D* run_player();  // the local player's body
PlayerLink* run_player_link();
eng::Node3D* run_camp();

}  // namespace game
