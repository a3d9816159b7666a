#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/scene_tree.h"

namespace eng {

class Window;
class Renderer;
class CanvasRenderer;

// What the command line asks for.
struct AppOptions {
    bool headless = false;
    std::string scene;           // start scene; empty: the game's default
    bool has_seed = false;
    int64_t seed = 0;
    int64_t frames = -1;         // quit after this many frames
    double seconds = -1.0;       // quit after this much (simulated, when headless) time
    std::string screenshot;      // PNG written after the last frame
    std::string user_dir;        // overrides the user data folder
    bool touch = false;
    bool startup_report = false;  // print start-up milestones, quit once the start is complete
    IVec2 size{1280, 720};
    bool has_size = false;
    std::vector<std::string> rest;  // arguments we do not know, kept for the game
    std::vector<std::string> shader_dirs;  // the game's shader folders, besides the engine's
};

// Parses the command line. False with a message for malformed values.
bool parse_command_line(const std::vector<std::string>& args, AppOptions& out, std::string& error);

// The main loop: events, input, fixed steps, frame update, timers and tweens, audio, drawing,
// deferred calls and frees; headless, the tree runs on fixed 1/60 s frames as fast as it can. On a
// software rasteriser the next frame's events and step run before the swap, while its threads finish
// the frame (not when a capped frame would sleep, nor before a scene change).
class App {
public:
    explicit App(AppOptions options);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    static App* get();

    SceneTree& tree() { return *_tree; }
    const AppOptions& options() const { return _options; }
    bool is_headless() const { return _options.headless; }
    Window* window() { return _window.get(); }
    Renderer* renderer() { return _renderer.get(); }
    CanvasRenderer* canvas() { return _canvas.get(); }

    // Opens the window and its context (nothing headless). False when no window can be made.
    bool init();
    int run();
    void quit(int code = 0);
    // Ends the run after this frame as --seconds would: the frame is drawn and the screenshot taken.
    void finish(int code = 0) {
        _finish = true;
        _exit_code = code;
    }
    bool is_quitting() const { return _quit; }

    void set_max_fps(int fps) { _max_fps = fps < 0 ? 0 : fps; }
    int max_fps() const { return _max_fps; }
    // A screen's own cap (a menu needs no more), which holds when the player's is higher or none; 0: none.
    void set_screen_max_fps(int fps) { _screen_max_fps = fps < 0 ? 0 : fps; }
    int frame_cap() const {
        if (_screen_max_fps == 0) return _max_fps;
        return _max_fps == 0 ? _screen_max_fps : std::min(_max_fps, _screen_max_fps);
    }
    double last_frame_time() const { return _last_frame_ms; }
    uint64_t frame_count() const { return _frames_run; }

    // Writes the back buffer as a PNG; false when headless.
    bool save_screenshot(const std::string& path);

private:
    bool _frame(double real_delta);
    // Events, input, fixed steps, the frame update and the sound of one frame.
    void _step(double real_delta);
    // Real seconds since the last step began (clamped), and now its start.
    double _real_delta();
    // Whether the next frame's step may run before this frame's swap.
    bool _may_step_ahead(bool last) const;
    bool _poll_events();

    AppOptions _options;
    std::unique_ptr<SceneTree> _tree;
    std::unique_ptr<Window> _window;
    std::unique_ptr<Renderer> _renderer;
    std::unique_ptr<CanvasRenderer> _canvas;
    bool _quit = false;
    bool _finish = false;
    int _exit_code = 0;
    int _max_fps = 0;
    int _screen_max_fps = 0;
    double _last_frame_ms = 0.0;
    uint64_t _last_swap_usec = 0;    // when the last frame was shown
    uint64_t _last_step_usec = 0;    // when the last step began
    uint64_t _frame_start_usec = 0;  // when the step of the frame being drawn began
    bool _stepped_ahead = false;     // the next frame's step already ran, before this frame's swap
    double _ahead_delta = 0.0;       // its real delta
    double _longest_gap_ms = 0.0;    // between two frames shown, since the first
    uint64_t _frames_run = 0;
    double _time_run = 0.0;
};

}  // namespace eng
