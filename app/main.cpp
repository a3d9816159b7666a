// tidefall: the game's executable.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/app/app.h"
#include "engine/scene/node.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    eng::AppOptions opts;
    std::string error;
    if (!eng::parse_command_line(args, opts, error)) {
        std::fprintf(stderr, "tidefall: %s\n", error.c_str());
        return 2;
    }
    eng::App app(opts);
    if (!app.init()) return 1;
    eng::SceneTree& tree = app.tree();
    tree.register_scene("main_menu", [] { return std::make_unique<eng::Node>("main_menu"); });
    tree.register_scene("game", [] { return std::make_unique<eng::Node>("game"); });
    std::string start = opts.scene.empty() ? "main_menu" : opts.scene;
    if (!tree.change_scene(start)) {
        std::fprintf(stderr, "tidefall: unknown scene %s\n", start.c_str());
        return 2;
    }
    tree.end_frame();
    return app.run();
}
