#pragma once
// Text with alignment, word wrapping, an outline and a drop shadow from the theme:
// font, font_size, font_color, font_outline_color + outline_size, font_shadow_color + shadow_offset_x/y,
// line_spacing; style box "normal".
#include <string>

#include "engine/ui/control.h"
#include "engine/render/font.h"

namespace eng {

class Label : public Control {
public:
    Label();
    explicit Label(std::string text) : Label() { set_text(std::move(text)); }

    void set_text(std::string t);
    const std::string& get_text() const { return _text; }
    void set_horizontal_alignment(HAlign a);
    HAlign get_horizontal_alignment() const { return _h_align; }
    void set_vertical_alignment(VAlign a);
    void set_autowrap(bool on);
    bool get_autowrap() const { return _wrap; }
    // A mark that joins items ("·"): where wrapping breaks a line next to it, the mark is left out, so
    // no line ends or starts with a bare separator.
    void set_wrap_separator(const std::string& mark);
    // Lines the text takes at the current width.
    int get_line_count() const;
    const std::vector<TextLine>& get_lines() const;
    // Where the text's pixels fall, outline included, in the label's own frame; empty without text.
    Rect2 get_ink_rect() const;

    void _draw() override;
    Vec2 _get_minimum_size() const override;
    void _get_type_chain(std::vector<std::string>& out) const override {
        out.push_back("Label");
        Control::_get_type_chain(out);
    }
    void _theme_changed() override { _lines_valid = false; }

private:
    void _relayout() const;
    void _drop_marks_at_breaks(Font& f) const;
    float _line_height() const;
    // The content rect and the top of the first line, as drawing lays the lines out.
    Rect2 _text_top(float& y) const;
    float _line_x(const Rect2& content, const TextLine& l) const;

    std::string _text;
    std::u32string _chars;
    HAlign _h_align = HAlign::LEFT;
    VAlign _v_align = VAlign::TOP;
    bool _wrap = false;
    std::u32string _wrap_mark;
    mutable std::vector<TextLine> _lines;
    mutable bool _lines_valid = false;
    mutable float _lines_width = -1.0f;
};

}  // namespace eng
