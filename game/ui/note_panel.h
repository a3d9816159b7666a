#pragma once
// The reader of the keeper's notes: the forty entries on the left (only those found can be opened)
// and one note on a paper page on the right. Opened by a bottle's pickup on the note just found, which
// pauses the game alone (or blocks the local input online) for the reading, or by the pause menu,
// which keeps its own pause. It takes Esc, cancel and E before anything else and frees itself on closing.
#include <vector>

#include "engine/core/color.h"
#include "engine/core/signal.h"
#include "engine/ui/canvas_layer.h"

namespace eng {
class Button;
class Control;
class InputEvent;
class Label;
class VBoxContainer;
}  // namespace eng

namespace game {

class NotePanel : public eng::CanvasLayer {
public:
    static constexpr eng::Color PAPER{0.93f, 0.86f, 0.69f};
    static constexpr eng::Color INK{0.24f, 0.16f, 0.1f};
    static constexpr const char* SIGNATURE = "— Ефим, смотритель маяка";

    // The note a reader opens on: the one given, else the found note with the highest number, else none (-1).
    static int first_note(int given, const std::vector<int>& read);

    NotePanel();
    ~NotePanel() override;

    int note_id = -1;
    bool from_world = false;
    eng::Signal<> closed;

    void close();
    // Shows note `id` (the empty page for an id outside the table).
    void show_note(int id);

    void _ready() override;
    void _input(eng::InputEvent& e) override;

    eng::Control* panel() const { return _panel; }
    eng::Button* close_button() const { return _close_btn; }
    eng::Button* entry(int i) const;
    eng::Label* header() const { return _header; }
    eng::Label* title() const { return _title; }
    eng::Label* date() const { return _date; }
    eng::Label* body() const { return _body; }
    eng::Label* signature() const { return _sign; }

private:
    void _build();
    void _fill_list();

    eng::Control* _root = nullptr;
    eng::Control* _panel = nullptr;
    eng::VBoxContainer* _list = nullptr;
    eng::Label *_header = nullptr, *_title = nullptr, *_date = nullptr, *_body = nullptr, *_sign = nullptr;
    eng::Button* _close_btn = nullptr;
    std::vector<eng::Button*> _entries;
    bool _closing = false;
};

}  // namespace game
