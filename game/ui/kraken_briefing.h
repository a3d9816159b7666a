#pragma once
// The captain's memo on the sea-monster fight: the goal, the three stages, the ship's means and
// the dangers, with the voyage's live figures. At the launch it opens locked for a few seconds so
// it is read; from the pause menu it closes at once. It swallows the keyboard while shown.
#include <string>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/signal.h"
#include "engine/ui/canvas_layer.h"

namespace eng {
class Button;
class Control;
class InputEvent;
class Label;
}  // namespace eng

namespace game {

class DrawnControl;

class KrakenBriefing : public eng::CanvasLayer {
public:
    static constexpr double LOCK = 5.0;
    static constexpr eng::Color C_WAVE{0.3f, 0.85f, 0.8f}, C_UP{1.0f, 0.72f, 0.25f}, C_ASC{1.0f, 0.45f, 0.2f},
        C_SHIP{0.55f, 0.78f, 1.0f}, C_DANGER{1.0f, 0.3f, 0.28f}, BG{0.03f, 0.045f, 0.08f, 0.96f};

    // The memo that entered the scene last, or null.
    static inline KrakenBriefing* inst = nullptr;

    // The key names the rules use, by input kind.
    struct Keys {
        std::string attack, harpoon, cannon, fishing, righting;
    };
    static Keys keys(bool touch);
    // A figure and its unit of seconds or metres never part at a line end.
    static std::string bind_units(const std::string& s);
    struct Card {
        int num;  // 0: no badge
        std::string title, sub;
        eng::Color col;
        std::vector<std::string> items;
    };
    // The memo's cards for the input kind, the game kind and the live figures.
    static std::vector<Card> cards(bool touch, bool networked, int ship_hp, int hold_powder, int hold_planks);

    bool locked = true;
    bool from_world = true;
    eng::Signal<> closed;

    KrakenBriefing();
    ~KrakenBriefing() override;

    bool can_close() const;
    bool is_open() const { return _shown && !_closing; }
    double time_left() const;
    void close();

    void _ready() override;
    void _exit_tree() override;
    void _process(double delta) override;
    void _input(eng::InputEvent& e) override;

    eng::Control* panel() const { return _panel; }
    eng::Button* close_button() const { return _button; }
    eng::Label* alert() const { return _alert; }
    const std::string& key_hint() const { return _hint_text; }
    double fit_scale() const { return _fit; }

private:
    static int _ship_hp();
    static int _hold_powder();
    static int _hold_planks();
    void _build();
    void _card(eng::Control* row, const Card& c, float wrap);
    void _open();
    double _fit_scale() const;
    void _refit();
    void _update_button();

    double _t = 0.0, _clock = 0.0, _fit = 1.0, _in_t = -1.0, _out_t = 0.0, _pulse_t = -1.0;
    bool _shown = false, _closing = false, _unlocked_once = false, _alerted = false;
    int _frames_shown = 0;
    eng::Vec2 _seen_view{0.0f};
    eng::Control* _root = nullptr;
    eng::Control* _panel = nullptr;
    eng::Button* _button = nullptr;
    DrawnControl* _bar = nullptr;
    DrawnControl* _eye = nullptr;
    eng::Label* _alert = nullptr;
    eng::Label* _hint1 = nullptr;
    eng::Label* _hint2 = nullptr;
    std::string _hint_text;
    float _bar_fill = 0.0f;
    eng::Color _bar_col;
};

}  // namespace game
