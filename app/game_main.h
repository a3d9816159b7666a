#pragma once
// The game's process: parses the command line, opens the app, makes the singletons and the scenes and
// runs until the player quits. The tidefall executable is this; a play-testing driver adds a node first.
#include <functional>
#include <string>
#include <vector>

namespace eng {
class SceneTree;
}

int game_main(const std::vector<std::string>& args, const std::function<void(eng::SceneTree&)>& before_run = {});
