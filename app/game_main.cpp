/*
 * Takes the process from its arguments to the engine's main loop. Bad options end the run before a
 * window opens; after that the background builds start, the App is initialised, the singletons go
 * under the tree's root, and the first scene is chosen by name. The order carries meaning: the
 * builds overlap the window's opening, and the textures are finished before a scene is entered.
 * The StartupReport marks between the stages split the start-up time.
 */
#include "app/game_main.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/data_paths.h"
#include "engine/core/startup_report.h"
#include "engine/app/app.h"
#include "engine/io/files.h"
#include "engine/scene/node.h"
#include "game/core/app_settings_engine.h"
#include "game/core/game_state.h"
#include "game/creatures/creature_kind.h"
#include "game/visual/proc_tex.h"
#include "game/core/settings.h"
#include "game/sound/sfx.h"
#include "game/net/net.h"
#include "game/ui/fps_overlay.h"
#include "game/scenes/main_menu.h"
#include "game/scenes/game_scene.h"
#include "game/world/island3d.h"

namespace {

// Singletons live above the scenes for the whole process and run while paused.
template <class T>
T* add_singleton(eng::SceneTree& tree, std::unique_ptr<T> node, const char* name) {
    // Name and process mode are set while the node is still outside the tree. The raw pointer is
    // taken before the move, since add_child receives the ownership and `node` is empty
    // afterwards.
    node->set_name(name);
    node->set_process_mode(eng::ProcessMode::ALWAYS);
    T* raw = node.get();
    tree.get_root()->add_child(std::move(node));
    return raw;
}

const char* const USAGE =
    "usage: tidefall [options]\n"
    "  --headless            no window, no sound card\n"
    "  --frames N            quit after N frames\n"
    "  --seconds S           quit after S seconds\n"
    "  --screenshot FILE     write a PNG of the last frame\n"
    "  --seed N              the random seed\n"
    "  --size WxH            the window's size\n"
    "  --touch               the touch controls\n"
    "  --user-dir DIR        settings and records in DIR\n"
    "  --startup-report      print start-up times and quit\n"
    "  --scene NAME          start in the scene NAME (main_menu, game)\n"
    "  --dev-night[=N], --dev-kind=WORD, --dev-drown, --dev-ship, --dev-yard=N, --dev-voyage,\n"
    "  --dev-ascent, --dev-forage, --dev-bottle, --dev-biome=swamp|high, --dev-wildlife,\n"
    "  --dev-go=lair|nest|cave|gulls|herd|den, --dev-trader   development starts (README)\n"
    "  --help                this text\n";

}  // namespace

// Returns 0 after the help text, 2 for a bad option or an unknown scene, 1 when the app fails to
// initialise, and otherwise what app.run() returns.
int game_main(const std::vector<std::string>& args, const std::function<void(eng::SceneTree&)>& before_run) {
    // Scanned ahead of the real parse, so help wins over a faulty option: "--bogus --help" prints
    // the usage and returns 0.
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        }
    eng::AppOptions opts;
    std::string error;
    if (!eng::parse_command_line(args, opts, error)) {
        std::fprintf(stderr, "tidefall: %s\n%s", error.c_str(), USAGE);
        return 2;
    }
    // What the engine's parser did not recognise lands in `rest`. Development flags are only let
    // through here, not acted on.
    for (const std::string& a : opts.rest)
        if (!game::GameScene::is_dev_flag(a)) {
            std::fprintf(stderr, "tidefall: unknown option %s\n%s", a.c_str(), USAGE);
            return 2;
        }
    eng::StartupReport::enable(opts.startup_report);
    eng::StartupReport::mark("main");
    if (!opts.user_dir.empty()) eng::UserDir::set_override(opts.user_dir);
    // Must be added before `opts` is handed to the App below.
    opts.shader_dirs.push_back(eng::shader_dir("game"));
    // The sound bank and every model's textures are made on worker threads while the window opens, so
    // start-up does not pay for them one after the other and the first run does not stutter. Nothing
    // asks for a texture before finish_build, nor draws on the global random source before Sfx starts.
    game::CreatureKind::add_voices();
    game::Sfx::start_build();
    game::ProcTex::start_build();
    game::Island3D::start_sea_maps();
    eng::App app(opts);
    if (!app.init()) return 1;
    eng::SceneTree& tree = app.tree();
    eng::StartupReport::mark("window");

    auto settings = std::make_unique<game::Settings>();
    // The engine is attached before the node joins the tree, so Settings never sits there without
    // one.
    settings->set_engine(std::make_unique<game::AppSettingsEngine>());
    add_singleton(tree, std::move(settings), "Settings");
    eng::StartupReport::mark("settings");
    add_singleton(tree, std::make_unique<game::Sfx>(), "Sfx");
    eng::StartupReport::mark("sounds");
    add_singleton(tree, std::make_unique<game::GameState>(), "GameState");
    add_singleton(tree, std::make_unique<game::Net>(), "Net");
    add_singleton(tree, std::make_unique<game::FpsOverlay>(), "FpsOverlay");
    game::ProcTex::finish_build();
    eng::StartupReport::mark("singletons");

    tree.register_scene("main_menu", [] { return std::make_unique<game::MainMenu>(); });
    // The flag is set inside the factory, so a run made under this name has it before the tree
    // receives the scene.
    tree.register_scene("game", [] {
        auto run = std::make_unique<game::GameScene>();
        run->build_over_frames = true;
        return run;
    });
    std::string start = opts.scene.empty() ? "main_menu" : opts.scene;
    // A wrong scene name shows up only here, with the window already open, because the names are
    // registered after the singletons.
    if (!tree.change_scene(start)) {
        std::fprintf(stderr, "tidefall: unknown scene %s\n", start.c_str());
        return 2;
    }
    tree.end_frame();
    eng::StartupReport::mark("scene");
    // An empty std::function tests false; calling one would throw std::bad_function_call. The
    // plain executable passes no hook.
    if (before_run) before_run(tree);
    return app.run();
}
