// tidefall: the game's executable.
#include <string>
#include <vector>

#include "app/game_main.h"

int main(int argc, char** argv) { return game_main(std::vector<std::string>(argv + 1, argv + argc)); }
