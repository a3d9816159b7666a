#pragma once
// On-screen controls for touch devices: a stick on the left, a look area on the right and round
// buttons, turning fingers into the same input actions keys and the mouse produce.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/rect2.h"
#include "engine/ui/canvas_layer.h"

namespace eng {
class InputEvent;
}

namespace game {

class DrawnControl;

class TouchControls : public eng::CanvasLayer {
public:
    static constexpr float STICK_R = 95.0f;
    static constexpr float COLUMN_TOP = 176.0f;  // the centre of the right column's first button
    static inline TouchControls* inst = nullptr;

    struct Btn {
        std::string id;
        eng::Vec2 centre;
        float radius;
        std::string label, action;
        bool hold;
    };
    struct Finger {
        enum Role { STICK, LOOK, BTN, NONE } role = NONE;
        std::string btn, action;
    };

    TouchControls();
    ~TouchControls() override;

    // The controls act only during play: a live local player, the run going on, nothing paused.
    static bool in_game();
    // The buttons for a screen of w × h interface units in the game's state now, in hit order.
    static std::vector<Btn> layout(float w, float h);

    // Fingers, in interface units; true when the controls took the touch.
    bool touch_down(int finger, eng::Vec2 at);
    bool touch_move(int finger, eng::Vec2 at, eng::Vec2 relative);
    bool touch_up(int finger);
    void release_all();

    eng::Vec2 stick_vec() const { return _stick_vec; }
    bool stick_on() const { return _stick_on; }
    eng::Vec2 stick_base() const { return _base; }
    bool holds(const std::string& action) const { return _held.count(action) != 0; }
    const std::vector<Btn>& buttons() const { return _buttons; }
    const Btn* button(const std::string& id) const;
    // The quick-phrase picker: open from the "Фразы" button until the next touch.
    bool phrases_open() const { return _phrases_open; }
    // Row i of the picker on a view of that size: what it draws and what a touch hits.
    static eng::Rect2 phrase_row(int i, eng::Vec2 view);
    size_t fingers() const { return _fingers.size(); }
    // The last turn handed to the player's look (pointer pixels).
    eng::Vec2 last_look() const { return _last_look; }

    void _enter_tree() override;
    void _exit_tree() override;
    void _ready() override;
    void _process(double delta) override;
    void _input(eng::InputEvent& e) override;

private:
    void _press(const Btn& b);
    void _action(const std::string& action, bool down);
    void _tap(const std::string& action);
    void _apply_stick();
    void _draw(DrawnControl& c) const;

    DrawnControl* _surface = nullptr;
    std::map<int, Finger> _fingers;
    int _stick_finger = -1;
    bool _stick_on = false;
    eng::Vec2 _base{0.0f}, _stick_vec{0.0f};
    std::set<std::string> _held;
    std::vector<Btn> _buttons;
    eng::Vec2 _last_look{0.0f};
    bool _phrases_open = false;
};

}  // namespace game
