#pragma once
// GameScene: the root of one run. Entering it resets the run state and builds the run in a fixed
// order, because every peer must draw the same values from the world generator in the same order.
// With `preview` set (by the main menu, before it enters) it builds only the menu's backdrop.
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/rng.h"
#include "engine/render/environment.h"
#include "engine/scene/node.h"
#include "game/core/services.h"

namespace eng {
class Camera3D;
class CanvasLayer;
class ColorRect;
class CpuParticles3D;
class DirectionalLight3D;
class Node3D;
class SceneTree;
}  // namespace eng

namespace game {

class Camp;
class DayCycle;
class EnemySpawner;
class ForestBatch;
class Hud;
class GameOver;
class Island3D;
class PlayerFP;
class NetGame;

class GameScene : public eng::Node, public RunScene {
public:
    static constexpr double FADE_IN = 1.4;      // seconds of the fade from black
    static constexpr float ORBIT_SPEED = 0.04f;  // radians per second
    static constexpr float CANOPY_CLEAR = 1.5f;  // metres the backdrop's camera keeps over a crown
    static constexpr float CANOPY_REACH = CANOPY_CLEAR + 8.0f;
    static constexpr int MOTES = 80;             // at full particles
    // The run's first picture (uploads, the driver's shader builds) is prepared behind the black over
    // frames of about this many milliseconds; the fade starts once it is on screen, or after this many
    // frames at most.
    static constexpr double FIRST_DRAW_BUDGET_MS = 30.0;
    static constexpr int FADE_WAIT_FRAMES = 90;

    GameScene();
    // The development start flags that a run reads ("--dev-night", "--dev-yard=N", ...).
    static bool is_dev_flag(const std::string& arg);
    ~GameScene() override;

    Island3D* island = nullptr;     // also `island` of GameState
    eng::Node3D* world = nullptr;   // parent of everything in the world; also `world` of GameState
    eng::Handle<Camp> camp;         // also `camp` of GameState
    eng::Handle<PlayerFP> player;   // also `player` of GameState; none in the preview
    Hud* hud = nullptr;             // the run's overlay
    bool preview = false;           // set before the scene enters: build the backdrop only
    // Set before the scene enters: the run is built a step a frame, behind black (it has no camera
    // and no screens before its last step). A networked run's messages wait for its handlers meanwhile.
    bool build_over_frames = false;
    NetGame* net = nullptr;         // networked runs only
    EnemySpawner* spawner = nullptr;

    // A won run goes on without end (the end screen's button; on clients the host's "endless").
    void continue_endless() override;
    void hold_spawner(bool on) override;
    // The yaw that turns a player at `from` (forward -z) toward the nearest member of "trees";
    // false when there is none.
    static bool yaw_to_nearest_tree(const eng::SceneTree& tree, const eng::Vec3& from, float& yaw);

    void _ready() override;
    void _process(double delta) override;
    void _exit_tree() override;

    // The run's daytime environment and sun as the scene makes them (the day cycle takes over from there).
    static void apply_look(eng::Environment& e);
    static void setup_sun(eng::DirectionalLight3D& sun);

    // Read-outs for tests and the menu's backdrop.
    const eng::Rng& world_rng() const { return _rng; }
    uint64_t world_state() const { return _world_state; }  // the generator once the world stands
    eng::Environment* environment() const { return _env.get(); }
    eng::DirectionalLight3D* sun() const { return _sun; }
    eng::Camera3D* camera() const { return _camera; }
    DayCycle* cycle() const { return _cycle; }
    eng::ColorRect* fade() const { return _fade; }
    float orbit() const { return _orbit; }
    // The backdrop camera's lowest height over the crowns at p (far below everything away from them).
    float canopy_floor(const eng::Vec3& p) const;
    eng::CpuParticles3D* motes() const { return _motes; }
    // A finished ship launched at once from a yard just ahead of the player (the run at sea).
    bool dev_launch();
    // The player in the nearest deep swamp or highland away from the camp (IslandMap's biome id).
    void dev_biome(int biome);

    // Whether every step of the build has run: at once, or a step a frame for the backdrop and a run
    // built over frames.
    bool built() const { return _next_step >= _steps.size(); }

private:
    std::unique_ptr<eng::Node> _later;  // one of each thing made later, outside the tree
    // Glow, ambient occlusion, fog and shadow quality from the user's settings.
    void _apply_settings();
    // A loss sounds at once; the end-of-run screen shows itself after its own delays.
    void _on_died();
    void _plan_build();
    bool _build_next();  // true while steps are left
    void _begin_build();
    void _build_camp();
    void _build_sites();
    void _build_run();
    void _build_environment();
    void _build_motes();
    void _place_motes();
    void _build_preview();
    void _add_player();
    void _make_camera();
    void _make_day_cycle(double speed, double t);
    void _place_camera(double delta);
    void _gather_canopy();
    void _fade_in();
    bool _first_picture_shown() const;
    void _start_fade();
    void _release_report(const char* step);
    void _build_later();
    void _dev_start(EnemySpawner* spawner);
    void _dev_yard(int stages);
    void _dev_wildlife(EnemySpawner* spawner);
    eng::Vec3 _dev_spot(float dist, float turn) const;
    void _dev_forage();
    void _dev_go(const std::string& where);
    void _dev_bottle();
    void _dev_trader();
    void _dev_dump_placed(int phase);  // -1: as the run is built

    std::vector<std::function<bool()>> _steps;  // the build; a step answering false runs again
    size_t _next_step = 0;
    ForestBatch* _forest = nullptr;
    eng::Rng _rng;  // the world generator
    uint64_t _world_state = 0;
    eng::EnvironmentRef _env;  // its sky is the background
    eng::DirectionalLight3D* _sun = nullptr;
    eng::CanvasLayer* _fade_layer = nullptr;
    eng::ColorRect* _fade = nullptr;
    bool _fade_due = false;     // the fade waits for the first picture
    int _fade_wait = 0;         // frames it has waited
    bool _report_held = false;  // the start-up report waits for the run's first picture
    eng::Camera3D* _camera = nullptr;
    DayCycle* _cycle = nullptr;
    float _orbit = 0.0f;  // radians
    // The backdrop's tree crowns near its orbit, as boxes seen from above with their tops.
    struct CanopyBox {
        eng::Vec2 lo, hi;
        float top;
    };
    std::vector<CanopyBox> _canopy;
    eng::CpuParticles3D* _motes = nullptr;
    GameOver* _game_over = nullptr;
};

}  // namespace game
