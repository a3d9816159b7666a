#include "engine/app/window.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace eng {

namespace {

// Keeps the GL driver's libraries (Mesa, its DRI driver, LLVM) mapped for the whole process once a
// context has loaded them: a new window or App after SDL_Quit does not load them again, and what they
// keep to exit stays attributable to them (LeakSanitizer names leaks by library; see tools/lsan.supp).
void pin_gl_driver() {
    static bool pinned = false;
    if (pinned) return;
    pinned = true;
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            const char* n = info->dlpi_name;
            if (n && *n &&
                (std::strstr(n, "mesa") || std::strstr(n, "_dri") || std::strstr(n, "gallium") ||
                 std::strstr(n, "glapi") || std::strstr(n, "LLVM")))
                static_cast<std::vector<std::string>*>(out)->push_back(n);
            return 0;
        },
        &names);
    for (const std::string& n : names) dlopen(n.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace

int software_raster_threads(unsigned cores) {
    constexpr unsigned MOST = 6;
    if (cores == 0) return MOST;  // unknown: Mesa's own default would be the core count
    return static_cast<int>(cores < MOST ? cores : MOST);
}

void prefer_software_raster_threads() {
    const std::string n = std::to_string(software_raster_threads(std::thread::hardware_concurrency()));
    setenv("LP_NUM_THREADS", n.c_str(), 0);
}

Window::~Window() { destroy(); }

bool Window::create(const std::string& title, IVec2 size, bool hidden, int msaa_samples) {
    if (_window) return true;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        prefer_software_raster_threads();
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            std::fprintf(stderr, "tidefall: no video: %s\n", SDL_GetError());
            return false;
        }
        // The GL library stays loaded while video is up: SDL would unload it with the last window, and
        // loading Mesa anew for every window is slow (and leaves its allocations nameless to LeakSanitizer).
        SDL_GL_LoadLibrary(nullptr);
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // Nothing tests depth or stencil in the window (the 3D picture is drawn in the renderer's own
    // targets): without them a software rasteriser copies the finished picture in by a fast path.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, msaa_samples > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, msaa_samples);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (hidden) flags |= SDL_WINDOW_HIDDEN;
    _window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.x, size.y, flags);
    if (!_window) {
        std::fprintf(stderr, "tidefall: cannot open a window: %s\n", SDL_GetError());
        return false;
    }
    _context = SDL_GL_CreateContext(_window);
    if (!_context) {
        std::fprintf(stderr, "tidefall: no OpenGL 3.3 core context: %s\n", SDL_GetError());
        SDL_DestroyWindow(_window);
        _window = nullptr;
        return false;
    }
    SDL_GL_MakeCurrent(_window, _context);
    pin_gl_driver();
    return true;
}

void Window::destroy() {
    if (_context) SDL_GL_DeleteContext(_context);
    if (_window) SDL_DestroyWindow(_window);
    _context = nullptr;
    _window = nullptr;
}

void Window::swap() {
    if (_window) SDL_GL_SwapWindow(_window);
}

IVec2 Window::size() const {
    IVec2 s(0);
    if (_window) SDL_GetWindowSize(_window, &s.x, &s.y);
    return s;
}

IVec2 Window::drawable_size() const {
    IVec2 s(0);
    if (_window) SDL_GL_GetDrawableSize(_window, &s.x, &s.y);
    return s;
}

void Window::set_size(IVec2 s) {
    if (_window && s.x > 0 && s.y > 0) SDL_SetWindowSize(_window, s.x, s.y);
}

void Window::set_mode(WindowMode mode) {
    if (!_window) return;
    _mode = mode;
    Uint32 f = mode == WindowMode::FULLSCREEN ? SDL_WINDOW_FULLSCREEN
               : mode == WindowMode::BORDERLESS ? SDL_WINDOW_FULLSCREEN_DESKTOP
                                                : 0;
    SDL_SetWindowFullscreen(_window, f);
}

bool Window::set_vsync(bool on) { return _window && SDL_GL_SetSwapInterval(on ? 1 : 0) == 0; }

void Window::set_title(const std::string& title) {
    if (_window) SDL_SetWindowTitle(_window, title.c_str());
}

void Window::set_mouse_captured(bool captured) {
    _captured = captured;
    if (_window) SDL_SetRelativeMouseMode(captured ? SDL_TRUE : SDL_FALSE);
}

bool Window::centre_mouse(Vec2& at) {
    if (!_window) return false;
    int w = 0, h = 0;
    SDL_GetWindowSize(_window, &w, &h);
    SDL_WarpMouseInWindow(_window, w / 2, h / 2);
    at = Vec2(static_cast<float>(w / 2), static_cast<float>(h / 2));
    return true;
}

void Window::set_text_input(bool on) {
    if (on)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
}

}  // namespace eng
