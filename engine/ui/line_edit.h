#pragma once
// One line of editable text: typing (any script), caret, selection, placeholder, a maximum length in
// characters, submit on Enter. Style boxes normal, focus, read_only; colours font_color,
// font_placeholder_color, caret_color, selection_color.
#include <string>

#include "engine/ui/control.h"

namespace eng {

class LineEdit : public Control {
public:
    LineEdit();

    // Longer text is cut at the maximum length.
    void set_text(const std::string& t);
    std::string get_text() const;
    size_t get_length() const { return _chars.size(); }
    void set_placeholder(std::string t);
    const std::string& get_placeholder() const { return _placeholder; }
    // 0 means no limit.
    void set_max_length(int n);
    int get_max_length() const { return _max_length; }
    void set_editable(bool on);
    bool is_editable() const { return _editable; }

    void set_caret_column(int c);
    int get_caret_column() const { return static_cast<int>(_caret); }
    void select(int from, int to);
    void select_all() { select(0, static_cast<int>(_chars.size())); }
    void deselect();
    bool has_selection() const { return _sel_from != _sel_to; }
    std::string get_selected_text() const;
    // Inserts at the caret (replacing the selection), as typing does.
    void insert_text_at_caret(const std::string& t);

    Signal<const std::string&> text_changed;
    Signal<const std::string&> text_submitted;
    Signal<const std::string&> text_change_rejected;  // what did not fit

    void _draw() override;
    void _gui_input(const GuiEvent& e) override;
    Vec2 _get_minimum_size() const override;
    void _focus_changed(bool focused) override;
    void _get_type_chain(std::vector<std::string>& out) const override {
        out.push_back("LineEdit");
        Control::_get_type_chain(out);
    }

private:
    size_t _column_at(float x) const;
    float _x_of(size_t column) const;
    void _delete_selection();
    void _changed();
    void _move_caret(size_t to, bool extend);

    std::u32string _chars;
    std::string _placeholder;
    std::u32string _placeholder_chars;
    int _max_length = 0;
    bool _editable = true;
    size_t _caret = 0;
    size_t _sel_from = 0, _sel_to = 0, _sel_anchor = 0;
    bool _drag_select = false;
    float _scroll = 0.0f;  // text scrolled left so the caret stays visible
};

}  // namespace eng
