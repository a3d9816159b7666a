/*
 * Takes the program from its arguments to its exit code. parse_command_line fills AppOptions, init
 * opens the window, renderer, canvas, input and audio and must succeed before run, and run repeats
 * _frame until quit has been recorded. A frame steps the tree, draws it, ends it and swaps; with a
 * software renderer the next frame's step may come before the swap, and _stepped_ahead,
 * _ahead_delta and _frame_start_usec carry that step into the next _frame. In a headless run the
 * window, renderer and canvas stay null, so drawing and swapping are skipped.
 */
#include "engine/app/app.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "engine/app/sdl_input.h"
#include "engine/core/data_paths.h"
#include "engine/app/window.h"
#include "engine/audio/audio_server.h"
#include "engine/core/clock.h"
#include "engine/core/startup_report.h"
#include "engine/render/camera3d.h"
#include "engine/render/image.h"
#include "engine/render/renderer.h"
#include "engine/render/world3d.h"
#include "engine/ui/canvas_renderer.h"

namespace eng {

namespace {
App* g_app = nullptr;

// Accepts the text only if all of it is a number: "12x" fails because parsing stops at the x.
// Empty text needs its own test, since strtoll would return 0 with the end already reached. On
// failure `out` is left as it was.
bool parse_int(const std::string& s, int64_t& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (!end || *end != '\0') return false;
    out = v;
    return true;
}

// The finite test turns away "nan" and "inf", and also "1e999", which strtod returns as infinity.
bool parse_real(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (!end || *end != '\0' || !std::isfinite(v)) return false;
    out = v;
    return true;
}
}  // namespace

// Expects `error` to be empty on entry, because the number options add their own message only when
// none is set. Unknown arguments are not errors but go to `rest`, and after a failure `out` keeps
// the options read so far.
bool parse_command_line(const std::vector<std::string>& args, AppOptions& out, std::string& error) {
    // Takes the argument after the option and moves `i` onto it, so the main loop does not read
    // the value as an option.
    auto need = [&](size_t& i, std::string& v) {
        if (i + 1 >= args.size()) {
            error = args[i] + " needs a value";
            return false;
        }
        v = args[++i];
        return true;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string v;
        if (a == "--headless") {
            out.headless = true;
        } else if (a == "--touch") {
            out.touch = true;
        } else if (a == "--startup-report") {
            out.startup_report = true;
        } else if (a == "--scene") {
            if (!need(i, v)) return false;
            out.scene = v;
        } else if (a == "--seed") {
            // A trailing "--seed" keeps the message from `need`; "--seed abc" leaves `error` empty
            // and gets the one about a whole number.
            if (!need(i, v) || !parse_int(v, out.seed)) return error.empty() ? (error = "--seed needs a whole number", false) : false;
            out.has_seed = true;
        } else if (a == "--frames") {
            // Negative counts are refused here because _frame reads a negative limit as no limit.
            if (!need(i, v) || !parse_int(v, out.frames) || out.frames < 0)
                return error.empty() ? (error = "--frames needs a whole number >= 0", false) : false;
        } else if (a == "--seconds") {
            if (!need(i, v) || !parse_real(v, out.seconds) || out.seconds < 0)
                return error.empty() ? (error = "--seconds needs a number >= 0", false) : false;
        } else if (a == "--screenshot") {
            if (!need(i, v)) return false;
            out.screenshot = v;
        } else if (a == "--user-dir") {
            if (!need(i, v)) return false;
            out.user_dir = v;
        } else if (a == "--size") {
            if (!need(i, v)) return false;
            auto x = v.find('x');
            int64_t w = 0, h = 0;
            // Both sides are range-checked as 64-bit values before being narrowed to int. "1280x"
            // fails too, as its second half is empty.
            if (x == std::string::npos || !parse_int(v.substr(0, x), w) || !parse_int(v.substr(x + 1), h) || w < 64 ||
                h < 64 || w > 16384 || h > 16384) {
                error = "--size needs WxH";
                return false;
            }
            out.size = IVec2(static_cast<int>(w), static_cast<int>(h));
            out.has_size = true;
        } else {
            out.rest.push_back(a);
        }
    }
    return true;
}

App::App(AppOptions options) : _options(std::move(options)), _tree(std::make_unique<SceneTree>()) { g_app = this; }

App::~App() {
    // Teardown runs against the order of dependence: input lets go of the window first, the tree
    // goes while the renderer still exists, and canvas and renderer go before the window, whose GL
    // context they need to release their objects. SDL itself closes last.
    if (!_options.headless) attach_sdl_input(nullptr);
    _tree.reset();
    if (_canvas) _canvas.reset();
    if (_renderer) _renderer->shutdown();
    _renderer.reset();
    AudioServer::get().close_device();
    _window.reset();
    if (g_app == this) g_app = nullptr;
    if (!_options.headless) SDL_Quit();
}

App* App::get() { return g_app; }

bool App::init() {
    // Returns before any SDL call, so a headless run needs no display.
    if (_options.headless) return true;
    prefer_software_raster_threads();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "tidefall: SDL: %s\n", SDL_GetError());
        return false;
    }
    StartupReport::mark("sdl");
    _window = std::make_unique<Window>();
    if (!_window->create("Tidefall", _options.size, false)) return false;
    StartupReport::mark("gl_context");
    _renderer = std::make_unique<Renderer>();
    if (!_renderer->init(eng::shader_dir(), _options.shader_dirs)) return false;  // the shader's log is on stderr already
    StartupReport::mark("renderer");
    _canvas = std::make_unique<CanvasRenderer>();
    std::vector<std::string> dirs{eng::shader_dir()};
    dirs.insert(dirs.end(), _options.shader_dirs.begin(), _options.shader_dirs.end());
    if (!_canvas->init(dirs)) {
        std::fprintf(stderr, "tidefall: the interface shader does not build\n");
        return false;
    }
    StartupReport::mark("canvas");
    attach_sdl_input(_window.get());
    // No sound card: the server falls back to SDL's dummy driver and the game runs on silently.
    AudioServer::get().open_device();
    return true;
}

// Only records the request: the frame in progress runs on, and the loops look at the flag
// afterwards. A later call replaces the code.
void App::quit(int code) {
    _quit = true;
    _exit_code = code;
}

bool App::_poll_events() {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        if (ev.type == SDL_QUIT) {
            quit(0);
            // Goes on draining the queue after a quit request instead of leaving events behind.
            continue;
        }
        dispatch_sdl_event(ev, _window.get(), _tree.get());
    }
    return !_quit;
}

void App::_step(double real_delta) {
    if (!_options.headless) _poll_events();
    flush_input_events(_tree.get());  // scripted and injected events
    // The fixed physics steps that fit the elapsed time, possibly none, come before the single
    // variable-length process call, so process sees their results.
    int steps = _tree->physics_steps_for(real_delta);
    for (int i = 0; i < steps; ++i) _tree->physics_step();
    _tree->process(real_delta);
    // Done after process, so that sound is placed by where the camera stands in this frame.
    if (auto world = World3D::for_tree(_tree.get()))
        if (Camera3D* cam = world->get_camera()) AudioServer::get().set_listener(cam->get_global_transform());
    AudioServer::get().update(real_delta);
}

double App::_real_delta() {
    const uint64_t now = Clock::ticks_usec();
    double delta = static_cast<double>(now - _last_step_usec) / 1e6;
    // The full time is stored even when the result is clamped: after a 2 s stall the step gets
    // 0.25 s and the other 1.75 s are dropped, not caught up later.
    _last_step_usec = now;
    return delta > 0.25 ? 0.25 : delta;  // a stall (debugger, window drag) must not flood the fixed steps
}

bool App::_may_step_ahead(bool last) const {
    if (last || _quit || !_window || !_renderer->is_software() || _tree->is_scene_change_pending()) return false;
    // A capped frame that would sleep reads its input after the sleep, as before.
    const int cap = frame_cap();
    // With a cap of 60 the frame's share is about 16,667 µs: at 10,000 µs spent the answer is no,
    // at 18,000 µs yes.
    return cap <= 0 || static_cast<double>(Clock::ticks_usec() - _frame_start_usec) >= 1e6 / cap;
}

bool App::_frame(double real_delta) {
    // If the previous call already stepped this frame, only its drawing and closing are left, and
    // its start time is already set.
    if (!_stepped_ahead) {
        _frame_start_usec = _last_step_usec;
        _step(real_delta);
    }
    _stepped_ahead = false;
    // Copied because stepping ahead overwrites _frame_start_usec before this frame's duration is
    // worked out.
    const uint64_t started = _frame_start_usec;
    if (_window) _canvas->draw_window(*_renderer, *_tree, _window->drawable_size(), _window->size());
    ++_frames_run;
    _time_run += real_delta;
    // The small tolerance absorbs rounding: sixty additions of 1/60 may land just under 1.0 and
    // would otherwise cost an extra frame.
    bool last = (_options.frames >= 0 && static_cast<int64_t>(_frames_run) >= _options.frames) ||
                (_options.seconds >= 0 && _time_run + 1e-9 >= _options.seconds) || _finish;
    // Captured before the swap, after which the back buffer's contents are no longer defined.
    if (last && _window && !_options.screenshot.empty()) {
        if (!save_screenshot(_options.screenshot)) std::fprintf(stderr, "tidefall: cannot write %s\n", _options.screenshot.c_str());
    }
    // A software rasteriser's threads finish this frame before the swap can show it: the next frame's
    // step runs meanwhile, on input read just before it, as it would after the swap.
    bool ended = false, complete = false;
    // Must run exactly once per frame: before the next step when stepping ahead, otherwise after
    // the swap. `ended` keeps the two places from both doing it.
    auto end = [&] {
        _tree->end_frame();
        ended = true;
        complete = _options.startup_report && StartupReport::pending() == 0;
    };
    if (_may_step_ahead(last)) {
        end();
        if (!complete) {
            _renderer->flush();
            // Kept so that run can hand the same delta to the next _frame, and _time_run adds the
            // time the step really used.
            _ahead_delta = _real_delta();
            _frame_start_usec = _last_step_usec;
            _step(_ahead_delta);
            _renderer->prepare_frame(*_tree, _window->drawable_size());
            _stepped_ahead = true;
        }
    }
    if (_window) _window->swap();
    const uint64_t shown = Clock::ticks_usec();
    // The first frame has no earlier swap to measure from.
    if (_frames_run > 1) _longest_gap_ms = std::max(_longest_gap_ms, static_cast<double>(shown - _last_swap_usec) / 1000.0);
    _last_swap_usec = shown;
    _last_frame_ms = static_cast<double>(shown - started) / 1000.0;
    if (!ended) end();
    if (_frames_run == 1) StartupReport::mark("first_frame");
    if (complete) {
        // The longest wait between two pictures on the way: what a player sees as a hitch.
        StartupReport::value("longest_frame", _longest_gap_ms);
        StartupReport::mark("complete");
        last = true;
    }
    // Passes the current code back, so ending on a limit does not erase one set by an earlier
    // quit.
    if (last) quit(_exit_code);
    return !_quit;
}

int App::run() {
    if (_options.frames == 0) return _exit_code;
    if (_options.headless) {
        // Headless frames advance by exactly one physics tick, without sleeping or reading the
        // clock for the delta, so simulated time does not depend on the machine's speed.
        const double step = 1.0 / SceneTree::PHYSICS_TICKS_PER_SECOND;
        while (!_quit) _frame(step);
        return _exit_code;
    }
    // Starts the clock here, so time spent in init does not count towards the first delta.
    _last_step_usec = Clock::ticks_usec();
    // A frame already stepped is drawn, even when its step asked to quit, as it was before the swap moved.
    while (!_quit || _stepped_ahead) {
        _frame(_stepped_ahead ? _ahead_delta : _real_delta());
        if (_stepped_ahead) continue;  // it ran past the cap already
        if (const int cap = frame_cap(); cap > 0 && !_quit) {
            const double budget = 1e6 / cap;
            // Measured from the frame's start, so work counts against the budget: at a cap of 50,
            // 12,000 µs of work leaves 8,000 µs of sleep.
            const double spent = static_cast<double>(Clock::ticks_usec() - _frame_start_usec);
            if (spent < budget) std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int64_t>(budget - spent)));
        }
    }
    return _exit_code;
}

bool App::save_screenshot(const std::string& path) {
    Image img;
    // Stops at the first failure, and gives false when there is no renderer, as in a headless run.
    return _renderer && _renderer->capture(img) && img.save_png(path);
}

}  // namespace eng
