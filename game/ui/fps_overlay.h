#pragma once
// The frame-rate line at the top of the screen, shown while "show_fps" is on. Lives above the
// scenes beside the singletons and runs while paused.
#include <cstdint>
#include <string>

#include "engine/ui/canvas_layer.h"

namespace eng {
class Label;
}

namespace game {

class FpsOverlay : public eng::CanvasLayer {
public:

    FpsOverlay();
    static std::string fps_text(int fps, double refresh_hz);
    // The network's refused messages, arriving and our own, as the line shows them (empty: none).
    static std::string net_text(int dropped, int unsent);

    void _process(double delta) override;
    eng::Label* label() const { return _label; }

private:
    eng::Label* _label = nullptr;
    int _frames = 0;
    uint64_t _window_start = 0;
    int _fps = 0;
};

}  // namespace game
