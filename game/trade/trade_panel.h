#pragma once
// The trade screen at Сава's moored boat: his goods on the left; selling, the visit's two swaps and
// his order on the right; the rumour below once bought. It holds no rules: every button runs an
// operation of the trader and shows that operation's problem on itself, disabled. Alone the open
// screen pauses the game; it closes by itself when the trader leaves or the run ends.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/object.h"
#include "engine/ui/canvas_layer.h"

namespace eng {
class Button;
class Control;
class InputEvent;
class Label;
class VBoxContainer;
}  // namespace eng

namespace game {

class GameState;
class Merchant;

class TradePanel : public eng::CanvasLayer {
public:
    static constexpr float FIT_MARGIN = 12.0f;
    static inline eng::Handle<TradePanel> inst;

    // One line of a column as the screen shows it.
    struct Row {
        enum Kind { HEADING, HEAD, DESC, TEXT, BUTTON } kind = TEXT;
        std::string text;
        eng::Color color{1.0f, 1.0f, 1.0f};
        int size = 17;
        float height = 40.0f;  // buttons
        bool disabled = false;
        std::function<bool(Merchant&)> op;  // buttons
        std::string room;                   // buttons: the widest text it may come to read while the screen is open
    };
    struct View {
        std::string info;
        std::vector<Row> goods, side;
        bool rumor_shown = false;
        std::string rumor;  // also while not bought: the room it takes is kept from the opening
    };
    // What the screen shows for the trader and the player as they are now.
    // `listed`: resources the selling list keeps though the player has sold them all.
    static View view(const Merchant& m, const GameState& gs, const std::vector<std::string>& listed = {});
    // `hold_line`: with the ship's hold also while it is empty.
    static std::string info_text(const Merchant& m, const GameState& gs, bool hold_line = false);
    // A button's text: the label, or the label and the problem.
    static std::string button_text(const std::string& label, const std::string& problem);

    TradePanel();
    ~TradePanel() override;

    bool is_open() const;
    void open();
    void close();
    void refresh();
    const View& shown() const { return _view; }
    // The buttons of both columns, in order (tests press them).
    std::vector<eng::Button*> buttons() const;

    void _ready() override;
    void _enter_tree() override;
    void _exit_tree() override;
    void _process(double delta) override;
    void _input(eng::InputEvent& e) override;

    eng::Control* root() const { return _root; }
    eng::Control* panel() const { return _panel; }
    eng::Label* info() const { return _info; }
    eng::Label* rumor_label() const { return _rumor; }
    eng::Button* close_button() const { return _close; }

private:
    void _set_open(bool on);
    // Returns the width its buttons' room texts need.
    float _fill(eng::VBoxContainer* col, const std::vector<Row>& rows);
    void _press(size_t index);

    eng::Control* _root = nullptr;
    eng::Control* _panel = nullptr;
    eng::Label* _info = nullptr;
    eng::VBoxContainer* _goods = nullptr;
    eng::VBoxContainer* _side = nullptr;
    eng::Label* _rumor = nullptr;
    eng::Label* _rumor_room = nullptr;  // the rumour unseen, so buying it moves no button
    eng::Button* _close = nullptr;
    double _t = 0.0;
    float _grow = 1.0f;  // the opening's swell, times the fit to the view
    bool _refresh_queued = false;
    // Since the opening: what the selling list showed and the widest the right column had to be, so
    // that a sale neither drops a row nor widens the panel under the pointer.
    std::vector<std::string> _listed;
    float _side_room = 0.0f;
    View _view;
    std::vector<std::function<bool(Merchant&)>> _ops;  // by button, in order
};

}  // namespace game
