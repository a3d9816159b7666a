/*
 * Edits a single line held as code points, with UTF-8 converted on the way in and out. The caret
 * and selection bounds are gaps between characters, from 0 to the length, and _sel_from == _sel_to
 * means no selection. Input events end in _move_caret, insert_text_at_caret or an erase; edits by
 * the user then call _changed, which emits text_changed. Pixel positions come from measuring text
 * prefixes, and _draw keeps the scroll offset that mouse handling relies on.
 */
#include "engine/ui/line_edit.h"

#include <algorithm>
#include <cmath>

#include "engine/input/input.h"
#include "engine/render/font.h"

namespace eng {

LineEdit::LineEdit() {
    set_focus_mode(FocusMode::ALL);
    set_custom_minimum_size(Vec2(0.0f));
}

std::string LineEdit::get_text() const { return utf8_encode(_chars); }

// Does not emit text_changed, so a handler of that signal can call it without recursion. The cut
// at the maximum length is silent too.
void LineEdit::set_text(const std::string& t) {
    _chars = utf8_decode(t);
    // Control characters cannot be typed, so they cannot be set either.
    _chars.erase(std::remove_if(_chars.begin(), _chars.end(), [](char32_t c) { return c < 0x20 || c == 0x7F; }),
                 _chars.end());
    if (_max_length > 0 && _chars.size() > size_t(_max_length)) _chars.resize(size_t(_max_length));
    // The caret must be within the new text before deselect, which copies it into the selection
    // bounds.
    _caret = std::min(_caret, _chars.size());
    deselect();
    queue_redraw();
}

void LineEdit::set_placeholder(std::string t) {
    _placeholder = std::move(t);
    _placeholder_chars = utf8_decode(_placeholder);
    queue_redraw();
}

void LineEdit::set_max_length(int n) {
    // A negative limit becomes 0, which means none. Unlike set_text, a cut made here is reported
    // through text_changed.
    _max_length = std::max(n, 0);
    if (_max_length > 0 && _chars.size() > size_t(_max_length)) {
        _chars.resize(size_t(_max_length));
        _caret = std::min(_caret, _chars.size());
        deselect();
        _changed();
    }
}

void LineEdit::set_editable(bool on) {
    _editable = on;
    queue_redraw();
}

void LineEdit::set_caret_column(int c) {
    _caret = size_t(std::clamp(c, 0, static_cast<int>(_chars.size())));
    queue_redraw();
}

// Accepts the ends in either order: select(4, 1) covers 1..4 and puts the caret at 4. The anchor
// is the left end, so a later Shift move shifts the right one.
void LineEdit::select(int from, int to) {
    int n = static_cast<int>(_chars.size());
    from = std::clamp(from, 0, n);
    to = std::clamp(to, 0, n);
    if (from > to) std::swap(from, to);
    _sel_from = size_t(from);
    _sel_to = size_t(to);
    _sel_anchor = _sel_from;
    _caret = _sel_to;
    queue_redraw();
}

void LineEdit::deselect() {
    _sel_from = _sel_to = _sel_anchor = _caret;
    queue_redraw();
}

std::string LineEdit::get_selected_text() const {
    return utf8_encode(_chars.substr(_sel_from, _sel_to - _sel_from));
}

void LineEdit::_changed() {
    queue_redraw();
    text_changed.emit(get_text());
}

// Leaves the signal to the caller, so that replacing a selection emits text_changed once, not
// twice.
void LineEdit::_delete_selection() {
    if (!has_selection()) return;
    _chars.erase(_sel_from, _sel_to - _sel_from);
    _caret = _sel_from;
    deselect();
}

void LineEdit::insert_text_at_caret(const std::string& t) {
    std::u32string in = utf8_decode(t);
    // What the field's font cannot draw would show as boxes here and wherever the text goes.
    const auto font = get_theme_font();
    in.erase(std::remove_if(in.begin(), in.end(),
                            [&font](char32_t c) { return c < 0x20 || c == 0x7F || (font && !font->has_char(c)); }),
             in.end());
    // Returns before the selection is deleted: pasting something with no usable characters must
    // not erase what was selected.
    if (in.empty()) return;
    bool had_sel = has_selection();
    _delete_selection();
    if (_max_length > 0) {
        // Counted after the selection is gone, so its characters make room. With limit 5 and "ell"
        // selected in "hello", pasting "abcd" finds room for 3: the text becomes "habco" and "d"
        // is rejected. The comparison keeps the unsigned subtraction from wrapping.
        size_t room = size_t(_max_length) > _chars.size() ? size_t(_max_length) - _chars.size() : 0;
        if (in.size() > room) {
            text_change_rejected.emit(utf8_encode(in.substr(room)));
            in.resize(room);
        }
    }
    if (in.empty()) {
        if (had_sel) _changed();
        return;
    }
    _chars.insert(_caret, in);
    _caret += in.size();
    deselect();
    _changed();
}

// Callers may pass a column past the end, as the Right key does with _caret + 1; it is clamped
// here.
void LineEdit::_move_caret(size_t to, bool extend) {
    to = std::min(to, _chars.size());
    if (extend) {
        // The anchor takes the old caret position, so this must run before the caret moves. From
        // 3, Shift+Right twice selects 3..5, and three Shift+Left after that cross the anchor to
        // select 2..3.
        if (!has_selection()) _sel_anchor = _caret;
        _caret = to;
        _sel_from = std::min(_sel_anchor, _caret);
        _sel_to = std::max(_sel_anchor, _caret);
    } else {
        _caret = to;
        deselect();
    }
    queue_redraw();
}

float LineEdit::_x_of(size_t column) const {
    auto f = get_theme_font();
    return f ? f->measure(_chars.data(), std::min(column, _chars.size()), get_theme_font_size()) : 0.0f;
}

// With gaps at 0, 10 and 20, x = 14 gives column 1. A tie goes to the left gap, and an x outside
// the text gives the nearer end.
size_t LineEdit::_column_at(float x) const {
    // Nearest gap between characters.
    size_t best = 0;
    float best_d = std::fabs(x);
    for (size_t i = 1; i <= _chars.size(); ++i) {
        float d = std::fabs(_x_of(i) - x);
        if (d < best_d) {
            best_d = d;
            best = i;
        }
    }
    return best;
}

void LineEdit::_focus_changed(bool focused) {
    // The platform sends typed text (and shows a touch keyboard) only while a field has the focus.
    if (focused)
        Input::get().start_text_input();
    else
        Input::get().stop_text_input();
    if (!focused) deselect();
    queue_redraw();
}

Vec2 LineEdit::_get_minimum_size() const {
    auto sb = get_theme_stylebox("normal");
    auto f = get_theme_font();
    int fs = get_theme_font_size();
    Vec2 m(0.0f);
    // Room for four letters M, whatever the text; longer text scrolls instead of widening the
    // field.
    if (f) m = Vec2(std::ceil(f->get_glyph(U'M', fs).advance * 4.0f), f->get_height(fs));
    return m + (sb ? sb->get_minimum_size() : Vec2(0.0f));
}

void LineEdit::_gui_input(const GuiEvent& e) {
    auto sb = get_theme_stylebox("normal");
    float left = sb ? sb->get_margin(SIDE_LEFT) : 0.0f;
    if (e.type == GuiEvent::MOUSE_BUTTON && e.button == MouseButton::LEFT) {
        accept_event();
        if (e.pressed) {
            // Turns a local x into a text x: 50 with a left margin of 8 and a scroll of 30 is 72.
            // Without Shift this also sets the anchor that dragging extends from.
            _move_caret(_column_at(e.position.x - left + _scroll), e.shift);
            _drag_select = true;
        } else {
            _drag_select = false;
        }
        return;
    }
    if (e.type == GuiEvent::MOUSE_MOTION && _drag_select) {
        _move_caret(_column_at(e.position.x - left + _scroll), true);
        accept_event();
        return;
    }
    if (e.type == GuiEvent::TEXT) {
        // A read-only field still consumes typed text, so it does not travel on.
        if (_editable) insert_text_at_caret(e.text);
        accept_event();
        return;
    }
    if (e.type != GuiEvent::KEY || !e.pressed) return;
    // Leaving a case by break accepts the event, while return passes it on.
    switch (e.key) {
        case GuiKey::BACKSPACE:
            if (!_editable) break;
            if (has_selection()) {
                _delete_selection();
                _changed();
            } else if (_caret > 0) {
                // One code point, never a byte of one.
                _chars.erase(_caret - 1, 1);
                --_caret;
                deselect();
                _changed();
            }
            break;
        case GuiKey::DELETE:
            if (!_editable) break;
            if (has_selection()) {
                _delete_selection();
                _changed();
            } else if (_caret < _chars.size()) {
                _chars.erase(_caret, 1);
                deselect();
                _changed();
            }
            break;
        case GuiKey::LEFT:
            // With a selection 2..5, plain Left goes to 2 and plain Right to 5, without a further
            // step.
            _move_caret(!e.shift && has_selection() ? _sel_from : (_caret > 0 ? _caret - 1 : 0), e.shift);
            break;
        case GuiKey::RIGHT: _move_caret(!e.shift && has_selection() ? _sel_to : _caret + 1, e.shift); break;
        case GuiKey::HOME: _move_caret(0, e.shift); break;
        case GuiKey::END: _move_caret(_chars.size(), e.shift); break;
        case GuiKey::A:
            if (!e.ctrl) return;
            select_all();
            break;
        case GuiKey::ENTER:
        case GuiKey::KP_ENTER: text_submitted.emit(get_text()); break;
        case GuiKey::UP:
        case GuiKey::DOWN:
        case GuiKey::TAB:
        case GuiKey::ESCAPE:
            return;  // focus navigation and cancel stay with the interface and the game
        default:
            // Printable keys arrive as TEXT; swallow their key presses so they do not reach the game.
            break;
    }
    accept_event();
}

void LineEdit::_draw() {
    Rect2 r(Vec2(0.0f), get_size());
    auto sb = get_theme_stylebox(!_editable && has_theme_stylebox("read_only") ? "read_only"
                                 : has_focus() && has_theme_stylebox("focus") ? "focus"
                                                                             : "normal");
    if (sb) {
        sb->draw(get_draw_list(), r);
        r = sb->content_rect(r);
    }
    auto f = get_theme_font();
    if (!f) return;
    int fs = get_theme_font_size();
    float ascent = f->get_ascent(fs), h = f->get_height(fs);
    float y = r.position.y + std::floor((r.size.y - h) * 0.5f);
    // Scroll so the caret stays inside.
    float cx = _x_of(_caret);
    // With width 100 and the caret at 150, the scroll becomes 52, which puts the caret at 98 and
    // leaves 2 units to draw it.
    if (cx - _scroll > r.size.x - 2.0f) _scroll = cx - r.size.x + 2.0f;
    if (cx - _scroll < 0.0f) _scroll = cx;
    // Comes last to override the steps above: once all the text fits, as after deleting, no old
    // offset may remain.
    if (_x_of(_chars.size()) <= r.size.x) _scroll = 0.0f;
    float x0 = r.position.x - _scroll;
    if (has_selection() && has_focus()) {
        float a = _x_of(_sel_from), b = _x_of(_sel_to);
        Rect2 sr(x0 + a, y, b - a, h);
        draw_rect(sr.intersection(r), get_theme_color("selection_color"));
    }
    TextStyle st;
    if (_chars.empty()) {
        st.color = get_theme_color("font_placeholder_color");
        get_draw_list().add_text(f, Vec2(r.position.x, y + ascent), _placeholder_chars, fs, st, &r);
    } else {
        st.color = get_theme_color("font_color");
        get_draw_list().add_text(f, Vec2(x0, y + ascent), _chars, fs, st, &r);
    }
    if (has_focus() && _editable) {
        float w = std::max(1.0f, float(get_theme_constant("caret_width")));
        draw_rect(Rect2(std::floor(x0 + cx), y, w, h), get_theme_color("caret_color"));
    }
}

}  // namespace eng
