/*
 * Formats resource names and cost lines, and opens, closes and animates the panels of the trade
 * screens. Nothing is kept between calls: the functions work on the control passed in and on the
 * current GameState. Both scale animations go through one helper and centre the pivot first, so
 * that a panel grows about its middle.
 */
#include "game/trade/trade_kit.h"

#include "engine/core/text.h"
#include "engine/input/input.h"
#include "engine/scene/tween.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/style_box_flat.h"
#include "game/core/game_state.h"
#include "game/core/touch_mode.h"
#include "game/visual/menu_kit.h"

namespace game::trade_kit {

using eng::Vec2;

// Works on UTF-8 bytes. Only a space starts a new word, and once the first byte of a word is
// handled the rest of it is skipped. Each replacement is as long as what it replaces, so the
// string keeps its length.
std::string cap_words(const std::string& s) {
    std::string out = s;
    bool start = true;
    for (size_t i = 0; i < out.size(); ++i) {
        auto c = static_cast<unsigned char>(out[i]);
        if (c == ' ') {
            start = true;
            continue;
        }
        if (!start) continue;
        start = false;
        if (c >= 'a' && c <= 'z') {
            out[i] = static_cast<char>(c - 32);
        } else if (i + 1 < out.size()) {
            auto d = static_cast<unsigned char>(out[i + 1]);
            // These capitals share the lead byte, so only the second byte moves: а is D0 B0 and
            // becomes D0 90.
            if (c == 0xD0 && d >= 0xB0 && d <= 0xBF) {  // а..п
                out[i + 1] = static_cast<char>(d - 0x20);
            } else if (c == 0xD1 && d >= 0x80 && d <= 0x8F) {  // р..я
                // From р on the lead byte changes as well: D1 80 becomes D0 A0.
                out[i] = static_cast<char>(0xD0);
                out[i + 1] = static_cast<char>(d + 0x20);
            } else if (c == 0xD1 && d == 0x91) {  // ё
                out[i] = static_cast<char>(0xD0);
                out[i + 1] = static_cast<char>(0x81);
            }
        }
    }
    return out;
}

std::string cost_line(const GameState& gs, const std::string& key, int need) {
    return eng::format("%s: %d / %d", cap_words(GameState::display_name(key)).c_str(), gs.get_resource(key), need);
}

void fill_cost_lines(eng::VBoxContainer* box, const GameState& gs, const Cost& cost, int size) {
    // Freed at once: a refresh right after another must not count the old lines.
    while (box->get_child_count() > 0) box->remove_child(box->get_child(0));
    // Holding exactly the needed amount counts as enough.
    for (const auto& [key, need] : cost)
        menu_kit::add_label(box, cost_line(gs, key, need), size, gs.get_resource(key) >= need ? ENOUGH : SHORT);
}

namespace {
void centre_pivot(eng::Control* c) { c->set_pivot_offset(c->get_size() * 0.5f); }

// Returns the step it adds, so that the caller can choose its curve. Through the handle the step
// does nothing once the control is gone.
eng::MethodTweener<float>& scale_to(eng::Tween& tw, eng::Control* c, float from, float to, double seconds) {
    eng::Handle<eng::Control> h(c);
    return tw.tween_method<float>(
        [h](const float& s) {
            if (eng::Control* x = h.get()) x->set_scale(Vec2(s));
        },
        from, to, seconds);
}
}  // namespace

bool flip(eng::Control* root) {
    // The new state is the opposite of the visible one, so a caller that wants a certain state has
    // to compare first.
    const bool open = !root->is_visible();
    root->set_visible(open);
    if (GameState* gs = GameState::get()) gs->set_menu_paused(open);
    // On touch the pointer mode stays VISIBLE after closing too.
    eng::Input::get().set_mouse_mode(open || TouchMode::enabled ? eng::MouseMode::VISIBLE : eng::MouseMode::CAPTURED);
    menu_kit::click();
    if (!open) menu_kit::drop_focus_within(root);
    return open;
}

void focus_first(const std::vector<eng::Button*>& buttons, eng::Button* fallback) {
    for (eng::Button* b : buttons)
        if (b->is_visible_in_tree() && !b->is_disabled()) {
            b->grab_focus();
            return;
        }
    if (fallback) fallback->grab_focus();
}

void open_anim(eng::Control* panel) {
    centre_pivot(panel);
    menu_kit::fade_in(panel, 0.15);
    auto tw = panel->create_tween();
    scale_to(*tw, panel, 0.96f, 1.0f, 0.2).set_trans(eng::Trans::BACK).set_ease(eng::Ease::OUT);
}

void pulse(eng::Control* card) {
    centre_pivot(card);
    auto tw = card->create_tween();
    scale_to(*tw, card, 1.0f, 1.05f, 0.08);
    scale_to(*tw, card, 1.05f, 1.0f, 0.25).set_trans(eng::Trans::BACK).set_ease(eng::Ease::OUT);
}

eng::Control* card_panel(eng::Control* parent, float min_width, int margin) {
    auto* card = parent->add<eng::PanelContainer>();
    auto sb = std::make_shared<eng::StyleBoxFlat>(eng::Color(0.04f, 0.06f, 0.09f, 0.6f), eng::Color(1.0f, 0.85f, 0.6f, 0.15f),
                                                  1.0f, 14.0f);
    for (auto side : {eng::SIDE_LEFT, eng::SIDE_RIGHT, eng::SIDE_TOP, eng::SIDE_BOTTOM}) sb->set_content_margin(side, margin);
    card->add_theme_stylebox_override("panel", sb);
    card->set_custom_minimum_size(Vec2(min_width, 0.0f));
    return card;
}

}  // namespace game::trade_kit
