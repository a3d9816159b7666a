#pragma once
// A run started as a player starts one: built a step a frame, its first picture prepared behind
// black, at a preset, drawn by the tests' renderer; its user folder a temporary one of its own.
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/io/files.h"
#include "engine/render/camera3d.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene_tree.h"
#include "game/core/game_state.h"
#include "game/core/settings.h"
#include "game/net/net.h"
#include "game/player/player_fp.h"
#include "game/scenes/game_scene.h"

namespace render_test {

class StartedRun {
public:
    explicit StartedRun(const std::string& name)
        : _dir(std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()))) {
        eng::UserDir::set_override(_dir.string());
    }
    ~StartedRun() {
        eng::UserDir::set_override("");
        std::filesystem::remove_all(_dir);
    }
    StartedRun(const StartedRun&) = delete;
    StartedRun& operator=(const StartedRun&) = delete;

    // Builds a fresh run in `tree` and draws frames until its first picture shows; false if it never does.
    bool start(std::unique_ptr<eng::SceneTree>& tree, eng::Renderer& r, int preset, eng::IVec2 size) {
        _r = &r;
        _size = size;
        tree = std::make_unique<eng::SceneTree>();
        _tree = tree.get();
        auto* settings = tree->add_singleton<game::Settings>();
        tree->add_singleton<game::GameState>();
        auto* net = tree->add_singleton<game::Net>();
        settings->set_engine(std::make_unique<ToRenderer>(&r));
        settings->apply_preset(preset);
        net->in_room = net->is_host = true;
        net->world_seed = 7;
        auto run = std::make_unique<game::GameScene>();
        run->build_over_frames = true;
        scene = run.get();
        if (!tree->change_scene_to(std::move(run))) return false;
        tree->_apply_scene_change();
        for (int i = 0; i < 3000 && !shown(); ++i) frame();
        return shown();
    }
    bool shown() const {
        const game::PlayerFP* p = scene->player.get();
        return scene->built() && p && p->camera() && p->camera()->_first_drawn;
    }
    // One game frame of 1/60 s, then its picture; `around` runs just around the drawing.
    template <class Around = void (*)(bool)>
    void frame(Around around = [](bool) {}) {
        _tree->step_frame(1.0 / 60.0);
        around(true);
        _r->render_frame(*_tree, _size);
        around(false);
    }

    game::GameScene* scene = nullptr;

private:
    struct ToRenderer : game::SettingsEngine {
        eng::Renderer* r;
        explicit ToRenderer(eng::Renderer* renderer) : r(renderer) {}
        void set_render_settings(const eng::RenderSettings& rs) override { r->set_settings(rs); }
    };
    std::filesystem::path _dir;
    eng::SceneTree* _tree = nullptr;
    eng::Renderer* _r = nullptr;
    eng::IVec2 _size{1, 1};
};

}  // namespace render_test
