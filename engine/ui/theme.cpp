/*
 * Stores look values in one table per kind, keyed by control type and then item name, and builds
 * the engine's default theme. The getters share one exact lookup that does not walk base types or
 * other themes, so a miss comes back as null or an empty optional and the caller carries on along
 * its own chain. The setters add or replace an entry and then bump a counter shared by all themes,
 * which makes remembered answers stale. The default theme is filled through the same setters.
 */
#include "engine/ui/theme.h"

#include "engine/render/font.h"
#include "engine/ui/style_box_flat.h"

namespace eng {

// The pointer leads into the table itself and is null on a miss. Using find rather than operator[]
// means that asking for unknown names adds no entries.
template <class T>
const T* Theme::_find(const Table<T>& t, const std::string& name, const std::string& type) {
    auto ti = t.find(type);
    if (ti == t.end()) return nullptr;
    auto ni = ti->second.find(name);
    return ni == ti->second.end() ? nullptr : &ni->second;
}

// A stored null pointer and a missing entry look the same to the caller.
std::shared_ptr<StyleBox> Theme::get_stylebox(const std::string& name, const std::string& type) const {
    auto* v = _find(_styleboxes, name, type);
    return v ? *v : nullptr;
}
std::shared_ptr<Font> Theme::get_font(const std::string& name, const std::string& type) const {
    auto* v = _find(_fonts, name, type);
    return v ? *v : nullptr;
}
// Optional, because 0 can be a stored value and so could not mark a miss.
std::optional<int> Theme::get_font_size(const std::string& name, const std::string& type) const {
    auto* v = _find(_font_sizes, name, type);
    return v ? std::optional<int>(*v) : std::nullopt;
}
std::optional<Color> Theme::get_color(const std::string& name, const std::string& type) const {
    auto* v = _find(_colors, name, type);
    return v ? std::optional<Color>(*v) : std::nullopt;
}
std::optional<int> Theme::get_constant(const std::string& name, const std::string& type) const {
    auto* v = _find(_constants, name, type);
    return v ? std::optional<int>(*v) : std::nullopt;
}
std::shared_ptr<Texture> Theme::get_icon(const std::string& name, const std::string& type) const {
    auto* v = _find(_icons, name, type);
    return v ? *v : nullptr;
}

// The table is keyed by type first, though name comes first in the arguments. Both are strings, so
// swapping them compiles but files the item where get_stylebox will not find it.
void Theme::set_stylebox(const std::string& name, const std::string& type, std::shared_ptr<StyleBox> sb) {
    _styleboxes[type][name] = std::move(sb);
    // Counts even when the same value is stored again, so calling a setter every frame keeps
    // making remembered answers stale.
    _changed();
}
void Theme::set_font(const std::string& name, const std::string& type, std::shared_ptr<Font> f) {
    _fonts[type][name] = std::move(f);
    _changed();
}
void Theme::set_font_size(const std::string& name, const std::string& type, int size) {
    _font_sizes[type][name] = size;
    _changed();
}
void Theme::set_color(const std::string& name, const std::string& type, const Color& c) {
    _colors[type][name] = c;
    _changed();
}
void Theme::set_constant(const std::string& name, const std::string& type, int v) {
    _constants[type][name] = v;
    _changed();
}
void Theme::set_icon(const std::string& name, const std::string& type, std::shared_ptr<Texture> t) {
    _icons[type][name] = std::move(t);
    _changed();
}

// Goes one step only: with Big based on Wide and Wide on Button, asking for Big gives Wide. An
// unregistered name gives an empty string.
std::string Theme::get_type_variation_base(const std::string& variation) const {
    auto it = _variations.find(variation);
    return it == _variations.end() ? std::string() : it->second;
}

std::shared_ptr<Theme> Theme::get_default() {
    // Built once, on the first call. Callers share the same object, so a change made through the
    // returned pointer reaches all of them.
    static std::shared_ptr<Theme> theme = [] {
        auto t = std::make_shared<Theme>();
        t->default_font = Font::named("ui");
        t->default_font_size = 16;
        // mx goes to left and right, my to top and bottom: 8 and 4 make 16 across and 8 down.
        auto box = [](Color bg, Color border, float w, float r, float mx, float my) {
            auto sb = std::make_shared<StyleBoxFlat>(bg, border, w, r);
            sb->set_content_margin(SIDE_LEFT, mx);
            sb->set_content_margin(SIDE_RIGHT, mx);
            sb->set_content_margin(SIDE_TOP, my);
            sb->set_content_margin(SIDE_BOTTOM, my);
            return sb;
        };
        const Color text(0.875f, 0.875f, 0.875f), hover(0.95f, 0.95f, 0.95f), dim(0.6f, 0.6f, 0.6f);
        for (const char* type : {"Button", "OptionButton"}) {
            // The four states have equal margins, so a change of state need not move the label.
            t->set_stylebox("normal", type, box(Color(0.2f, 0.2f, 0.22f), Color(0.3f, 0.3f, 0.32f), 1, 3, 8, 4));
            t->set_stylebox("hover", type, box(Color(0.25f, 0.25f, 0.28f), Color(0.4f, 0.4f, 0.44f), 1, 3, 8, 4));
            t->set_stylebox("pressed", type, box(Color(0.12f, 0.12f, 0.14f), Color(0.4f, 0.4f, 0.44f), 1, 3, 8, 4));
            t->set_stylebox("disabled", type, box(Color(0.2f, 0.2f, 0.22f, 0.5f), Color(0.3f, 0.3f, 0.32f, 0.5f), 1, 3, 8, 4));
            auto focus = box(Color(0, 0, 0, 0), Color(1, 1, 1, 0.6f), 1, 3, 8, 4);
            // With a transparent fill and no centre only the outline is left, so this box can lie
            // over another without hiding it.
            focus->draw_center = false;
            t->set_stylebox("focus", type, focus);
        }
        // Stored under Button alone: get_color for OptionButton returns nothing, and the caller
        // has to go on to Button.
        t->set_color("font_color", "Button", text);
        t->set_color("font_hover_color", "Button", hover);
        t->set_color("font_pressed_color", "Button", Color(1, 1, 1));
        t->set_color("font_disabled_color", "Button", Color(0.875f, 0.875f, 0.875f, 0.5f));
        t->set_constant("h_separation", "Button", 4);
        for (const char* type : {"CheckBox", "CheckButton"}) {
            // A plain StyleBox still counts as a found item, so a lookup for these states ends
            // here. The disabled and focus states get no entry for these types.
            t->set_stylebox("normal", type, std::make_shared<StyleBox>());
            t->set_stylebox("hover", type, std::make_shared<StyleBox>());
            t->set_stylebox("pressed", type, std::make_shared<StyleBox>());
        }
        t->set_color("font_color", "Label", Color(1, 1, 1));
        t->set_stylebox("panel", "Panel", box(Color(0.13f, 0.13f, 0.15f), Color(0, 0, 0, 0), 0, 0, 0, 0));
        t->set_stylebox("panel", "PanelContainer", box(Color(0.13f, 0.13f, 0.15f), Color(0, 0, 0, 0), 0, 0, 0, 0));
        t->set_stylebox("panel", "PopupMenu", box(Color(0.15f, 0.15f, 0.17f), Color(0.35f, 0.35f, 0.38f), 1, 3, 4, 4));
        t->set_stylebox("hover", "PopupMenu", box(Color(0.3f, 0.3f, 0.34f), Color(0, 0, 0, 0), 0, 2, 0, 0));
        t->set_color("font_color", "PopupMenu", text);
        t->set_color("font_hover_color", "PopupMenu", hover);
        t->set_constant("v_separation", "PopupMenu", 4);
        t->set_stylebox("normal", "LineEdit", box(Color(0.1f, 0.1f, 0.12f), Color(0.3f, 0.3f, 0.32f), 1, 3, 6, 4));
        // Filled, unlike the buttons' focus box, and with the margins of the normal box, so the
        // text keeps its place.
        t->set_stylebox("focus", "LineEdit", box(Color(0.1f, 0.1f, 0.12f), Color(0.6f, 0.6f, 0.7f), 1, 3, 6, 4));
        t->set_color("font_color", "LineEdit", text);
        t->set_color("font_placeholder_color", "LineEdit", Color(0.875f, 0.875f, 0.875f, 0.6f));
        t->set_color("caret_color", "LineEdit", Color(0.95f, 0.95f, 0.95f));
        t->set_color("selection_color", "LineEdit", Color(0.5f, 0.5f, 0.6f, 0.6f));
        t->set_stylebox("slider", "HSlider", box(Color(1, 1, 1, 0.15f), Color(0, 0, 0, 0), 0, 3, 0, 3));
        t->set_stylebox("grabber_area", "HSlider", box(Color(0.6f, 0.6f, 0.7f), Color(0, 0, 0, 0), 0, 3, 0, 3));
        t->set_stylebox("background", "ProgressBar", box(Color(0.1f, 0.1f, 0.12f), Color(0, 0, 0, 0), 0, 3, 2, 2));
        t->set_stylebox("fill", "ProgressBar", box(Color(0.4f, 0.55f, 0.8f), Color(0, 0, 0, 0), 0, 3, 2, 2));
        t->set_color("font_color", "ProgressBar", text);
        t->set_stylebox("panel", "TabContainer", box(Color(0.13f, 0.13f, 0.15f), Color(0, 0, 0, 0), 0, 0, 8, 8));
        // Same fill as the panel, so the current tab merges with its page; the hovered fill lies
        // between this one and the darker unselected one.
        t->set_stylebox("tab_selected", "TabContainer", box(Color(0.13f, 0.13f, 0.15f), Color(0, 0, 0, 0), 0, 3, 10, 4));
        t->set_stylebox("tab_unselected", "TabContainer", box(Color(0.08f, 0.08f, 0.1f), Color(0, 0, 0, 0), 0, 3, 10, 4));
        t->set_stylebox("tab_hovered", "TabContainer", box(Color(0.1f, 0.1f, 0.12f), Color(0, 0, 0, 0), 0, 3, 10, 4));
        t->set_color("font_selected_color", "TabContainer", hover);
        t->set_color("font_unselected_color", "TabContainer", dim);
        t->set_color("font_hovered_color", "TabContainer", text);
        t->set_stylebox("panel", "TooltipPanel", box(Color(0.1f, 0.1f, 0.12f, 0.95f), Color(0.4f, 0.4f, 0.44f), 1, 3, 8, 4));
        t->set_color("font_color", "TooltipLabel", text);
        t->set_font_size("font_size", "TooltipLabel", 14);
        t->set_constant("separation", "BoxContainer", 4);
        t->set_constant("h_separation", "GridContainer", 4);
        t->set_constant("v_separation", "GridContainer", 4);
        return t;
    }();
    return theme;
}

}  // namespace eng
