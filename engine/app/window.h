#pragma once
#include <string>

#include "engine/core/math.h"

struct SDL_Window;

namespace eng {

enum class WindowMode { WINDOWED, FULLSCREEN, BORDERLESS };

// Worker threads for Mesa's software rasteriser on a machine of `cores` cores. Past about six, a frame at
// our sizes gets no faster, while every added thread costs CPU in tile setup and wake-ups.
int software_raster_threads(unsigned cores);
// Sets LP_NUM_THREADS from the above unless the user set it; GPU drivers ignore it. Call before SDL
// loads the GL library (Mesa reads it once per process, when its screen is made).
void prefer_software_raster_threads();

// An SDL2 window with an OpenGL 3.3 core context (entry points through libepoxy).
// Works under SDL_VIDEODRIVER=offscreen with Mesa's software renderer.
class Window {
public:
    Window() = default;
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Returns false (and says why on stderr) when no window or context can be made.
    bool create(const std::string& title, IVec2 size, bool hidden = false, int msaa_samples = 0);
    void destroy();
    bool is_open() const { return _window != nullptr; }

    void swap();
    IVec2 size() const;           // in screen units
    IVec2 drawable_size() const;  // in pixels
    void set_size(IVec2 size);
    void set_mode(WindowMode mode);
    WindowMode mode() const { return _mode; }
    bool set_vsync(bool on);
    void set_title(const std::string& title);
    // Captures or frees the mouse (relative motion while captured).
    void set_mouse_captured(bool captured);
    // The pointer to the window's centre; false without a window, else `at` is that point.
    bool centre_mouse(Vec2& at);
    bool mouse_captured() const { return _captured; }
    void set_text_input(bool on);

    SDL_Window* sdl_window() const { return _window; }

private:
    SDL_Window* _window = nullptr;
    void* _context = nullptr;
    WindowMode _mode = WindowMode::WINDOWED;
    bool _captured = false;
};

}  // namespace eng
