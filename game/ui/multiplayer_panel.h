#pragma once
// The lobby: nick and look, the relay's rooms, creating and joining one, and inside a room the role,
// the members, kicking and the host's start. It talks to the relay only through Net.
#include <map>
#include <string>
#include <vector>

#include "engine/core/signal.h"
#include "engine/ui/control.h"
#include "engine/core/object.h"
#include "game/net/net.h"

namespace eng {
class Button;
class SubViewport;
class Label;
class LineEdit;
class VBoxContainer;
class HBoxContainer;
}  // namespace eng

namespace game {

class RemotePlayer;

class MultiplayerPanel : public eng::Control {
public:
    static constexpr double ERROR_HOLD = 4.0;  // an error stays this long before the ping line returns

    // Talks through `net`, or the game's Net when none is given.
    explicit MultiplayerPanel(Net* net = nullptr) : _net(net), _own_net(net != nullptr) {}

    eng::Signal<> closed;
    eng::Signal<> start_game;

    // What a room row reads.
    struct RowModel {
        std::string name, host_line, count, button;
        bool enabled = false;
    };
    static RowModel row_model(const Net::Room& r);
    // At most this many rooms have rows; the rest of the list is counted under them.
    static constexpr int PAGE_ROOMS = 40;
    static std::string status_text(const Net& n);

    void _ready() override;
    void _exit_tree() override;
    void _process(double delta) override;
    void _unhandled_input(eng::InputEvent& e) override;

    void go_back();
    void create();
    void start();
    void step_hat(int d);
    void pick_color(int c);
    void pick_role(int r);

    bool busy() const { return _busy; }
    eng::LineEdit* nick_edit() const { return _nick; }
    eng::LineEdit* title_edit() const { return _title_edit; }
    eng::Label* status_label() const { return _status; }
    eng::Label* empty_note() const { return _empty_note; }
    eng::Label* more_note() const { return _more_note; }
    eng::Label* hat_label() const { return _hat; }
    eng::Control* room_list() const { return _list_box; }
    eng::Control* room_part() const { return _room_box; }
    const std::vector<eng::Button*>& row_buttons() const { return _row_buttons; }
    const std::vector<eng::Button*>& kick_buttons() const { return _kick_buttons; }
    eng::Button* start_button() const { return _start; }
    const std::vector<eng::Label*>& slot_labels() const { return _slot_labels; }

private:
    // The Net it was given (gone with it), else the app's.
    Net* net() const { return _own_net ? _net.get() : Net::get(); }
    void _build();
    void _store_nick();
    void _show_rooms(const std::vector<Net::Room>& rooms);
    void _refresh_room();
    void _refresh_look();
    void _show_error(const std::string& text);
    void _refresh_empty_note();

    eng::Handle<Net> _net;
    bool _own_net = false;
    bool _busy = false;
    double _hold = 0.0;  // > 0: an error or room notice owns the status line
    eng::LineEdit* _nick = nullptr;
    eng::LineEdit* _title_edit = nullptr;
    eng::Label* _status = nullptr;
    eng::Label* _hat = nullptr;
    eng::Label* _empty_note = nullptr;
    eng::Label* _more_note = nullptr;
    // A room's row, kept while the room is listed; only what changed is set again.
    struct RoomRow {
        eng::HBoxContainer* box = nullptr;
        eng::Label *name = nullptr, *host = nullptr, *count = nullptr;
        eng::Button* join = nullptr;
    };
    std::map<std::string, RoomRow> _room_rows;
    RoomRow _make_room_row(const std::string& id);
    eng::Label* _room_title = nullptr;
    eng::Label* _role_line = nullptr;
    eng::Label* _hint = nullptr;
    eng::Control* _preview = nullptr;
    eng::SubViewport* _look_view = nullptr;  // the preview figure's own world
    eng::Handle<RemotePlayer> _figure;
    eng::Control* _list_box = nullptr;
    eng::VBoxContainer* _rows = nullptr;
    eng::Control* _room_box = nullptr;
    eng::VBoxContainer* _slots = nullptr;
    eng::Button* _start = nullptr;
    std::vector<eng::Button*> _swatches, _roles, _row_buttons, _kick_buttons;
    std::vector<eng::Label*> _slot_labels;
};

}  // namespace game
