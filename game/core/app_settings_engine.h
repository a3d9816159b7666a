#pragma once
// Applies settings to the running app: window mode, size, vsync and frame cap, and the audio buses.
#include "game/core/settings.h"

namespace game {

class AppSettingsEngine : public SettingsEngine {
public:
    bool is_fullscreen() const override;
    void set_fullscreen(bool on) override;
    bool has_screen() const override;
    void set_resolution(int w, int h, bool stretch, bool resize_window) override;
    void set_vsync(bool on) override;
    void set_max_fps(int fps) override;
    bool has_bus(const std::string& name) const override;
    void add_bus(const std::string& name, const std::string& send) override;
    void set_bus_volume_db(const std::string& name, float db) override;
    void set_bus_mute(const std::string& name, bool mute) override;
};

}  // namespace game
