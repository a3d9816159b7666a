// Settings: the frame-rate overlay (kept apart from the input map's headers).
#include <cmath>
#include <cstdio>

#include "engine/core/clock.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/label.h"
#include "game/core/settings.h"

namespace game {

void Settings::_build_fps_overlay() {
    // A second call returns here, so the layer is built once. It starts hidden, and _process()
    // does nothing until it is shown.
    if (_fps_layer) return;
    _fps_layer = add<eng::CanvasLayer>(1000);  // above every game layer
    _fps_layer->set_name("FpsOverlay");
    _fps_label = _fps_layer->add<eng::Label>();
    _fps_label->set_anchors_and_offsets_preset(eng::PRESET_CENTER_TOP);
    _fps_label->set_grow_horizontal(eng::GrowDirection::BOTH);
    _fps_label->set_offset(eng::SIDE_TOP, 4.0f);
    _fps_label->set_horizontal_alignment(eng::HAlign::CENTER);
    _fps_label->add_theme_font_size_override("font_size", 16);
    _fps_label->add_theme_color_override("font_color", eng::Color(1.0f, 1.0f, 0.7f));
    _fps_label->add_theme_color_override("font_outline_color", eng::Color(0, 0, 0));
    _fps_label->add_theme_constant_override("outline_size", 4);
    _fps_layer->set_visible(false);
}

void Settings::_process(double) {
    if (!_fps_layer || !_fps_layer->is_visible()) return;
    // Frames counted over each real second, whatever the time scale.
    uint64_t now = eng::Clock::ticks_msec();
    // 0 marks a counting window not yet opened. The frame that opens it is not counted, so
    // _fps_frames counts the gaps between frames.
    if (_fps_window_start == 0)
        _fps_window_start = now;
    else
        ++_fps_frames;
    if (now - _fps_window_start >= 1000) {
        // Divides by the time that really passed: 61 frames in 1016 ms give 60.04, shown as 60.
        // The closing frame's time opens the next window, so no time is lost between them.
        _fps = static_cast<int>(std::lround(_fps_frames * 1000.0 / static_cast<double>(now - _fps_window_start)));
        _fps_frames = 0;
        _fps_window_start = now;
    }
    _fps_label->set_text(fps_text(_fps, _engine->refresh_rate()));
}

// A refresh rate of 0 leaves out the screen part; 59.94 is shown as 60.
std::string Settings::fps_text(int fps, double refresh_hz) {
    char buf[96];
    if (refresh_hz > 0.0)
        std::snprintf(buf, sizeof(buf), "FPS: %d  ·  экран %d Гц", fps, static_cast<int>(std::lround(refresh_hz)));
    else
        std::snprintf(buf, sizeof(buf), "FPS: %d", fps);
    return buf;
}

}  // namespace game
