#pragma once
// The end-of-run screen: what happened, the lines that belong to that ending, the run submitted to
// the best results with new records marked, the statistics, and the ways on (endless mode after a
// victory, a new island, the title screen). It pauses the tree in every game.
#include <string>
#include <vector>

#include "engine/core/rect2.h"
#include "engine/core/variant.h"
#include "engine/ui/canvas_layer.h"

namespace eng {
class Button;
class Control;
class Label;
class VBoxContainer;
}  // namespace eng

namespace game {

class GameOver : public eng::CanvasLayer {
public:
    static constexpr int NOTE_COUNT = 40;   // notes in the bottle table
    static constexpr int STAGE_COUNT = 6;   // ship stages of the shipyard
    static constexpr double DIED_DELAY = 1.6;
    static constexpr double WON_DELAY = 0.6;
    static constexpr double NARROW_ESCAPE = 0.3;  // the ship's hull below this share: a narrow escape
    static constexpr float FIT_MARGIN = 16.0f;    // the panel keeps this far from the view's edges

    GameOver();
    ~GameOver() override;

    // The title for a loss reason ("win" for the victory), alone or in a networked game; a fall by
    // day (a bear, the boars, the sea) is not a night lost.
    static std::string title_for(const std::string& reason, bool networked, bool by_day = false);
    // "name ×count" by count, most first.
    static std::string kills_line(const eng::Dictionary& kills_by);

    void show_screen();
    void hide_screen();
    bool is_shown() const;

    void _ready() override;
    void _process(double delta) override;
    // The panel as drawn (scaled down when what it holds is taller than the view), in view units.
    eng::Rect2 panel_rect() const;

    // Read-outs for tests: every text on the screen in order, the buttons, the beaten records.
    const std::vector<std::string>& texts() const { return _texts; }
    const std::vector<eng::Button*>& buttons() const { return _buttons; }
    eng::Button* button(const std::string& label) const;
    const eng::Array& beaten() const { return _beaten; }
    bool has_text(const std::string& part) const;
    eng::Label* gold_value(int row) const;

private:
    void _on_endless();
    void _on_again();
    void _on_main_menu();
    eng::Label* _line(const std::string& text, int size, const eng::Color& color, bool title = false, float wrap = 0.0f);
    eng::Button* _add_button(const std::string& text, void (GameOver::*fn)());
    void _stats_table(const eng::Dictionary& stats, const eng::Dictionary& records);
    double _sea_level() const;
    void _fit_panel();
    void _show_farewell();

    eng::Control* _root = nullptr;
    eng::Control* _tint = nullptr;
    eng::Control* _panel = nullptr;
    eng::VBoxContainer* _col = nullptr;
    std::vector<std::string> _texts;
    std::vector<eng::Button*> _buttons;
    std::vector<eng::Label*> _run_values;
    eng::Array _beaten;
    eng::Label* _wait = nullptr;  // a client's line that waits for the host
    bool _networked = false, _farewell_shown = false;
};

}  // namespace game
