#pragma once
// A window laid over another screen (settings, help): a tinted backdrop, a centred panel with a
// title and tabs of scrolling pages, and closing by its button or the "pause" / "ui_cancel" press,
// which it takes before the screens beneath see it.
#include <string>

#include "engine/core/signal.h"
#include "engine/ui/control.h"

namespace eng {
class TabContainer;
class VBoxContainer;
}  // namespace eng

namespace game {

class MenuWindow : public eng::Control {
public:
    eng::Signal<> closed;
    // Plays "click", tells the opener and frees the window.
    void close();
    void _input(eng::InputEvent& e) override;
    eng::TabContainer* tabs() const { return _tabs; }

protected:
    // Backdrop, panel, title and tabs; returns the panel's column.
    eng::VBoxContainer* _frame(const std::string& title, float backdrop_alpha, eng::Vec2 tabs_min);
    // A vertically scrolling page of rows `separation` apart.
    eng::Control* _page(const std::string& title, int separation);

    eng::Control* _panel = nullptr;
    eng::TabContainer* _tabs = nullptr;

private:
    static constexpr float TALL_SPARE = 400.0f;     // kept for the title, the button and the margins
    static constexpr float TALL_TABS_MAX = 900.0f;  // a whole graphics page
    void _fit_tabs();
    eng::Vec2 _tabs_min{0.0f};
};

}  // namespace game
