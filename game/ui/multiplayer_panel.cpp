/*
 * Runs the multiplayer screen: the player's name and look on top, and below them either the room
 * list or the room the player is in. Net holds the state of rooms and peers; its signals lead to
 * _show_rooms(), _refresh_room() and the status line, which redraw from that state. Button presses
 * go the other way, as calls on Net. _build() has to run before any refresh, because the
 * refreshers use its widgets unchecked. A message can occupy the status line for a while: _hold
 * counts down in _process(), and then the connection text returns.
 */
#include "game/ui/multiplayer_panel.h"

#include <algorithm>
#include <set>

#include "engine/core/clock.h"
#include "engine/core/rng.h"
#include "engine/core/text.h"
#include "engine/input/input_event.h"
#include "engine/render/camera3d.h"
#include "engine/render/directional_light3d.h"
#include "engine/render/sub_viewport.h"
#include "engine/render/world_environment.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/scroll_container.h"
#include "engine/ui/texture_rect.h"
#include "game/core/roles.h"
#include "game/core/settings.h"
#include "game/net/player_looks.h"
#include "protocol/relay_protocol.h"
#include "game/replication/remote_player.h"
#include "game/visual/menu_kit.h"
#include "game/visual/ui_theme.h"

namespace game {

using eng::Color;
using eng::Vec2;
using eng::Vec3;

namespace {

// Strips blanks at both ends and keeps inner ones, so " a b " becomes "a b". Text of blanks alone
// returns early, because substr() would throw for a start of npos.
std::string trim(const std::string& s) {
    const auto a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

eng::HBoxContainer* row(eng::Node* parent, int sep = 10) {
    auto* h = parent->add<eng::HBoxContainer>();
    h->add_theme_constant_override("separation", sep);
    return h;
}

// A text button with the menu sounds.
eng::Button* text_button(eng::Node* parent, const std::string& text) {
    auto* b = parent->add<eng::Button>(text);
    b->set_name(text);
    menu_kit::wire_button(b);
    return b;
}

// Two circles make a rim. At 34 pixels the outer radius is 17 - 1 = 16; a chosen dot has an inner
// radius of 12, leaving a white rim of 4, and others have 14.5, leaving a dark rim of 1.5.
class Dot : public eng::Control {
public:
    Color color;
    bool chosen = false;
    void _draw() override {
        const Vec2 c = get_size() * 0.5f;
        const float r = std::min(c.x, c.y) - 1.0f;
        draw_circle(c, r, chosen ? Color(1, 1, 1) : Color(0.08f, 0.08f, 0.1f));
        draw_circle(c, r - (chosen ? 4.0f : 1.5f), color);
    }
};

Dot* add_dot(eng::Node* parent, const Color& c, float size) {
    auto* d = parent->add<Dot>();
    d->color = c;
    d->set_custom_minimum_size(Vec2(size));
    // A dot can lie over a button, as the colour swatches do, so it lets the mouse through to it.
    d->set_mouse_filter(eng::MouseFilter::IGNORE);
    d->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
    return d;
}

}  // namespace

// Turns one listed room into the texts of its row, replacing empty or non-positive fields with
// defaults, so a room with 0 players counts as 1. Any state other than empty or "lobby" counts as
// playing. Being full takes precedence on the button: 4 of 4 in play reads "Заполнена", while 2 of
// 4 in play reads "Уже играют"; both are disabled.
MultiplayerPanel::RowModel MultiplayerPanel::row_model(const Net::Room& r) {
    RowModel m;
    m.name = r.name.empty() ? "Комната" : r.name;
    const int players = r.players > 0 ? r.players : 1, max = r.max > 0 ? r.max : Net::MAX_PLAYERS;
    const bool playing = !r.state.empty() && r.state != "lobby";
    const std::string state = playing ? eng::format("идёт игра, день %d", r.day > 0 ? r.day : 1) : "в лобби";
    m.host_line = "Хост: " + (r.host.empty() ? std::string("?") : r.host) + "  ·  " + state;
    m.count = eng::format("%d / %d", players, max);
    const bool full = players >= max;
    m.button = full ? "Заполнена" : playing ? "Уже играют" : "Войти";
    m.enabled = !full && !playing;
    return m;
}

std::string MultiplayerPanel::status_text(const Net& n) {
    switch (n.status) {
        case Net::St::OFFLINE: return "Нет связи с сервером";
        case Net::St::CONNECTING: return "Подключаемся к серверу…";
        case Net::St::ONLINE: break;
    }
    // A negative ping means there is no figure to show, so the text leaves it out; 0 is shown as a
    // real value.
    return n.ping_ms >= 0 ? eng::format("Сервер на связи · пинг %d мс", n.ping_ms) : "Сервер на связи";
}

void MultiplayerPanel::_ready() {
    Settings* s = Settings::get();
    // Setting the lowest bit keeps the seed from being zero.
    eng::Rng rng(static_cast<uint64_t>(eng::Clock::ticks_usec()) | 1u);
    if (s) {
        if (trim(s->get_v("nick").as_string()).empty()) s->set_v("nick", eng::format("Игрок%d", int(rng.randi_range(100, 999))));
        // One negative value is enough to draw both again, so a colour already set is replaced too
        // if the hat is unset.
        if (s->get_v("color").as_int() < 0 || s->get_v("hat").as_int() < 0) {
            s->set_v("color", int(rng.randi_range(0, looks::COLOR_COUNT - 1)));
            // The bound stops one lower than the colour line's does, so the last hat is never
            // dealt at random; it can still be reached with the arrows.
            s->set_v("hat", int(rng.randi_range(0, looks::HAT_COUNT - 2)));
        }
    }
    // Comes before the check for Net, so the panel is there even without it, and before the
    // connections, whose handlers write to these widgets.
    _build();
    Net* n = net();
    if (!n) return;
    n->rooms_updated.connect(this, [this](const std::vector<Net::Room>& r) { _show_rooms(r); });
    n->lobby_changed.connect(this, [this] { _refresh_room(); });
    n->status_changed.connect(this, [this] {
        // While a message is held, the new status waits; _process() writes it once the hold runs
        // out.
        if (_hold <= 0.0) _status->set_text(status_text(*net()));
        _refresh_empty_note();
    });
    n->error_msg.connect(this, [this](std::string e) { _show_error(e); });
    n->game_started.connect(this, [this](int64_t) {
        // The flag is not reset in this file, so start_game goes out at most once per panel. It
        // also blocks start() and the close key from then on.
        if (_busy) return;
        _busy = true;
        start_game.emit();
    });
    n->room_closed.connect(this, [this](std::string why) {
        // Goes back to the room list first; the reason is then held on the status line, which
        // stays visible in both views.
        _refresh_room();
        _hold = ERROR_HOLD;
        _status->set_text(why == "host_left" ? "Хост закрыл комнату"
                          : why == "kicked"  ? "Тебя исключили из комнаты"
                                             : "Комната закрыта");
    });
    n->watch_rooms(true);
    // The signals report later changes, so the first fill is done by hand from what Net already
    // has.
    _show_rooms(n->rooms);
    _refresh_room();
    _status->set_text(status_text(*n));
}

void MultiplayerPanel::_exit_tree() {
    // Pairs with the watch_rooms(true) in _ready().
    if (Net* n = net()) n->watch_rooms(false);
}

void MultiplayerPanel::_build() {
    set_theme(UITheme::get_theme());
    set_anchors_and_offsets_preset(eng::PRESET_FULL_RECT);
    set_mouse_filter(eng::MouseFilter::STOP);
    set_process_mode(eng::ProcessMode::ALWAYS);
    set_process_unhandled_input(true);
    eng::Control* panel = menu_kit::modal_panel(this, Color(0, 0, 0, 0.55f), 760.0f);
    panel->set_custom_minimum_size(Vec2(760.0f, 560.0f));
    menu_kit::fade_in(panel, 0.2);
    auto* col = panel->add<eng::VBoxContainer>();
    col->add_theme_constant_override("separation", 10);
    menu_kit::add_label(col, "Мультиплеер", 34, UITheme::ACCENT, true)->set_horizontal_alignment(eng::HAlign::CENTER);
    menu_kit::add_label(col, "До 4 игроков на одном острове. Кто создал комнату — тот хост.", 18, UITheme::DIM);

    auto* nick_row = row(col);
    menu_kit::add_label(nick_row, "Твоё имя:", 20, UITheme::TEXT);
    _nick = nick_row->add<eng::LineEdit>();
    _nick->set_max_length(static_cast<int>(proto::NICK_MAX_CHARS));
    _nick->set_placeholder(proto::DEFAULT_NICK);
    _nick->set_text(Net::nick());
    _nick->set_custom_minimum_size(Vec2(320.0f, 0.0f));
    _nick->focus_exited.connect(this, [this] {
        // The trimmed text is saved even when blank; _store_nick() puts the default in before a
        // room is created or joined.
        if (Settings* s = Settings::get()) s->set_v("nick", trim(_nick->get_text()));
    });

    auto* color_row = row(col, 6);
    menu_kit::add_label(color_row, "Цвет:", 20, UITheme::TEXT);
    for (int i = 0; i < looks::COLOR_COUNT; ++i) {
        auto* b = color_row->add<eng::Button>("");
        b->set_flat(true);
        b->set_custom_minimum_size(Vec2(34.0f));
        b->set_tooltip_text(looks::COLOR_NAMES[size_t(i)]);
        // The dot must stay the button's first child: _refresh_look() finds it there to mark the
        // chosen colour.
        add_dot(b, looks::COLORS[size_t(i)], 34.0f)->set_anchors_and_offsets_preset(eng::PRESET_FULL_RECT);
        b->pressed.connect(this, [this, i] { pick_color(i); });
        _swatches.push_back(b);
    }
    auto* look_row = row(col);
    // The row is as tall as the preview at its end; the rest sit at its middle at their own height.
    auto centred = [](auto* c) {
        c->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
        return c;
    };
    centred(menu_kit::add_label(look_row, "Убор:", 20, UITheme::TEXT));
    centred(text_button(look_row, "◀"))->pressed.connect(this, [this] { step_hat(-1); });
    _hat = menu_kit::add_label(look_row, "", 20, UITheme::TEXT);
    centred(_hat)->set_custom_minimum_size(Vec2(240.0f, 0.0f));
    _hat->set_horizontal_alignment(eng::HAlign::CENTER);
    centred(text_button(look_row, "▶"))->pressed.connect(this, [this] { step_hat(1); });
    // The look preview: the figure others will see, turning in a little world of its own.
    auto viewport = std::make_unique<eng::SubViewport>("LookPreview");
    // The raw pointer is taken while the unique_ptr still owns the viewport; add_child() below
    // takes the ownership over.
    _look_view = viewport.get();
    // Twice the 84 by 108 of the picture that shows it, so the proportions match and the figure is
    // drawn finer than it is displayed.
    _look_view->size = eng::IVec2(168, 216);
    // Has to be the viewport's first child, as _refresh_look() puts the figure into child 0.
    auto* stage = _look_view->add<eng::Node3D>("Stage");
    auto* we = stage->add<eng::WorldEnvironment>("Environment");
    we->environment->background = eng::Background::COLOR;
    we->environment->background_color = Color(0.05f, 0.07f, 0.1f);
    we->environment->ambient_source = eng::AmbientSource::COLOR;
    we->environment->ambient_light_color = Color(0.55f, 0.55f, 0.6f);
    auto* sun = stage->add<eng::DirectionalLight3D>("Sun");
    sun->set_rotation(Vec3(-0.7f, 0.5f, 0.0f));
    sun->light_energy = 0.9f;
    sun->shadow_enabled = false;
    auto* cam = stage->add<eng::Camera3D>("Camera");
    cam->fov = 34.0f;  // the figure from the knees up
    cam->look_at_from_position(Vec3(0.0f, 1.4f, 2.6f), Vec3(0.0f, 1.18f, 0.0f));
    add_child(std::move(viewport));
    cam->make_current();
    auto* prev = look_row->add<eng::TextureRect>();
    prev->set_name("LookPicture");
    prev->set_custom_minimum_size(Vec2(84.0f, 108.0f));
    prev->set_ignore_texture_size(true);
    prev->set_texture(_look_view->get_texture());
    prev->set_mouse_filter(eng::MouseFilter::IGNORE);
    _preview = prev;

    // Outside a room: the list and creating.
    auto* list = col->add<eng::VBoxContainer>();
    _list_box = list;
    list->set_v_size_flags(eng::SIZE_EXPAND_FILL);
    menu_kit::add_label(list, "Активные комнаты", 22, UITheme::ACCENT);
    auto* scroll = list->add<eng::ScrollContainer>();
    scroll->set_horizontal_enabled(false);
    scroll->set_custom_minimum_size(Vec2(0.0f, 180.0f));
    scroll->set_v_size_flags(eng::SIZE_EXPAND_FILL);
    _rows = scroll->add<eng::VBoxContainer>();
    _rows->set_h_size_flags(eng::SIZE_EXPAND_FILL);
    // This note stays the first child of _rows, and _show_rooms() counts on it when it places rows
    // from index 1.
    _empty_note = menu_kit::add_label(_rows, "Пока никто не создал комнату. Создай свою!", 18, UITheme::DIM);
    _more_note = menu_kit::add_label(_rows, "", 16, UITheme::DIM);
    _more_note->hide();
    auto* create_row = row(list);
    _title_edit = create_row->add<eng::LineEdit>();
    _title_edit->set_max_length(32);
    _title_edit->set_placeholder("Название комнаты");
    _title_edit->set_h_size_flags(eng::SIZE_EXPAND_FILL);
    eng::Button* create_button = text_button(create_row, "Создать комнату");
    create_button->pressed.connect(this, [this] {
        menu_kit::click();
        create();
    });

    // Inside a room.
    auto* room = col->add<eng::VBoxContainer>();
    _room_box = room;
    room->set_v_size_flags(eng::SIZE_EXPAND_FILL);
    _room_title = menu_kit::add_label(room, "", 24, UITheme::ACCENT);
    auto* role_row = row(room, 6);
    menu_kit::add_label(role_row, "Роль:", 20, UITheme::TEXT);
    for (int i = 0; i < int(ROLES.size()); ++i) {
        const Role& r = ROLES[size_t(i)];
        auto* b = text_button(role_row, r.name);
        b->set_toggle_mode(true);
        b->set_focus_mode(eng::FocusMode::NONE);
        b->set_tooltip_text(r.desc);
        b->pressed.connect(this, [this, i] { pick_role(i); });
        _roles.push_back(b);
    }
    _role_line = menu_kit::add_label(room, "", 17, Color(0.6f, 0.95f, 0.6f));
    _slots = room->add<eng::VBoxContainer>();
    _hint = menu_kit::add_label(room, "", 17, UITheme::DIM);
    auto* room_buttons = row(room);
    _start = text_button(room_buttons, "Начать игру");
    _start->pressed.connect(this, [this] {
        menu_kit::click();
        start();
    });
    text_button(room_buttons, "Выйти из комнаты")->pressed.connect(this, [this] {
        menu_kit::click();
        if (Net* n = net()) n->leave_room();
        _refresh_room();
    });

    auto* bottom = row(col);
    _status = menu_kit::add_label(bottom, "", 17, UITheme::DIM);
    _status->set_h_size_flags(eng::SIZE_EXPAND_FILL);
    text_button(bottom, "Назад")->pressed.connect(this, [this] {
        menu_kit::click();
        go_back();
    });
    // Waits until the swatches, hat label, role buttons, role line and preview exist, since it
    // writes to all of them.
    _refresh_look();
    create_button->grab_focus();  // the keyboard starts on the main action
}

// Saves the name with blanks trimmed. An empty one becomes the default in the field as well, so
// the player sees the name that will be used.
void MultiplayerPanel::_store_nick() {
    std::string n = trim(_nick->get_text());
    if (n.empty()) {
        n = proto::DEFAULT_NICK;
        _nick->set_text(n);
    }
    if (Settings* s = Settings::get()) s->set_v("nick", n);
}

// Makes the widgets with empty texts; _show_rooms() fills them right after. The join handler keeps
// its own copy of the id, because the row outlives the list it was made from.
MultiplayerPanel::RoomRow MultiplayerPanel::_make_room_row(const std::string& id) {
    RoomRow r;
    r.box = row(_rows);
    auto* texts = r.box->add<eng::VBoxContainer>();
    texts->set_h_size_flags(eng::SIZE_EXPAND_FILL);
    r.name = menu_kit::add_label(texts, "", 20, UITheme::TEXT);
    r.host = menu_kit::add_label(texts, "", 15, UITheme::DIM);
    r.count = menu_kit::add_label(r.box, "", 18, UITheme::TEXT);
    r.count->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
    r.join = r.box->add<eng::Button>("");
    r.join->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
    r.join->pressed.connect(this, [this, id] {
        menu_kit::click();
        // Stored before joining, so the field's current text is already in the settings when the
        // join request is made.
        _store_nick();
        if (Net* n = net()) n->join_room(id);
    });
    return r;
}

// The list comes again every 1.5 s, up to the relay's 2,000 rooms: a page of rows is kept by room,
// and only texts that changed are set again.
void MultiplayerPanel::_show_rooms(const std::vector<Net::Room>& rooms) {
    // Works in three passes: drop rows whose room has left the page, update or create the rest in
    // list order, then place the notes. A room pushed beyond the page loses its row just like a
    // closed one.
    const size_t page = std::min(rooms.size(), static_cast<size_t>(PAGE_ROOMS));
    std::set<std::string> listed;
    for (size_t i = 0; i < page; ++i) listed.insert(rooms[i].id);
    for (auto it = _room_rows.begin(); it != _room_rows.end();) {
        if (listed.count(it->first)) {
            ++it;
            continue;
        }
        // The box stays a child until the deferred free happens. The kept rows are moved to the
        // front below, so a leaving row cannot upset their order.
        it->second.box->queue_free();
        // erase() returns the next valid iterator; advancing the erased one would be undefined.
        it = _room_rows.erase(it);
    }
    auto set = [](eng::Label* l, const std::string& text) {
        if (l->get_text() != text) l->set_text(text);
    };
    _row_buttons.clear();
    for (size_t i = 0; i < page; ++i) {
        const Net::Room& room = rooms[i];
        // Adds an empty entry just for a new id; a known room keeps its widgets and so its
        // button's focus.
        auto [it, fresh] = _room_rows.try_emplace(room.id);
        if (fresh) it->second = _make_room_row(room.id);
        const RoomRow& r = it->second;
        const RowModel m = row_model(room);
        set(r.name, m.name);
        set(r.host, m.host_line);
        set(r.count, m.count);
        if (r.join->get_text() != m.button) r.join->set_text(m.button);
        r.join->set_disabled(!m.enabled);
        // The number of buttons stored so far gives the place: the first row goes to index 1, the
        // second to 2.
        _rows->move_child(r.box, static_cast<int>(_row_buttons.size()) + 1);  // after the empty note
        _row_buttons.push_back(r.join);
    }
    const size_t rest = rooms.size() - page;
    if (rest > 0) set(_more_note, eng::format("Ещё комнат: %d", static_cast<int>(rest)));
    _more_note->set_visible(rest > 0);
    // New rows are added at the end, behind this note, so it is moved last again on each update.
    _rows->move_child(_more_note, _rows->get_child_count() - 1);
    _refresh_empty_note();
}

// Switches between the list and the room, and rebuilds the slots from Net each time. It can be
// called at any moment, with or without a room or Net.
void MultiplayerPanel::_refresh_room() {
    Net* n = net();
    const bool inside = n && n->in_room;
    _room_box->set_visible(inside);
    _list_box->set_visible(!inside);
    _nick->set_editable(!inside);
    menu_kit::free_children(_slots);
    // These lists point at widgets just freed with the slots, so they are emptied before the early
    // return too.
    _kick_buttons.clear();
    _slot_labels.clear();
    if (!inside) return;
    _room_title->set_text(eng::format("Комната «%s»", n->room_name.c_str()));
    std::vector<int> ids;
    for (const auto& [id, m] : n->peers) ids.push_back(id);  // a std::map: ascending
    for (int i = 0; i < Net::MAX_PLAYERS; ++i) {
        auto* h = row(_slots);
        // Peers fill the slots from the top: with ids 1 and 7, the first two slots are taken and
        // the others read "свободно".
        if (i >= int(ids.size())) {
            add_dot(h, Color(1, 1, 1, 0.2f), 18.0f);
            _slot_labels.push_back(menu_kit::add_label(h, "свободно", 18, Color(1, 1, 1, 0.4f)));
            continue;
        }
        const int id = ids[size_t(i)];
        add_dot(h, looks::COLORS[size_t(looks::wrap_color(n->look_of(id).color))], 18.0f);
        auto* texts = h->add<eng::VBoxContainer>();
        texts->set_h_size_flags(eng::SIZE_EXPAND_FILL);
        std::string name = Net::shown_nick(n->peers[id].nick);
        // The host is recognised here by id 1, whereas the kick buttons below depend on is_host.
        if (id == 1) name += "  (хост)";
        if (id == n->my_id) name += "  — ты";
        _slot_labels.push_back(menu_kit::add_label(texts, name, 19, UITheme::TEXT));
        const Net::Look l = n->look_of(id);
        std::string sub;
        // Role 0 and any number outside the table add nothing, leaving the hat alone on the line.
        if (l.role > 0 && l.role < int(ROLES.size())) sub = std::string(ROLES[size_t(l.role)].name) + " · ";
        sub += looks::HATS[size_t(looks::wrap_hat(l.hat))];
        menu_kit::add_label(texts, sub, 15, UITheme::DIM);
        if (n->is_host && id != n->my_id) {
            auto* k = h->add<eng::Button>("Исключить");
            k->pressed.connect(this, [this, id] {
                // Net is fetched again at the press rather than captured, since the handler runs
                // long after this call.
                if (Net* x = net()) x->kick(id);
            });
            _kick_buttons.push_back(k);
        }
    }
    _start->set_visible(n->is_host);
    _hint->set_text(n->is_host ? "Нажми «Начать игру», когда все соберутся. Можно начать и одному."
                               : "Ждём, пока хост начнёт игру…");
    _refresh_look();
}

// Brings the swatches, hat, role and preview in line with Net::my_look(). The pickers call it
// after changing the look instead of touching the widgets themselves.
void MultiplayerPanel::_refresh_look() {
    const Net::Look l = Net::my_look();
    const int c = looks::wrap_color(l.color);
    for (size_t i = 0; i < _swatches.size(); ++i)
        if (auto* d = dynamic_cast<Dot*>(_swatches[i]->get_child(0))) {
            d->chosen = int(i) == c;
            d->queue_redraw();
        }
    _hat->set_text(looks::HATS[size_t(looks::wrap_hat(l.hat))]);
    // Keeps the index within the table: -1 becomes 0, and a number too large becomes the last
    // role.
    const int role = std::clamp(l.role, 0, int(ROLES.size()) - 1);
    // Also repairs the toggles: pressing the chosen role again would release its button, and this
    // presses it back. Setting them without a signal keeps a refresh from starting another pick.
    for (size_t i = 0; i < _roles.size(); ++i) _roles[i]->set_pressed_no_signal(int(i) == role);
    const Role& r = ROLES[size_t(role)];
    _role_line->set_text(eng::format("%s — %s", r.name, r.desc));
    // A figure takes its look when it is built: a new look, a new figure.
    const std::vector<int> look{c, looks::wrap_hat(l.hat), role};
    // Rebuilds for a missing figure or a changed colour, hat or role; other refreshes leave the
    // figure alone.
    if (_look_view && (!_figure.get() || _figure->look != look)) {
        float turn = 0.0f;
        if (RemotePlayer* old = _figure.get()) {
            // The angle is carried over, so the new figure faces the way the old one did instead
            // of jumping back to the front.
            turn = old->get_rotation().y;
            old->get_parent()->remove_child(old);
        }
        auto fig = std::make_unique<RemotePlayer>();
        fig->preview = true;
        // The look is set before setup() and before the figure joins the stage, as later changes
        // would not show.
        fig->look = look;
        fig->setup(1, "");
        fig->set_rotation(Vec3(0.0f, turn, 0.0f));
        // Must precede the std::move below, which leaves fig empty.
        _figure = fig.get();
        if (eng::Node* stage = _look_view->get_child(0)) stage->add_child(std::move(fig));
    }
}

// "Nobody made a room" is only true of a list the relay sent.
void MultiplayerPanel::_refresh_empty_note() {
    const Net* n = net();
    // Needs all three: without Net or a connection an empty list says nothing about the rooms
    // there are.
    _empty_note->set_visible(n && n->status == Net::St::ONLINE && n->rooms.empty());
}

void MultiplayerPanel::_show_error(const std::string& text) {
    _status->set_text(text);
    _hold = ERROR_HOLD;
    menu_kit::play("error", -4.0f);
}

// set_look() takes the whole look, so the hat and role are passed on from the current one; the
// other two pickers do the same for their parts.
void MultiplayerPanel::pick_color(int c) {
    menu_kit::click();
    const Net::Look l = Net::my_look();
    if (Net* n = net()) n->set_look(c, looks::wrap_hat(l.hat), l.role);
    _refresh_look();
}

void MultiplayerPanel::step_hat(int d) {
    menu_kit::click();
    const Net::Look l = Net::my_look();
    // The inner wrap brings the stored hat into range before the step, the outer one handles a
    // step past an end, such as 0 - 1 = -1.
    if (Net* n = net()) n->set_look(looks::wrap_color(l.color), looks::wrap_hat(looks::wrap_hat(l.hat) + d), l.role);
    _refresh_look();
}

void MultiplayerPanel::pick_role(int r) {
    menu_kit::click();
    const Net::Look l = Net::my_look();
    if (Net* n = net()) n->set_look(looks::wrap_color(l.color), looks::wrap_hat(l.hat), r);
    _refresh_look();
    // The player's slot names the role as well, so the slots are rebuilt. The call above is still
    // needed, because this one returns early outside a room.
    _refresh_room();
}

void MultiplayerPanel::create() {
    _store_nick();
    std::string title = trim(_title_edit->get_text());
    // _store_nick() has run by now, so the fallback title is built from the name just saved.
    if (title.empty()) title = "Остров " + Net::nick();
    if (Net* n = net()) n->create_room(title);
}

void MultiplayerPanel::start() {
    Net* n = net();
    // The button is hidden from guests, but the rule is checked here too, as start() can be called
    // without it.
    if (_busy || !n || !n->is_host || !n->in_room) return;
    // _busy is left alone here; the game_started signal sets it, the same way for host and guests.
    n->start_game();
}

// Saves the name, leaves the room if there is one, then tells the opener. The first check makes a
// repeated call harmless while the deferred free is pending.
void MultiplayerPanel::go_back() {
    if (is_queued_for_deletion()) return;
    _store_nick();
    if (Net* n = net(); n && n->in_room) n->leave_room();
    closed.emit();
    queue_free();
}

void MultiplayerPanel::_process(double delta) {
    Net* n = net();
    if (!n) return;
    // With 0.01 s left and a frame of 0.016 s the hold falls below zero, and the normal text
    // returns in that same frame.
    if (_hold > 0.0) {
        _hold -= delta;
        if (_hold > 0.0) return;
    }
    // Written every frame outside a hold, so the ping shown follows Net without a signal of its
    // own.
    _status->set_text(status_text(*n));
}

void MultiplayerPanel::_unhandled_input(eng::InputEvent& e) {
    if (!is_visible_in_tree() || _busy || !menu_kit::is_close_event(e)) return;
    // Marked before leaving, so the same press is not also taken by a screen beneath.
    e.set_handled();
    go_back();
}

}  // namespace game
