#pragma once
// The shipyard window: the six stages, what the current one needs and how much lies in the shared
// deposit, one button that puts in everything useful the player carries, the repair of a broken
// yard, and the launch after a second, confirming press. The rules are the shipyard's; this is the
// screen over them. It opens with the interact key at the yard; alone it pauses the game.
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/ui/canvas_layer.h"
#include "game/core/cost.h"

namespace eng {
class Button;
class Control;
class InputEvent;
class Label;
class VBoxContainer;
}  // namespace eng

namespace game {

class GameState;
class Shipyard;

class ShipPanel : public eng::CanvasLayer {
public:
    static inline eng::Handle<ShipPanel> inst;

    // One line of the need list: its text and colour, and the bar under it filled to `fill`.
    struct Row {
        std::string text;
        eng::Color color;
        double fill = -1.0;  // below 0: a hint line without a bar
    };
    // What the window shows for a state, without building it (tests read it).
    struct View {
        std::string hp_line, title, desc;
        std::vector<std::string> stages;
        std::vector<Row> rows;
        bool deposit_shown = true, deposit_disabled = false;
        std::string deposit_text;
        bool repair_shown = false, repair_disabled = false;
        std::string repair_text;
        bool sail_shown = false, sail_disabled = false;
        std::string sail_text;
    };

    ShipPanel();
    ~ShipPanel() override;

    bool is_open() const;
    static Shipyard* near_shipyard();
    void toggle();
    void give_all();
    void repair();
    void sail();
    bool armed() const { return _sail_armed; }

    // What one press of the deposit button would put in, from the player's own resources.
    static Cost offer(const GameState& gs);
    static View view(const GameState& gs, bool armed);
    // The same window at another stage, with nothing put in it yet unless it is the current one.
    static View view(const GameState& gs, bool armed, int stage);
    // The team's factor as the window writes it: "1,5".
    static std::string mult_text(double k);

    const View& shown() const { return _view; }

    void _ready() override;
    void _exit_tree() override;
    void _input(eng::InputEvent& e) override;
    void _unhandled_input(eng::InputEvent& e) override;

    eng::Control* root() const { return _root; }
    eng::Button* deposit_button() const { return _give; }
    eng::Button* repair_button() const { return _repair; }
    eng::Button* sail_button() const { return _sail; }
    eng::Button* close_button() const { return _close; }

private:
    // The stage's title, description and need rows.
    struct Text {
        eng::VBoxContainer* box = nullptr;
        eng::Label* title = nullptr;
        eng::Label* desc = nullptr;
        eng::VBoxContainer* rows = nullptr;
    };
    static Text _add_text(eng::VBoxContainer* parent);
    static void _show_text(const Text& t, const View& v);
    void _refresh();
    eng::Control* _root = nullptr;
    eng::Control* _panel = nullptr;
    eng::Label* _hp = nullptr;
    eng::VBoxContainer* _stages = nullptr;
    Text _text;
    Text _room;  // unseen: holds the room of the tallest stage, so the buttons stay put
    eng::Button* _give = nullptr;
    eng::Button* _repair = nullptr;
    eng::Button* _sail = nullptr;
    eng::Button* _close = nullptr;
    bool _sail_armed = false;
    eng::Control* _repair_room = nullptr;  // the repair button's place, held unseen once repaired
    bool _repair_kept = false;             // the repair button was shown since the opening
    View _view;
};

}  // namespace game
