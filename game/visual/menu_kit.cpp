/*
 * Common building blocks for menu screens: sounds, button wiring, full-screen roots, modal panels,
 * fades and text that wraps at chosen places. Pointer hover is turned into keyboard focus where a
 * button allows it, so both ways of moving about share one highlight and one sound. A modal panel
 * sits directly inside a full-screen centring box, and the fitting step relies on that parent; run
 * it once the content is in, as it measures the panel. Nodes made here belong to the tree, and the
 * returned pointers are borrowed.
 */
#include "game/visual/menu_kit.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "engine/input/input_event.h"
#include "engine/render/font.h"
#include "engine/scene/tween.h"
#include "engine/ui/button.h"
#include "engine/ui/center_container.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/gui.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/label.h"
#include "game/core/services.h"
#include "game/visual/ui_theme.h"

namespace game::menu_kit {

void play(const std::string& sound, float db) {
    // Without a sound service the call is silently dropped.
    if (SoundLink* s = SoundLink::get()) s->play_sound(sound, db, 0.08f);
}

void click() { play("click"); }

void wire_button(eng::Button* b, float hover_db, std::function<bool()> hover_ok) {
    b->set_focus_mode(eng::FocusMode::ALL);
    eng::Handle<eng::Button> h(b);
    // A button that takes no focus still answers the pointer with its hover sound.
    b->mouse_entered.connect(b, [h, hover_db, hover_ok] {
        eng::Button* x = h.get();
        // A button that already has focus has had its sound, so coming back with the pointer stays
        // quiet.
        if (!x || x->has_focus() || !x->is_visible_in_tree()) return;
        // No sound here: taking focus fires focus_entered, whose handler below plays it. Playing
        // it here as well would double it.
        if (x->get_focus_mode() != eng::FocusMode::NONE)
            x->grab_focus();
        else if (!hover_ok || hover_ok())
            play("hover", hover_db);
    });
    // hover_ok is moved here, so this connection has to come after the one above, which takes a
    // copy. An empty hover_ok means the sound is always allowed.
    b->focus_entered.connect(b, [hover_db, ok = std::move(hover_ok)] {
        if (!ok || ok()) play("hover", hover_db);
    });
}

eng::Label* add_label(eng::Node* parent, const std::string& text, int size, const eng::Color& color, bool title_font) {
    auto l = UITheme::label(text, size, color, title_font);
    eng::Label* raw = l.get();
    parent->add_child(std::move(l));
    return raw;
}

eng::Control* screen_root(eng::Node* layer, const std::string& name) {
    auto* root = layer->add<eng::Control>();
    root->set_name(name);
    root->set_theme(UITheme::get_theme());
    root->set_anchors_and_offsets_preset(eng::PRESET_FULL_RECT);
    return root;
}

void free_children(eng::Node* n) {
    // Runs from the last child down, so the indexes still to visit hold even if a child leaves the
    // list at once.
    for (int i = n->get_child_count() - 1; i >= 0; --i) n->get_child(i)->queue_free();
}

// Focus held outside the screen is left alone, and a null screen does nothing.
void drop_focus_within(eng::Control* screen) {
    eng::Control* f = eng::Gui::get().get_focus_owner();
    if (screen && f && (f == screen || screen->is_ancestor_of(f))) f->release_focus();
}

void set_focusable(const std::vector<eng::Button*>& buttons, bool on) {
    for (eng::Button* b : buttons) b->set_focus_mode(on ? eng::FocusMode::ALL : eng::FocusMode::NONE);
}

// The tint and the centring box are siblings under parent, tint first so that the panel draws over
// it. Freeing the returned panel alone leaves both behind. Both ignore the mouse, so neither takes
// the pointer from what lies beneath.
eng::Control* modal_panel(eng::Node* parent, const eng::Color& tint, float min_width) {
    auto* back = parent->add<eng::ColorRect>(tint);
    back->set_anchors_and_offsets_preset(eng::PRESET_FULL_RECT);
    back->set_mouse_filter(eng::MouseFilter::IGNORE);
    auto* centre = parent->add<eng::CenterContainer>();
    centre->set_anchors_and_offsets_preset(eng::PRESET_FULL_RECT);
    centre->set_mouse_filter(eng::MouseFilter::IGNORE);
    auto* panel = centre->add<eng::PanelContainer>();
    panel->set_custom_minimum_size(eng::Vec2(min_width, 0.0f));
    return panel;
}

// Shrinks a panel too big for the view and returns that factor without grow, which only goes into
// the scale set. A null or still unmeasured panel returns 1 and is left untouched.
float fit_panel(eng::Control* panel, float margin, float grow) {
    if (!panel) return 1.0f;
    const eng::Vec2 view = eng::Gui::get().get_view_size();
    const eng::Vec2 need = glm::max(panel->get_combined_minimum_size(), panel->get_size());
    if (need.x <= 0.0f || need.y <= 0.0f) return 1.0f;
    // The tighter side wins and nothing is enlarged. In a 1280 × 720 view with margin 20, a panel
    // needing 800 × 850 gets min(1, 680/850, 1240/800) = 0.8 and ends up 680 high.
    const float k = std::min({1.0f, (view.y - 2.0f * margin) / need.y, (view.x - 2.0f * margin) / need.x});
    if (auto* centre = dynamic_cast<eng::Control*>(panel->get_parent())) {
        // The box must hold the unscaled panel, or it would not stay centred. In that example it
        // reaches 65 past the top and the bottom, 850 in all; once the panel fits, the offsets
        // return to 0.
        const eng::Vec2 over = glm::max(need - view, eng::Vec2(0.0f)) * 0.5f;
        centre->set_offset(eng::SIDE_LEFT, -over.x);
        centre->set_offset(eng::SIDE_TOP, -over.y);
        centre->set_offset(eng::SIDE_RIGHT, over.x);
        centre->set_offset(eng::SIDE_BOTTOM, over.y);
    }
    panel->set_pivot_offset(need * 0.5f);  // the centring box gives the panel its whole need
    panel->set_scale(eng::Vec2(k * grow));
    return k;
}

void fade_in(eng::Control* c, double seconds, double delay) {
    eng::Color m = c->get_modulate();
    m.a = 0.0f;
    // Hidden at once, not at the tween's first step, so the control does not show during the
    // delay.
    c->set_modulate(m);
    eng::Handle<eng::Control> h(c);
    auto tw = c->create_tween();
    tw->tween_method<float>(
          [h](const float& a) {
              if (eng::Control* x = h.get()) {
                  // The colour is read afresh at each step, so a tint changed during the fade
                  // survives; only alpha is driven, and it ends at 1 whatever it was before.
                  eng::Color k = x->get_modulate();
                  k.a = a;
                  x->set_modulate(k);
              }
          },
          0.0f, 1.0f, seconds)
        .set_delay(delay);
}

bool is_close_event(const eng::InputEvent& e) { return e.is_action_pressed("pause") || e.is_action_pressed("ui_cancel"); }

void icon_up_arrow(DrawnControl& d, eng::Vec2 at) {
    // The shaft ends at -2, inside the head whose base lies at 0, so no gap shows between them.
    d.draw_line(at + eng::Vec2(0, 12), at + eng::Vec2(0, -2), UITheme::ACCENT, 3.0f);
    d.draw_colored_polygon({at + eng::Vec2(-6, 0), at + eng::Vec2(0, -8), at + eng::Vec2(6, 0)}, UITheme::ACCENT);
}

// Glues the words of each item with no-break spaces, leaving the separators as they are: "a b, c
// d" split at ", " can break only after the comma. Text without the separator comes back
// unchanged. An empty separator has to return early, since it would match at every position and
// the loop would never advance.
std::string whole_items(const std::string& text, const std::string& sep) {
    static const std::string nbsp("\u00A0");
    if (sep.empty() || text.find(sep) == std::string::npos) return text;
    std::string out;
    for (size_t at = 0;;) {
        const size_t end = text.find(sep, at);
        std::string item = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // A parenthesis may still start a line: "Урон по врагам: 0.8 (по голему ×2)" is wider than a card.
        for (size_t p = item.find(' '); p != std::string::npos; p = item.find(' ', p + 1))
            if (item.compare(p + 1, 1, "(") != 0) item.replace(p, 1, nbsp);
        out += item;
        if (end == std::string::npos) return out;
        out += sep;
        at = end + sep.size();
    }
}

// Ties a last word of up to three characters to the one before, so it cannot wrap alone.
// Characters are counted after decoding: "дня" is three, though six bytes.
std::string keep_last_word(const std::string& text) {
    const size_t at = text.rfind(' ');
    if (at == std::string::npos || at == 0 || text[at - 1] == ' ') return text;
    if (eng::utf8_decode(std::string_view(text).substr(at + 1)).size() > 3) return text;
    return text.substr(0, at) + "\u00A0" + text.substr(at + 1);
}

void set_items_text(eng::Label* label, const std::string& text, const std::string& sep) {
    // The label gets the bare mark, " · " becoming "·", while the text keeps the full separator
    // with its ordinary spaces.
    std::string mark = sep;
    std::erase(mark, ' ');
    label->set_wrap_separator(mark);
    label->set_text(whole_items(text, sep));
}

}  // namespace game::menu_kit
