/*
 * Breaks text into lines, caches them, and derives size, ink and drawing from that cache. Setters
 * mark the cache stale, and get_lines rebuilds it on demand through _relayout. For wrapping text
 * the given width decides the line count, which decides the minimum height, so a change of width
 * asks for a new minimum size. _draw and get_ink_rect share _text_top and _line_x so that they
 * agree on where lines sit.
 */
#include "engine/ui/label.h"

#include <cmath>

namespace eng {

Label::Label() {
    set_mouse_filter(MouseFilter::IGNORE);
    // A wrapping label is as high as its lines at the width it was given.
    resized.connect(this, [this] {
        // Without wrapping, the breaks do not depend on the width. A resize in height alone
        // changes nothing here, so a new minimum height does not set off another round.
        if (_wrap && std::fabs(_lines_width - get_size().x) > 0.5f) {
            _lines_valid = false;
            update_minimum_size();
        }
    });
}

void Label::set_text(std::string t) {
    if (t == _text) return;
    _text = std::move(t);
    // The lines hold index ranges into _chars, so the two must go stale together; old ranges could
    // reach past a shorter text.
    _chars = utf8_decode(_text);
    _lines_valid = false;
    update_minimum_size();
}

void Label::set_horizontal_alignment(HAlign a) {
    _h_align = a;
    queue_redraw();
}

void Label::set_vertical_alignment(VAlign a) {
    _v_align = a;
    queue_redraw();
}

void Label::set_autowrap(bool on) {
    _wrap = on;
    _lines_valid = false;
    update_minimum_size();
}

void Label::set_wrap_separator(const std::string& mark) {
    _wrap_mark = utf8_decode(mark);
    _lines_valid = false;
    update_minimum_size();
}

float Label::_line_height() const {
    auto f = get_theme_font();
    return f ? f->get_height(get_theme_font_size()) + float(get_theme_constant("line_spacing")) : 0.0f;
}

void Label::_relayout() const {
    auto sb = get_theme_stylebox("normal");
    float extra = sb ? sb->get_minimum_size().x : 0.0f;
    float inner = get_size().x - extra;
    // Before the first layout gives it a width, a wrapping label measures at its custom minimum width,
    // or as one line, rather than one word per line.
    if (get_size().x <= 0.0f) inner = get_custom_minimum_size().x - extra;
    // A width of 0 asks for no wrapping. With size 200 and 10 of style box margins, the text wraps
    // at 190.
    float width = _wrap && inner > 0.0f ? std::max(inner, 1.0f) : 0.0f;
    if (_lines_valid && (!_wrap || std::fabs(_lines_width - get_size().x) <= 0.5f)) return;
    auto f = get_theme_font();
    _lines = f ? f->wrap(_chars, get_theme_font_size(), width) : std::vector<TextLine>{};
    if (f && !_wrap_mark.empty()) _drop_marks_at_breaks(*f);
    _lines_valid = true;
    // Stores the real size even when the custom minimum was used for measuring, so the first real
    // width differs from it and forces a new wrap.
    _lines_width = get_size().x;
}

// Trims the index ranges and leaves _chars untouched. With "·" as the mark, "a · b" broken after
// the mark becomes "a" and "b". The start of the first line and the end of the last are not
// breaks, so marks there stay.
void Label::_drop_marks_at_breaks(Font& f) const {
    const std::u32string_view text(_chars), mark(_wrap_mark);
    auto blank = [&](size_t i) { return text[i] == U' ' || text[i] == U'\t'; };
    for (size_t i = 0; i < _lines.size(); ++i) {
        TextLine& l = _lines[i];
        const TextLine before = l;
        // The length test comes first, so that l.end - mark.size() cannot fall before the line's
        // begin.
        if (i + 1 < _lines.size() && l.end - l.begin >= mark.size() && text.substr(l.end - mark.size(), mark.size()) == mark) {
            l.end -= mark.size();
            while (l.end > l.begin && blank(l.end - 1)) --l.end;
        }
        if (i > 0 && l.end - l.begin >= mark.size() && text.substr(l.begin, mark.size()) == mark) {
            l.begin += mark.size();
            while (l.begin < l.end && blank(l.begin)) ++l.begin;
        }
        // Alignment uses the stored width, so a trimmed line has to be measured again or it would
        // sit off centre.
        if (l.begin != before.begin || l.end != before.end)
            l.width = f.measure(_chars.data() + l.begin, l.end - l.begin, get_theme_font_size());
    }
}

const std::vector<TextLine>& Label::get_lines() const {
    _relayout();
    return _lines;
}

int Label::get_line_count() const { return static_cast<int>(get_lines().size()); }

Vec2 Label::_get_minimum_size() const {
    auto sb = get_theme_stylebox("normal");
    Vec2 extra = sb ? sb->get_minimum_size() : Vec2(0.0f);
    const auto& lines = get_lines();
    float lh = _line_height();
    // Spacing counts between lines, not after the last: three lines of 20 with spacing 4 give 24 *
    // 3 - 4 = 68.
    float h = lines.empty() ? 0.0f : lh * float(lines.size()) - float(get_theme_constant("line_spacing"));
    if (_wrap) return Vec2(1.0f, h) + extra;  // a wrapping label takes the width it is given
    float w = 0.0f;
    for (const TextLine& l : lines) w = std::max(w, l.width);
    return Vec2(std::ceil(w), h) + extra;
}

// Sets y to the top of the first line. A block of 20 centred in a height of 100 starts 40 down;
// one of 120 starts 10 above the content rect and overflows equally at both ends.
Rect2 Label::_text_top(float& y) const {
    Rect2 r(Vec2(0.0f), get_size());
    if (auto sb = get_theme_stylebox("normal")) r = sb->content_rect(r);
    const float total = _line_height() * float(get_lines().size()) - float(get_theme_constant("line_spacing"));
    y = r.position.y;
    if (_v_align == VAlign::CENTER) y += std::floor((r.size.y - total) * 0.5f);
    if (_v_align == VAlign::BOTTOM) y += r.size.y - total;
    return r;
}

float Label::_line_x(const Rect2& r, const TextLine& l) const {
    float x = r.position.x;
    if (_h_align == HAlign::CENTER) x += std::floor((r.size.x - l.width) * 0.5f);
    if (_h_align == HAlign::RIGHT) x += r.size.x - l.width;
    return x;
}

Rect2 Label::get_ink_rect() const {
    auto f = get_theme_font();
    if (!f || _chars.empty()) return {};
    const int size = get_theme_font_size(), outline = std::max(0, get_theme_constant("outline_size"));
    float y = 0.0f;
    const Rect2 r = _text_top(y);
    const float lh = _line_height();
    Rect2 out;
    for (const TextLine& l : get_lines()) {
        Rect2 ink = f->get_ink_rect(std::u32string_view(_chars).substr(l.begin, l.end - l.begin), size, outline);
        if (ink.has_area()) {
            ink.position += Vec2(_line_x(r, l), y + f->get_ascent(size));
            // The first inked line replaces the empty rect instead of merging with it, which keeps
            // the label's origin out of the result.
            out = out.has_area() ? out.merge(ink) : ink;
        }
        y += lh;
    }
    return out;
}

void Label::_draw() {
    auto sb = get_theme_stylebox("normal");
    if (sb) sb->draw(get_draw_list(), Rect2(Vec2(0.0f), get_size()));
    auto f = get_theme_font();
    if (!f || _chars.empty()) return;
    int size = get_theme_font_size();
    const auto& lines = get_lines();
    float lh = _line_height();
    float y = 0.0f;
    const Rect2 r = _text_top(y);
    TextStyle st;
    st.color = get_theme_color("font_color");
    st.outline = get_theme_constant("outline_size");
    st.outline_color = get_theme_color("font_outline_color");
    st.shadow_color = get_theme_color("font_shadow_color");
    st.shadow_offset = Vec2(float(get_theme_constant("shadow_offset_x")), float(get_theme_constant("shadow_offset_y")));
    float ascent = f->get_ascent(size);
    for (const TextLine& l : lines) {
        get_draw_list().add_text(f, Vec2(_line_x(r, l), y + ascent), std::u32string_view(_chars).substr(l.begin, l.end - l.begin),
                                 size, st);
        y += lh;
    }
}

}  // namespace eng
