/*
 * Passes settings on to the engine's window, renderer, app and audio server, and reads a few facts
 * back from them. Window calls go through open_window, so in a headless run the setters for the
 * window do nothing, is_fullscreen answers false and refresh_rate answers 0.
 */
#include "game/core/app_settings_engine.h"

#include <SDL2/SDL.h>

#include <algorithm>

#include "engine/app/app.h"
#include "engine/app/window.h"
#include "engine/audio/audio_server.h"
#include "engine/render/renderer.h"

namespace game {

namespace {
// Null without an app, in a headless run or once the window is closed, so callers need just one
// test.
eng::Window* open_window() {
    eng::App* app = eng::App::get();
    eng::Window* w = app && !app->is_headless() ? app->window() : nullptr;
    return w && w->is_open() ? w : nullptr;
}
}  // namespace

bool AppSettingsEngine::is_fullscreen() const {
    eng::Window* w = open_window();
    // Any mode other than WINDOWED counts as fullscreen, not just the one set_fullscreen sets.
    return w && w->mode() != eng::WindowMode::WINDOWED;
}

void AppSettingsEngine::set_fullscreen(bool on) {
    if (eng::Window* w = open_window()) w->set_mode(on ? eng::WindowMode::FULLSCREEN : eng::WindowMode::WINDOWED);
}

bool AppSettingsEngine::has_screen() const { return open_window() != nullptr; }

void AppSettingsEngine::resize_window(int w, int h) {
    eng::Window* win = open_window();
    if (!win || w <= 0 || h <= 0) return;
    SDL_Rect area{0, 0, w, h};
    int display = SDL_GetWindowDisplayIndex(win->sdl_window());
    // SDL returns 0 on success. Without usable bounds the area is made 40 higher than the request,
    // so the subtraction below gives h back and the requested size is kept.
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &area) != 0) area = SDL_Rect{0, 0, w, h + 40};
    int fit_w = std::min(w, area.w);
    // A request of 1920x1080 in a usable area of 1920x1040 becomes 1920x1000, placed 20 below the
    // area's top. The inner max keeps the height at 1 or more.
    int fit_h = std::min(h, std::max(area.h - 40, 1));
    win->set_size({fit_w, fit_h});
    SDL_SetWindowPosition(win->sdl_window(), area.x + (area.w - fit_w) / 2, area.y + (area.h - fit_h) / 2);
}

void AppSettingsEngine::set_render_settings(const eng::RenderSettings& rs) {
    if (eng::Renderer* r = eng::Renderer::get_singleton()) r->set_settings(rs);
}

bool AppSettingsEngine::software_renderer() const {
    eng::App* app = eng::App::get();
    const eng::Renderer* r = app ? app->renderer() : nullptr;
    return r && r->is_software();
}

double AppSettingsEngine::refresh_rate() const {
    eng::Window* w = open_window();
    SDL_DisplayMode mode;
    if (!w) return 0.0;
    int display = SDL_GetWindowDisplayIndex(w->sdl_window());
    // The mode is filled in only when the call succeeds, so it is not read before this test. A
    // result of 0 means the rate is unknown.
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0.0;
    return mode.refresh_rate > 0 ? mode.refresh_rate : 0.0;
}

void AppSettingsEngine::set_vsync(bool on) {
    if (eng::Window* w = open_window()) w->set_vsync(on);
}

void AppSettingsEngine::set_max_fps(int fps) {
    if (eng::App* app = eng::App::get()) app->set_max_fps(fps);
}

bool AppSettingsEngine::has_bus(const std::string& name) const {
    return eng::AudioServer::get().get_bus_index(name) >= 0;
}

void AppSettingsEngine::add_bus(const std::string& name, const std::string& send) {
    eng::AudioServer::get().add_bus(name, send);
}

void AppSettingsEngine::set_bus_volume_db(const std::string& name, float db) {
    eng::AudioServer::get().set_bus_volume_db(name, db);
}

void AppSettingsEngine::set_bus_mute(const std::string& name, bool mute) { eng::AudioServer::get().set_bus_mute(name, mute); }

}  // namespace game
