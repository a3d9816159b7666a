/*
 * Builds and runs the note reader: a list of buttons on the left and a page of labels on the
 * right. _ready creates the widgets, fills the list, shows the first page and then starts the
 * opening tween; the order matters because show_note writes into labels that _build creates.
 * note_id and from_world are read in _ready, so they must be set before the panel enters the tree.
 * The close button and the keys both end in close(), which lifts the pause only if this panel set
 * it, emits closed and queues the panel for deletion.
 */
#include "game/ui/note_panel.h"

#include <algorithm>

#include "engine/core/text.h"
#include "engine/input/input.h"
#include "engine/input/input_event.h"
#include "engine/scene/tween.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/scroll_container.h"
#include "engine/ui/style_box_flat.h"
#include "game/core/canvas_layers.h"
#include "game/core/game_state.h"
#include "game/core/touch_mode.h"
#include "game/gather/notes.h"
#include "game/sound/sfx.h"
#include "game/visual/menu_kit.h"
#include "game/visual/ui_theme.h"

namespace game {

using eng::Color;
using eng::Vec2;

namespace {

// A label of the page: ink on paper, without the outline and shadow the shared look gives labels.
eng::Label* ink(eng::Control* parent, int size, float alpha, bool title_font = false) {
    // One ink colour serves the whole page, and alpha alone sets the weight: 1.0 for title and
    // body, 0.7 for the signature, 0.6 for the date.
    Color c = NotePanel::INK;
    c.a = alpha;
    eng::Label* l = UITheme::add_label(parent, "", size, c, title_font, 0);
    l->add_theme_constant_override("outline_size", 0);
    l->add_theme_color_override("font_shadow_color", Color(0.0f, 0.0f, 0.0f, 0.0f));
    return l;
}

}  // namespace

int NotePanel::first_note(int given, const std::vector<int>& read) {
    // Ids start at 0, so 0 counts as given and only a negative value falls through to the list.
    // With given -1 and read {3, 17, 5} the result is 17. The empty check has to come before
    // max_element, which returns end() for an empty range.
    if (given >= 0) return given;
    if (read.empty()) return -1;
    return *std::max_element(read.begin(), read.end());
}

NotePanel::NotePanel() : eng::CanvasLayer(canvas_layer::NOTES) {
    set_name("NotePanel");
    // The reader can pause the game itself, so it must keep processing in a paused tree, or its
    // keys, buttons and tween would stop along with the world.
    set_process_mode(eng::ProcessMode::ALWAYS);
}

NotePanel::~NotePanel() = default;

// The index equals the note id, because _fill_list adds a button for unfound notes too; an index
// out of range gives null.
eng::Button* NotePanel::entry(int i) const {
    return i >= 0 && i < static_cast<int>(_entries.size()) ? _entries[static_cast<size_t>(i)] : nullptr;
}

void NotePanel::_ready() {
    _build();
    _fill_list();
    const GameState* gs = GameState::get();
    show_note(first_note(note_id, gs ? gs->notes_read : std::vector<int>{}));
    if (from_world) {
        if (GameState* g = GameState::get()) g->set_menu_paused(true);
        eng::Input::get().set_mouse_mode(eng::MouseMode::VISIBLE);
    }
    // Focus is taken in a deferred call, and the handle yields null if the button is gone by then.
    eng::Handle<eng::Button> btn(_close_btn);
    call_deferred([btn] {
        if (eng::Button* b = btn.get()) b->grab_focus();
    });
    // Fades in while it grows from 96 % with a little overshoot, about the panel's centre.
    _panel->set_modulate(Color(1.0f, 1.0f, 1.0f, 0.0f));
    eng::Handle<eng::Control> h(_panel);
    auto tw = _panel->create_tween();
    // Both tweens run at once; in sequence the growth would start only after the 0.2 s fade had
    // ended.
    tw->set_parallel(true);
    tw->tween_method<float>(
        [h](const float& a) {
            if (eng::Control* p = h.get()) p->set_modulate(Color(1.0f, 1.0f, 1.0f, a));
        },
        0.0f, 1.0f, 0.2);
    tw->tween_method<float>(
          [h](const float& s) {
              if (eng::Control* p = h.get()) {
                  // The pivot is computed anew at each step because layout can still change the
                  // panel's size, and an old pivot would make it grow off centre.
                  p->set_pivot_offset(p->get_size() * 0.5f);
                  p->set_scale(Vec2(s));
              }
          },
          0.96f, 1.0f, 0.25)
        .set_trans(eng::Trans::BACK)
        .set_ease(eng::Ease::OUT);
}

void NotePanel::_build() {
    const GameState* gs = GameState::get();
    _root = menu_kit::screen_root(this, "NotesRoot");
    // Clicks beside the panel stop here and do not reach whatever lies below.
    _root->set_mouse_filter(eng::MouseFilter::STOP);
    _panel = menu_kit::modal_panel(_root, Color(0.0f, 0.0f, 0.0f, 0.55f), 940.0f);
    _panel->set_custom_minimum_size(Vec2(940.0f, 560.0f));
    auto* col = _panel->add<eng::VBoxContainer>();
    col->add_theme_constant_override("separation", 12);
    const int found = gs ? static_cast<int>(gs->notes_read.size()) : 0;
    _header =
        menu_kit::add_label(col, eng::format("Записки смотрителя  ·  %d / %d", found, Notes::count()), 34, UITheme::ACCENT, true);
    _header->set_horizontal_alignment(eng::HAlign::CENTER);

    auto* row = col->add<eng::HBoxContainer>();
    row->add_theme_constant_override("separation", 16);
    row->set_v_size_flags(eng::SIZE_EXPAND_FILL);
    auto* scroll = row->add<eng::ScrollContainer>();
    scroll->set_horizontal_enabled(false);
    scroll->set_custom_minimum_size(Vec2(270.0f, 420.0f));
    _list = scroll->add<eng::VBoxContainer>();
    _list->set_h_size_flags(eng::SIZE_EXPAND_FILL);
    _list->add_theme_constant_override("separation", 4);

    auto* paper = row->add<eng::PanelContainer>();
    paper->set_h_size_flags(eng::SIZE_EXPAND_FILL);
    auto sb = std::make_shared<eng::StyleBoxFlat>(PAPER, Color(0.6f, 0.45f, 0.28f), 3.0f, 6.0f);
    sb->set_content_margin(eng::SIDE_LEFT, 28.0f);
    sb->set_content_margin(eng::SIDE_RIGHT, 28.0f);
    sb->set_content_margin(eng::SIDE_TOP, 22.0f);
    sb->set_content_margin(eng::SIDE_BOTTOM, 22.0f);
    sb->shadow_color = Color(0.0f, 0.0f, 0.0f, 0.35f);
    sb->shadow_size = 8.0f;
    paper->add_theme_stylebox_override("panel", sb);
    auto* page_scroll = paper->add<eng::ScrollContainer>();
    page_scroll->set_horizontal_enabled(false);
    auto* page = page_scroll->add<eng::VBoxContainer>();
    page->set_h_size_flags(eng::SIZE_EXPAND_FILL);
    page->add_theme_constant_override("separation", 10);
    _date = ink(page, 16, 0.6f);
    _title = ink(page, 30, 1.0f, true);
    _body = ink(page, 21, 1.0f);
    // Wrapping needs a width to wrap to: horizontal scrolling is off and the body is at least 540
    // wide, so a long note grows downwards and scrolls.
    _body->set_autowrap(true);
    _body->set_custom_minimum_size(Vec2(540.0f, 0.0f));
    _body->add_theme_constant_override("line_spacing", 6);
    _sign = ink(page, 18, 0.7f);
    _sign->set_horizontal_alignment(eng::HAlign::RIGHT);

    _close_btn = col->add<eng::Button>("Закрыть");
    _close_btn->set_custom_minimum_size(Vec2(240.0f, 50.0f));
    _close_btn->set_h_size_flags(eng::SIZE_SHRINK_CENTER);
    menu_kit::wire_button(_close_btn);
    _close_btn->pressed.connect(this, [this] { close(); });
}

void NotePanel::_fill_list() {
    const GameState* gs = GameState::get();
    const std::vector<int> read = gs ? gs->notes_read : std::vector<int>{};
    for (int i = 0; i < Notes::count(); ++i) {
        const bool found = std::find(read.begin(), read.end(), i) != read.end();
        auto* b = _list->add<eng::Button>(found ? eng::format("%d. %s", i + 1, Notes::NOTES[static_cast<size_t>(i)].title)
                                                : eng::format("%d. · · ·", i + 1));
        b->set_custom_minimum_size(Vec2(0.0f, 40.0f));
        b->set_text_alignment(eng::HAlign::LEFT);
        b->set_clip_contents(true);
        // An unfound note keeps its numbered row but is disabled and gets no handler, so the list
        // gives away neither title nor text.
        b->set_disabled(!found);
        if (found) b->pressed.connect(this, [this, i] { show_note(i); });
        _entries.push_back(b);
    }
}

void NotePanel::show_note(int id) {
    // Reached with -1 when nothing has been found. All four labels are overwritten, so no part of
    // an earlier note stays, and note_id keeps its value.
    if (id < 0 || id >= Notes::count()) {
        _date->set_text("");
        _sign->set_text("");
        _title->set_text("Пока пусто");
        _body->set_text(
            "Каждое утро море выносит к берегу у лагеря бутылки с записками. Ищи столб света над водой и подойди к "
            "бутылке.");
        return;
    }
    const Notes::Note& n = Notes::NOTES[static_cast<size_t>(id)];
    note_id = id;
    _date->set_text(eng::format("Записка № %d  ·  приходит с %d-го дня", id + 1, n.first_day));
    _title->set_text(n.title);
    _body->set_text(n.body);
    _sign->set_text(SIGNATURE);
    // This also sounds for the note shown on opening, since _ready goes through the same method;
    // the empty page returns earlier and stays silent.
    if (Sfx* sfx = Sfx::get()) sfx->play("click", -6.0f);
}

void NotePanel::close() {
    // Deletion is only queued below, so another key or click could still arrive and would emit
    // closed and lift the pause a second time.
    if (_closing) return;
    _closing = true;
    menu_kit::click();
    if (from_world) {
        if (GameState* gs = GameState::get()) gs->set_menu_paused(false);
        // Play on mouse and keyboard needs the cursor captured again; in touch mode the mouse mode
        // is left as it is.
        if (!TouchMode::enabled) eng::Input::get().set_mouse_mode(eng::MouseMode::CAPTURED);
    }
    // Listeners run while the panel still exists, and the queued deletion keeps the close button
    // from being destroyed inside its own pressed signal.
    closed.emit();
    queue_free();
}

void NotePanel::_input(eng::InputEvent& e) {
    if (_closing) return;
    const auto* key = e.as<eng::InputEventKey>();
    // Repeats of a held key are ignored, so an E still held down when the reader opens does not
    // close it at once.
    const bool e_key = key && key->pressed && !key->echo && key->keycode == eng::Key::E;
    if (!e_key && !e.is_action_pressed("pause") && !e.is_action_pressed("ui_cancel")) return;
    // Marking the event handled keeps the same Esc from reaching the pause menu's _unhandled_input
    // and closing that as well.
    e.set_handled();
    close();
}

}  // namespace game
