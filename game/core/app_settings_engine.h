#pragma once
// Applies settings to the running app: window mode, size, vsync and frame cap, the renderer's
// display and quality settings, and the audio buses.
#include "game/core/settings.h"

namespace game {

class AppSettingsEngine : public SettingsEngine {
public:
    bool is_fullscreen() const override;
    void set_fullscreen(bool on) override;
    bool has_screen() const override;
    void resize_window(int w, int h) override;
    void set_render_settings(const eng::RenderSettings& rs) override;
    void set_vsync(bool on) override;
    void set_max_fps(int fps) override;
    bool has_bus(const std::string& name) const override;
    void add_bus(const std::string& name, const std::string& send) override;
    void set_bus_volume_db(const std::string& name, float db) override;
    void set_bus_mute(const std::string& name, bool mute) override;
    double refresh_rate() const override;
    bool software_renderer() const override;
};

}  // namespace game
