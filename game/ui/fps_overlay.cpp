/*
 * Counts drawn frames against the real clock and writes the rate on one label, adding the screen's
 * refresh rate and, in an active network game, the refused messages. Each frame first reads the
 * setting, and a change of it restarts the count. The rate is renewed about once a second, while
 * the text is set on every visible frame.
 */
#include "game/ui/fps_overlay.h"

#include <cmath>
#include <cstdio>

#include "engine/core/clock.h"
#include "engine/ui/label.h"
#include "game/core/canvas_layers.h"
#include "game/core/settings.h"
#include "game/net/net.h"

namespace game {

FpsOverlay::FpsOverlay() : eng::CanvasLayer(canvas_layer::FPS) {
    set_name("FpsOverlay");
    set_process_mode(eng::ProcessMode::ALWAYS);
    _label = add<eng::Label>();
    _label->set_anchors_and_offsets_preset(eng::PRESET_CENTER_TOP);
    _label->set_grow_horizontal(eng::GrowDirection::BOTH);
    _label->set_offset(eng::SIDE_TOP, 4.0f);
    _label->set_horizontal_alignment(eng::HAlign::CENTER);
    _label->add_theme_font_size_override("font_size", 16);
    _label->add_theme_color_override("font_color", eng::Color(1.0f, 1.0f, 0.7f));
    _label->add_theme_color_override("font_outline_color", eng::Color(0, 0, 0));
    _label->add_theme_constant_override("outline_size", 4);
    set_visible(false);
}

void FpsOverlay::_process(double) {
    Settings* s = Settings::get();
    // Without settings, or with the value unset, the line stays hidden.
    bool show = s && s->get_v("show_fps").as_bool(false);
    if (show != is_visible()) {
        set_visible(show);
        _frames = 0;
        _window_start = 0;
    }
    if (!show) return;
    // Frames counted over each real second, whatever the time scale.
    uint64_t now = eng::Clock::ticks_msec();
    // Zero means no window is open. The frame that opens one is not counted, so the count is of
    // intervals between frames.
    if (_window_start == 0)
        _window_start = now;
    else
        ++_frames;
    if (now - _window_start >= 1000) {
        // Divided by the time that really passed, as a window seldom ends on the exact
        // millisecond: 66 frames in 1100 ms give 60.
        _fps = static_cast<int>(std::lround(_frames * 1000.0 / static_cast<double>(now - _window_start)));
        _frames = 0;
        _window_start = now;
    }
    // `s` cannot be null here, since `show` would then be false.
    std::string text = fps_text(_fps, s->engine().refresh_rate());
    if (const Net* net = Net::get(); net && net->active) text += net_text(net->dropped, net->unsent);
    _label->set_text(text);
}

// In a networked run, the messages the table refused: arriving ones (a peer sending what it must
// not) and our own, refused before they left (a fault of this peer's).
std::string FpsOverlay::net_text(int dropped, int unsent) {
    std::string text;
    // A counter at zero adds nothing, so a run without refusals shows the bare rate.
    if (dropped > 0) text += "  ·  отброшено " + std::to_string(dropped);
    if (unsent > 0) text += "  ·  не отправлено " + std::to_string(unsent);
    return text;
}

std::string FpsOverlay::fps_text(int fps, double refresh_hz) {
    char buf[96];
    // A rate of zero or less counts as unknown and is left out; 59.94 is shown as 60.
    if (refresh_hz > 0.0)
        std::snprintf(buf, sizeof(buf), "FPS: %d  ·  экран %d Гц", fps, static_cast<int>(std::lround(refresh_hz)));
    else
        std::snprintf(buf, sizeof(buf), "FPS: %d", fps);
    return buf;
}

}  // namespace game
