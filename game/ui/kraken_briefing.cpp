/*
 * Builds a full-screen memo on fighting the Kraken, opens it, times it and removes it. _ready
 * builds the controls hidden; _process opens them when nothing holds them back, then drives the
 * lock, scaling, fades and button, and frees the node after closing. The rules come from cards(),
 * read once during the build with the input mode, network state and ship's stores of that moment.
 * Button and keys both end in close(), which refuses while a locked memo is still counting. locked
 * and from_world steer this course and should be settled before the first _process.
 */
#include "game/ui/kraken_briefing.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "engine/core/text.h"
#include "engine/input/input.h"
#include "engine/input/input_event.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/center_container.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/gui.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/style_box_flat.h"
#include "game/core/canvas_layers.h"
#include "game/core/game_state.h"
#include "game/core/touch_mode.h"
#include "game/core/net_link.h"
#include "game/visual/menu_kit.h"
#include "game/visual/ui_theme.h"
#include "game/voyage/ship_afloat.h"
#include "game/voyage/voyage.h"
#include "game/voyage/voyage_ship.h"

namespace game {

using eng::Color;
using eng::Vec2;

namespace {
// A string and not a char, because this one character takes two bytes in UTF-8.
constexpr const char* NBSP = "\u00a0";

std::shared_ptr<eng::StyleBoxFlat> box(const Color& bg, const Color& border, float width, float radius) {
    return std::make_shared<eng::StyleBoxFlat>(bg, border, width, radius);
}

// A lens of half-width w and half-height h about c: two parabolic arcs; upright swaps the axes.
std::vector<Vec2> lens(Vec2 c, float w, float h, bool upright = false) {
    // The first loop lays 19 points from tip to tip, the second returns along the other side with
    // 17.
    std::vector<Vec2> pts;
    constexpr int STEPS = 18;
    for (int i = 0; i <= STEPS; ++i) {
        const float a = -1.0f + 2.0f * i / STEPS;
        // At a = 0 the arc is at its fullest, a full h above c, or w to the right when upright. At
        // a = -1 and 1 the bulge is zero, which makes the tips.
        pts.push_back(upright ? c + Vec2(w * (1 - a * a), a * h) : c + Vec2(a * w, -h * (1 - a * a)));
    }
    // Skips both ends, as the first loop has already placed the tips and repeated points would
    // spoil the polygon.
    for (int i = STEPS - 1; i > 0; --i) {
        const float a = -1.0f + 2.0f * i / STEPS;
        pts.push_back(upright ? c + Vec2(-w * (1 - a * a), a * h) : c + Vec2(a * w, h * (1 - a * a)));
    }
    return pts;
}

// The eye on the memo's head, blinking and looking about with `t` seconds.
void draw_eye(DrawnControl& d, double t) {
    const Vec2 sz = d.get_size();
    const Vec2 c = sz * 0.5f;
    const float w = sz.x * 0.5f, h0 = 0.42f * sz.y;
    const double cyc = std::fmod(t, 4.6);
    // Open for 4.3 s of each 4.6 s cycle. Then the lid falls from 1 to 0 at 4.45 and is back at 1
    // by 4.6, so the cycle restarts without a jump.
    const float open = cyc < 4.3 ? 1.0f : static_cast<float>(std::fabs(cyc - 4.45) / 0.15);
    // A closed eye keeps 6% of its height, so the lens never collapses into a line with no area.
    const float h = h0 * std::max(open, 0.06f);
    // Four faint, ever larger lenses overlap, so the glow is strongest at the eye and fades
    // outward. They reach 1.72 times its half-width, past the control's own sides.
    for (int i = 0; i < 4; ++i) {
        const float k = 1.0f + 0.18f * (i + 1);
        d.draw_colored_polygon(lens(c, w * k, h * k + 3.0f * (i + 1)), Color(1.0f, 0.75f, 0.35f, 0.06f));
    }
    d.draw_colored_polygon(lens(c, w, h), Color(0.95f, 0.72f, 0.12f));
    d.draw_colored_polygon(lens(c, 0.78f * w, 0.74f * h), Color(1.0f, 0.88f, 0.4f));
    // The pupil is left out while the lid is nearly shut. Otherwise it drifts sideways by up to
    // 12% of the half-width.
    if (open > 0.3f) {
        const Vec2 pc = c + Vec2(0.12f * w * static_cast<float>(std::sin(0.9 * t)), 0.0f);
        d.draw_colored_polygon(lens(pc, 0.11f * w, 0.92f * h, true), Color(0.04f, 0.02f, 0.03f));
    }
    std::vector<Vec2> rim = lens(c, w, h);
    // The lens list does not repeat its first point, so without this the rim would have a gap.
    rim.push_back(rim.front());
    d.draw_polyline(rim, Color(0.35f, 0.08f, 0.16f), 2.0f, true);
}

// Compares bytes, not characters. i may equal s.size(), which just fails to match, but beyond that
// compare throws, so callers check the range first.
bool utf8_at(const std::string& s, size_t i, const char* what) { return s.compare(i, std::strlen(what), what) == 0; }
}  // namespace

// Names of the on-screen buttons for touch, keys for mouse and keyboard. The strings are matched
// by position, so their order must follow the fields of Keys.
KrakenBriefing::Keys KrakenBriefing::keys(bool touch) {
    if (touch) return {"«Удар»", "«Гарпун»", "«Пушка»", "«Выловить»", "«Поднять»"};
    return {"ЛКМ", "E", "E", "E", "E"};
}

// Ties a number to a following "с" or "м" with a no-break space, so that wrapping cannot leave the
// unit alone on the next line. In "12 с у борта" the first space changes and the others stay.
std::string KrakenBriefing::bind_units(const std::string& s) {
    std::string out;
    out.reserve(s.size() + 16);
    for (size_t i = 0; i < s.size(); ++i) {
        // The cast matters: bytes of Cyrillic text can be negative as plain char, and isdigit is
        // undefined for those.
        if (s[i] == ' ' && i > 0 && std::isdigit(static_cast<unsigned char>(s[i - 1]))) {
            // "с" and "м" are two bytes each in UTF-8.
            if (utf8_at(s, i + 1, "с") || utf8_at(s, i + 1, "м")) {
                // One byte for the space and two for the letter lead to the byte after the unit.
                const size_t after = i + 3;
                // The letter must stand alone. In "3 слова" the next byte belongs to another
                // letter, so the space stays as it was. The size test comes first and keeps the
                // later reads inside the string.
                const bool ends = after >= s.size() || std::strchr(" \n.,:;)<", s[after]) != nullptr || utf8_at(s, after, NBSP);
                if (ends) {
                    out += NBSP;
                    // Skips the plain space; the unit's own bytes are copied by the next passes.
                    continue;
                }
            }
        }
        out += s[i];
    }
    return out;
}

// Puts the rules together as data, with no controls involved. Order counts: _build places the
// first three cards in the upper row and the rest in the lower one. A num of 0 means a card
// without a badge.
std::vector<KrakenBriefing::Card> KrakenBriefing::cards(bool touch, bool networked, int ship_hp, int hold_powder,
                                                        int hold_planks) {
    const Keys k = keys(touch);
    std::string loot = "Мимо плывут бочки пороха (заряды пушки, до 3; на старте 1";
    // The text already names one starting charge, so hold_powder is the number on top of it: 2
    // reads as "1 + 2 из трюма". Zero or less adds nothing.
    if (hold_powder > 0) loot += eng::format(" + %d из трюма", hold_powder);
    // The no-break space before the percent sign is written by hand, since bind_units looks for
    // just the two letter units. The key is named as the player will see it.
    loot += ") и доски (+10\u00a0% прочности): подойди к борту и нажми " + k.fishing + ".";
    if (hold_planks > 0)
        loot += eng::format(
            " В трюме связок досок: %d — они сами латают пробоину (+15\u00a0%%), когда прочность падает ниже половины.",
            hold_planks);
    std::vector<Card> out = {
        {1,
         "Волна щупалец",
         "пока волна не срублена, Кракен не всплывёт",
         C_WAVE,
         {std::string("Руби все щупальца у бортов: в волнах их 4 → 6 → 9") + (networked ? " и больше." : "."),
          "Бьющее щупальце замахивается 1,3 с — уйди из тени удара; потом 1,3 с лежит на палубе и получает ×1,5 урона.",
          "Хватающее щупальце цепляется за борт и кренит корабль. Покраснел кончик — руби: через 6 с хватка крепнет и "
          "сбрасывает людей с палубы.",
          "Лопата оглушает щупальце."}},
        {2,
         "Всплытие",
         "первый и второй раз, 12 с у борта",
         C_UP,
         {"Бей в жёлтый глаз, пока он открыт: 3 с открыт, 1,6 с закрыт; открытый глаз получает ×2.",
          "Гарпун в открытый глаз бьёт ×3, и Кракен сразу уходит под воду — стреляй, как только глаз откроется.",
          "Каждое всплытие даёт одну рану (треть здоровья), не больше.",
          "Укус: замах 0,9 с, −30 всем ближе 3,6 м. Прошли 12 с — приходит новая волна, а раны остаются."}},
        {3,
         "Восхождение",
         "третье всплытие, 30 с",
         C_ASC,
         {"Кракен хватает корабль и кладёт на палубу щупальце-мост; гарпун и пушка его больше не ранят.",
          "Поднимись по мосту на площадку у глаза и бей вблизи (до 4 м): открытый глаз получает ×3, закрытый — лишь ×0,4.",
          "Каждые 6,5 с он трясёт мост: −12 всем на нём. Рёв предупреждает — держись.",
          "Прошли 30 с — он стряхивает мост, и приходит новая волна."}},
        {0,
         "На корабле",
         "",
         C_SHIP,
         {"Гарпун на носу (" + k.harpoon + ") сам наводится на Кракена или на хватающие щупальца; перезарядка 8 с.",
          "Пушка между мачтой и рубкой (" + k.cannon +
              ") ранит все щупальца ближе 3,6 м, первыми — те, что переворачивают; по Кракену бьёт без бонуса за глаз.",
          loot}},
        {0,
         "Опасности",
         "",
         C_DANGER,
         {"«ПЕРЕВОРАЧИВАЕТ!» — щупальца тянут один борт: сруби хотя бы два, лучше всего пушкой. Перевернулись — плыви к "
          "корпусу и держи " +
              k.righting + " (6 с в одиночку, вместе быстрее), всего есть 45 с.",
          "Цепкое щупальце (волны 2–3) хватает того, кто рядом: жми " + k.attack +
              ", чтобы вырваться, а товарищи пусть рубят его. Кто не вырвался за 5 с, летит в море (−15).",
          eng::format("Чернила на несколько секунд заливают экран. Прочность корабля — %d; кончится она — корабль утонет.",
                      ship_hp)}},
    };
    // Runs last, so that the lines put together from key names and numbers are covered too. Titles
    // and subtitles are left as written.
    for (Card& c : out)
        for (std::string& s : c.items) s = bind_units(s);
    return out;
}

// The ship under way knows its own maximum; with no voyage or no ship yet, the figure comes from
// ShipAfloat. Rounded, as the card prints a whole number.
int KrakenBriefing::_ship_hp() {
    if (Voyage* v = Voyage::inst.get(); v && v->ship) return static_cast<int>(std::lround(v->ship->max_hp()));
    return static_cast<int>(std::lround(ShipAfloat::ship_max_hp()));
}

int KrakenBriefing::_hold_powder() {
    // The voyage counts all its powder, while the card already mentions one charge, so 3 aboard
    // gives 2 here. An empty store gives -1, which cards() treats like zero.
    if (Voyage* v = Voyage::inst.get(); v && v->state != Voyage::IDLE) return v->powder - 1;
    const GameState* gs = GameState::get();
    return gs ? gs->ship_powder : 0;
}

// Planks have no starting share in the text, so unlike powder nothing is taken off. In both, an
// idle voyage is passed over for the stores kept in the game state, and without that the answer is
// zero.
int KrakenBriefing::_hold_planks() {
    if (Voyage* v = Voyage::inst.get(); v && v->state != Voyage::IDLE) return v->hold_planks;
    const GameState* gs = GameState::get();
    return gs ? gs->ship_planks : 0;
}

KrakenBriefing::KrakenBriefing() : eng::CanvasLayer(canvas_layer::BRIEFING) {
    set_name("KrakenBriefing");
    // _open may pause the game, and the countdown and fades must go on meanwhile; a node that
    // stopped with the game could never unlock its button.
    set_process_mode(eng::ProcessMode::ALWAYS);
}

KrakenBriefing::~KrakenBriefing() = default;

// Built at once but hidden: _process decides when to open, which may be some frames later.
void KrakenBriefing::_ready() {
    inst = this;
    _build();
    hide();
}

void KrakenBriefing::_exit_tree() {
    // A newer briefing may have taken inst while this one was fading out, and its pointer must not
    // be cleared.
    if (inst == this) inst = nullptr;
}

// A locked memo can be closed once _t, the time it has been on view, reaches LOCK. One that is not
// locked can be closed as soon as it is open.
bool KrakenBriefing::can_close() const { return is_open() && (!locked || _t >= LOCK); }

double KrakenBriefing::time_left() const { return locked ? std::max(LOCK - _t, 0.0) : 0.0; }

// Lays out one column: head, thin rule, two rows of cards, footer. The pointers kept here are used
// by _process and _update_button without further checks in most places, so the build must finish
// before the memo opens.
void KrakenBriefing::_build() {
    _root = menu_kit::screen_root(this, "BriefingRoot");
    // The root takes the mouse so that clicks do not reach what lies below; the backdrop and
    // centring box ignore it.
    _root->set_mouse_filter(eng::MouseFilter::STOP);
    // The game shows through, darkened toward the deep blue of the sea.
    auto* back = _root->add<eng::ColorRect>(Color(0.02f, 0.035f, 0.06f, 0.72f));
    back->set_anchors_and_offsets_preset(eng::PRESET_FULL_RECT);
    back->set_mouse_filter(eng::MouseFilter::IGNORE);
    auto* centre = _root->add<eng::CenterContainer>();
    centre->set_anchors_and_offsets_preset(eng::PRESET_FULL_RECT);
    centre->set_mouse_filter(eng::MouseFilter::IGNORE);
    _panel = centre->add<eng::PanelContainer>();
    // The width has a minimum, while the height is left to the text. _fit_scale then shrinks the
    // panel if the view is too small for it.
    _panel->set_custom_minimum_size(Vec2(1230.0f, 0.0f));
    auto sb = box(BG, Color(1.0f, 0.78f, 0.5f, 0.45f), 1.0f, 12.0f);
    sb->shadow_size = 18.0f;
    sb->shadow_color = Color(0, 0, 0, 0.55f);
    sb->set_content_margin_all(20.0f);
    sb->set_content_margin(eng::SIDE_LEFT, 26.0f);
    sb->set_content_margin(eng::SIDE_RIGHT, 26.0f);
    _panel->add_theme_stylebox_override("panel", sb);

    auto* col = _panel->add<eng::VBoxContainer>();
    col->add_theme_constant_override("separation", 14);

    // The head: the eye and the titles on the left, the goal on the right.
    auto* head = col->add<eng::HBoxContainer>();
    head->add_theme_constant_override("separation", 16);
    _eye = head->add<DrawnControl>();
    _eye->set_name("Eye");
    _eye->set_custom_minimum_size(Vec2(66.0f, 42.0f));
    _eye->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
    _eye->set_mouse_filter(eng::MouseFilter::IGNORE);
    // Reads _clock at drawing time; _process advances it and asks for a redraw.
    _eye->on_draw = [this](DrawnControl& d) { draw_eye(d, _clock); };
    auto* titles = head->add<eng::VBoxContainer>();
    titles->add_theme_constant_override("separation", 0);
    titles->set_h_size_flags(eng::SIZE_EXPAND_FILL);
    Color kick = UITheme::ACCENT;
    kick.a = 0.75f;
    menu_kit::add_label(titles, "ПАМЯТКА КАПИТАНА", 14, kick);
    menu_kit::add_label(titles, "Как победить Кракена", 32, UITheme::ACCENT, true);
    auto* goal = head->add<eng::VBoxContainer>();
    goal->add_theme_constant_override("separation", 4);
    auto* wounds = goal->add<DrawnControl>();
    wounds->set_custom_minimum_size(Vec2(0.0f, 10.0f));
    wounds->set_mouse_filter(eng::MouseFilter::IGNORE);
    // Three bars for the three wounds, 40 wide and 46 apart, set from the right edge. The first
    // two take the colour of the surfacing card and the last that of the ascent card.
    wounds->on_draw = [](DrawnControl& d) {
        const float right = d.get_size().x;
        for (int i = 0; i < 3; ++i)
            d.draw_rect(eng::Rect2(right - 3 * 46.0f + i * 46.0f, 1.0f, 40.0f, 8.0f), i < 2 ? C_UP : C_ASC);
    };
    menu_kit::add_label(goal, "Нанеси три раны — по одной за каждое всплытие", 17, UITheme::TEXT)
        ->set_horizontal_alignment(eng::HAlign::RIGHT);
    menu_kit::add_label(goal, "Кракен нападает примерно через минуту после отплытия", 15, UITheme::DIM)
        ->set_horizontal_alignment(eng::HAlign::RIGHT);

    auto* rule = col->add<eng::ColorRect>(Color(1.0f, 0.85f, 0.6f, 0.22f));
    rule->set_custom_minimum_size(Vec2(0.0f, 1.0f));
    rule->set_mouse_filter(eng::MouseFilter::IGNORE);

    const NetLink* net = NetLink::get();
    // The text is fixed here: stores or an input mode that change later do not alter it. With no
    // network link the solo wording is used.
    const std::vector<Card> cs = cards(TouchMode::enabled, net && net->active, _ship_hp(), _hold_powder(), _hold_planks());
    for (int r = 0; r < 2; ++r) {
        auto* row = col->add<eng::HBoxContainer>();
        row->add_theme_constant_override("separation", 12);
        // The wrap width of a row's rules, so the panel's minimum height is the height it shows at.
        const float wrap = r == 0 ? 330.0f : 520.0f;
        // Row 0 takes cards 0 to 2 and row 1 everything from 3 on, so a card added at the end
        // joins the lower row.
        for (size_t i = r == 0 ? 0 : 3; i < (r == 0 ? 3u : cs.size()); ++i) _card(row, cs[i], wrap);
    }

    // The footer: the order of work, the alert, the key hint and the close button.
    auto* foot = col->add<eng::HBoxContainer>();
    foot->add_theme_constant_override("separation", 16);
    auto* left = foot->add<eng::VBoxContainer>();
    left->set_h_size_flags(eng::SIZE_EXPAND_FILL);
    eng::Label* order = menu_kit::add_label(
        left,
        "Порядок: сначала щупальца, что переворачивают, потом хватающие, потом бьющие. Всплыл Кракен — гарпун в "
        "открытый глаз, затем добивай вблизи.",
        15, UITheme::DIM);
    order->set_autowrap(true);
    order->set_custom_minimum_size(Vec2(560.0f, 0.0f));
    _alert = menu_kit::add_label(left, "Кракен напал!", 17, C_DANGER, true);
    // Stays hidden until _process sees the fight begin.
    _alert->hide();
    auto* hint = foot->add<eng::VBoxContainer>();
    hint->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
    hint->add_theme_constant_override("separation", 0);
    _hint1 = menu_kit::add_label(hint, "", 13, UITheme::DIM);
    _hint2 = menu_kit::add_label(hint, "", 13, UITheme::DIM);
    _hint1->set_horizontal_alignment(eng::HAlign::RIGHT);
    _hint2->set_horizontal_alignment(eng::HAlign::RIGHT);
    auto* btn_col = foot->add<eng::VBoxContainer>();
    btn_col->add_theme_constant_override("separation", 4);
    btn_col->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
    _button = btn_col->add<eng::Button>("Закрыть");
    _button->set_name("BriefingClose");
    _button->set_custom_minimum_size(Vec2(300.0f, 46.0f));
    menu_kit::wire_button(_button, menu_kit::HOVER_DB, [this] { return !_button->is_disabled(); });
    // No lock test is needed here, as close() makes its own, the same one the keys go through.
    _button->pressed.connect(this, [this] { close(); });
    _bar = btn_col->add<DrawnControl>();
    _bar->set_custom_minimum_size(Vec2(300.0f, 5.0f));
    _bar->set_mouse_filter(eng::MouseFilter::IGNORE);
    // Draws a faint track with the fill over it. Both values come from _update_button, which also
    // asks for the redraw.
    _bar->on_draw = [this](DrawnControl& d) {
        const Vec2 s = d.get_size();
        d.draw_rect(eng::Rect2(0, 0, s.x, s.y), Color(1, 1, 1, 0.08f));
        d.draw_rect(eng::Rect2(0, 0, s.x * _bar_fill, s.y), _bar_col);
    };
    // Has to come last: it writes to the button, hints and bar made above, and gives the hints
    // their first text before the panel is measured.
    _update_button();
}

// wrap is the least width of a rule's text, chosen by _build for the row. The card's colour sets
// the border, badge, title and dots, and a dimmed version of it the background.
void KrakenBriefing::_card(eng::Control* row, const Card& c, float wrap) {
    auto* card = row->add<eng::PanelContainer>();
    card->set_h_size_flags(eng::SIZE_EXPAND_FILL);
    card->set_stretch_ratio(1.0f);
    auto sb = box(Color(c.col.r * 0.12f, c.col.g * 0.12f, c.col.b * 0.14f, 0.75f), c.col, 1.0f, 8.0f);
    // Thickens one side from 1 to 3; box() has given all four the same width, so this has to
    // follow it.
    sb->border_width[1] = 3.0f;
    sb->set_content_margin_all(12.0f);
    sb->set_content_margin(eng::SIDE_LEFT, 14.0f);
    sb->set_content_margin(eng::SIDE_RIGHT, 14.0f);
    card->add_theme_stylebox_override("panel", sb);
    auto* col = card->add<eng::VBoxContainer>();
    col->add_theme_constant_override("separation", 8);
    auto* head = col->add<eng::HBoxContainer>();
    head->add_theme_constant_override("separation", 10);
    if (c.num > 0) {
        auto* badge = head->add<eng::PanelContainer>();
        badge->set_name("Badge");
        badge->set_custom_minimum_size(Vec2(30.0f, 30.0f));
        badge->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
        badge->set_mouse_filter(eng::MouseFilter::IGNORE);
        // A radius of 15 on a 30 by 30 badge makes it round.
        auto bsb = box(c.col, c.col, 0.0f, 15.0f);
        bsb->set_content_margin_all(0.0f);
        badge->add_theme_stylebox_override("panel", bsb);
        eng::Label* n = menu_kit::add_label(badge, std::to_string(c.num), 17, Color(0.05f, 0.06f, 0.08f), true);
        n->set_horizontal_alignment(eng::HAlign::CENTER);
        n->set_vertical_alignment(eng::VAlign::CENTER);
    }
    auto* names = head->add<eng::VBoxContainer>();
    names->add_theme_constant_override("separation", 0);
    menu_kit::add_label(names, c.title, 22, c.col, true);
    if (!c.sub.empty()) menu_kit::add_label(names, c.sub, 14, UITheme::DIM);
    for (const std::string& item : c.items) {
        auto* line = col->add<eng::HBoxContainer>();
        line->add_theme_constant_override("separation", 8);
        auto* dot = line->add<DrawnControl>();
        dot->set_custom_minimum_size(Vec2(6.0f, 14.0f));
        dot->set_v_size_flags(eng::SIZE_SHRINK_BEGIN);
        dot->set_mouse_filter(eng::MouseFilter::IGNORE);
        // The drawing callback outlives this call, and c refers to a list local to _build. The
        // colour is therefore copied; a captured reference would dangle.
        const Color col_c = c.col;
        dot->on_draw = [col_c](DrawnControl& d) { d.draw_circle(Vec2(3.0f, 10.0f), 3.0f, col_c); };
        eng::Label* l = menu_kit::add_label(line, item, 15, UITheme::TEXT);
        l->set_autowrap(true);
        l->set_h_size_flags(eng::SIZE_EXPAND_FILL);
        l->set_custom_minimum_size(Vec2(wrap, 0.0f));
    }
}

// Works out the button's state from locked and _t each time, so it can run at build, on opening
// and on each shown frame without harm. The unlocking effects alone are tied to a flag.
void KrakenBriefing::_update_button() {
    if (!_button) return;
    const bool wait = locked && _t < LOCK;
    const bool touch = TouchMode::enabled;
    if (wait) {
        _button->set_disabled(true);
        // Rounded up, so 2.3 s left reads as 3 and the count never shows 0 while the button is
        // still disabled.
        _button->set_text(eng::format("Закрыть можно через %d", static_cast<int>(std::ceil(LOCK - _t))));
        _bar_fill = static_cast<float>(std::clamp(_t / LOCK, 0.0, 1.0));
        _bar_col = UITheme::ACCENT;
        _bar_col.a = 0.7f;
        _hint1->set_text("Прочитай —");
        _hint2->set_text("это спасёт корабль");
    } else {
        _button->set_disabled(false);
        _button->set_text(locked ? "Понятно — к бою!" : "Закрыть");
        _bar_fill = 1.0f;
        _bar_col = UITheme::ACCENT;
        _hint1->set_text(touch ? "" : "Enter, E");
        _hint2->set_text(touch ? "" : "или Esc");
        // The moment of unlocking, taken once: focus, sound and pulse would otherwise restart on
        // each frame. _shown keeps it from firing while the memo is still hidden.
        if (locked && _shown && !_unlocked_once) {
            _unlocked_once = true;
            _button->grab_focus();
            menu_kit::play("click", -4.0f);
            _pulse_t = 0.0;
        }
    }
    // Joins the two hints with a line break, leaving it out when the second is empty, as it is on
    // touch once the button is enabled.
    _hint_text = _hint1->get_text() + (_hint2->get_text().empty() ? "" : "\n" + _hint2->get_text());
    _bar->queue_redraw();
}

// Largest scale that keeps the panel within the view less 24 across and 16 down, and never above
// 1. A 1230 by 700 panel in a 1152 by 648 view gives the smaller of 0.917 and 0.903.
double KrakenBriefing::_fit_scale() const {
    if (!_panel) return 1.0;
    const Vec2 p = _panel->get_combined_minimum_size();
    // No usable size yet, so keep the full scale rather than divide by zero.
    if (p.x <= 0.0f || p.y <= 0.0f) return 1.0;
    const Vec2 v = eng::Gui::get().get_view_size();
    return std::min({1.0, (v.x - 24.0) / p.x, (v.y - 16.0) / p.y});
}

void KrakenBriefing::_refit() {
    _fit = _fit_scale();
    // Kept so that _process can tell when the window has changed and the fit must be worked out
    // again.
    _seen_view = eng::Gui::get().get_view_size();
}

void KrakenBriefing::_open() {
    // Set before _update_button runs below, as its unlocking step looks at this flag.
    _shown = true;
    show();
    // Over the world the memo pauses the game and frees the cursor. Opened from elsewhere it
    // leaves both alone, and close() undoes them under the same condition.
    if (from_world) {
        if (GameState* gs = GameState::get()) gs->set_menu_paused(true);
        eng::Input::get().set_mouse_mode(eng::MouseMode::VISIBLE);
    }
    menu_kit::play("horn", -10.0f);
    _in_t = -1.0;  // the fade-in starts once the layout has settled
    // Fully transparent until the fit is known, so the panel is not seen at the wrong scale.
    _panel->set_modulate(Color(1, 1, 1, 0));
    // A locked memo gets its focus later, from _update_button, when the button can be used.
    if (!locked) _button->grab_focus();
    _update_button();
}

// Starts the closing rather than removing the node: the pause is lifted and closed is sent at
// once, while _process still has 0.18 s of fading to do. Listeners therefore run while the node
// exists.
void KrakenBriefing::close() {
    if (!can_close()) return;
    _closing = true;
    menu_kit::click();
    if (from_world) {
        if (GameState* gs = GameState::get()) gs->set_menu_paused(false);
        // Touch play has no captured cursor to return to.
        if (!TouchMode::enabled) eng::Input::get().set_mouse_mode(eng::MouseMode::CAPTURED);
    }
    // The button is still there during the fade, and keeping focus would let it go on receiving
    // keys.
    menu_kit::drop_focus_within(_root);
    _out_t = 0.0;
    closed.emit();
}

// Goes through three stages, each returning before the next: waiting to open, fading out, and on
// view.
void KrakenBriefing::_process(double delta) {
    GameState* gs = GameState::get();
    if (!_shown) {
        // The game ended before the memo could open, so it goes away unseen.
        if (gs && gs->game_over) {
            queue_free();
            return;
        }
        // Waits for another pause to end, so that two screens do not share one pause. Away from
        // the world it opens on its first frame.
        if (from_world && gs && gs->is_paused()) return;
        _open();
        return;
    }
    _clock += delta;
    if (_eye) _eye->queue_redraw();
    if (_closing) {
        _out_t += delta;
        // The panel is gone after 0.15 s and the backdrop after 0.18 s; the node is freed when
        // both are invisible.
        _panel->set_modulate(Color(1, 1, 1, static_cast<float>(std::max(0.0, 1.0 - _out_t / 0.15))));
        _root->set_modulate(Color(1, 1, 1, static_cast<float>(std::max(0.0, 1.0 - _out_t / 0.18))));
        if (_out_t >= 0.18) queue_free();
        return;
    }
    // Counts from opening, not from creation, so time spent waiting does not shorten the lock.
    _t += delta;
    ++_frames_shown;
    // By the second frame the containers have set the wrapped text, so the panel's minimum size
    // can be trusted. Setting _in_t to zero starts the fade-in.
    if (_frames_shown == 2) {
        _refit();
        _in_t = 0.0;
    } else if (_frames_shown > 2 && eng::Gui::get().get_view_size() != _seen_view) {
        // The view was resized while the memo was open.
        _refit();
    }
    float scale = static_cast<float>(_fit);
    if (_in_t >= 0.0) {
        _in_t += delta;
        _panel->set_modulate(Color(1, 1, 1, static_cast<float>(std::min(1.0, _in_t / 0.25))));
        // Back-out easing: a slight overshoot before it settles.
        const double u = std::min(1.0, _in_t / 0.35) - 1.0;
        // u runs from -1 to 0. At -1 the terms cancel to e = 0, a scale of 0.95 of the fit; near
        // -0.42 e peaks at about 1.1, or 1.005 of the fit; at 0 it rests on 1.
        const double e = 1.0 + 2.70158 * u * u * u + 1.70158 * u * u;
        scale = static_cast<float>(_fit * (0.95 + 0.05 * e));
    }
    if (_pulse_t >= 0.0) {
        _pulse_t += delta;
        // Swells for 0.12 s to 1.06 times the size and shrinks back over 0.18 s. The floor of 0
        // means the last step leaves the button at its exact size, after which -1 marks the pulse
        // as over.
        const double p = _pulse_t < 0.12 ? _pulse_t / 0.12 : std::max(0.0, 1.0 - (_pulse_t - 0.12) / 0.18);
        _button->set_pivot_offset(_button->get_size() * 0.5f);
        _button->set_scale(Vec2(static_cast<float>(1.0 + 0.06 * p)));
        if (_pulse_t >= 0.3) _pulse_t = -1.0;
    }
    // Renewed each frame because the size can change with the text; a stale pivot would make the
    // panel scale off centre.
    _panel->set_pivot_offset(_panel->get_size() * 0.5f);
    _panel->set_scale(Vec2(scale));
    _update_button();
    // Tells the reader once that the fight has begun while the memo is still up.
    if (!_alerted && Voyage::fighting()) {
        _alerted = true;
        _alert->show();
        menu_kit::play("alarm", -8.0f);
    }
}

// While open, the memo keeps keys and other actions from whatever is below, even those that do
// nothing here.
void KrakenBriefing::_input(eng::InputEvent& e) {
    if (!is_open()) return;
    using T = eng::InputEvent::Type;
    const T t = e.type();
    // Pointer events are let through unhandled, as the close button needs them.
    if (t == T::MOUSE_BUTTON || t == T::MOUSE_MOTION || t == T::SCREEN_TOUCH || t == T::SCREEN_DRAG) return;
    const auto* key = e.as<eng::InputEventKey>();
    // Repeats are ignored, so an E still held down from before does not close the memo at once.
    const bool e_key = key && key->pressed && !key->echo && key->keycode == eng::Key::E;
    const bool act = e.is_action_pressed("pause") || e.is_action_pressed("ui_cancel") || e.is_action_pressed("ui_accept");
    e.set_handled();
    // During the countdown close() refuses, so the key is swallowed without effect.
    if (act || e_key) close();
}

}  // namespace game
