#include "game/replication/net_game.h"
#include "game/replication/team_play.h"
#include "game/ui/hud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "engine/core/clock.h"
#include "engine/core/rng.h"
#include "engine/render/camera3d.h"
#include "engine/render/canvas_material.h"
#include "engine/render/font.h"
#include "engine/render/world3d.h"
#include "engine/render/world_environment.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/tween.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/control.h"
#include "engine/ui/label.h"
#include "engine/ui/style_box_flat.h"
#include "game/build/camp.h"
#include "game/build/torch.h"
#include "game/build/turret.h"
#include "game/creatures/enemy_spawner.h"
#include "game/core/canvas_layers.h"
#include "game/core/capabilities.h"
#include "game/core/game_state.h"
#include "game/core/touch_mode.h"
#include "game/ui/touch_controls.h"
#include "game/gather/forage.h"
#include "game/gather/rock3d.h"
#include "game/gather/tree3d.h"
#include "game/player/player_fp.h"
#include "game/world/flood.h"
#include "game/visual/ui_theme.h"

namespace game {

using eng::Color;
using eng::Control;
using eng::Label;
using eng::Rect2;
using eng::Vec2;
using eng::Vec3;

namespace {

// A control that draws itself with a callback each frame it is asked to.
class Painted : public Control {
public:
    std::function<void(Control&)> paint;
    void _draw() override {
        if (paint) paint(*this);
    }
};

double ease(double shown, double target, double rate, double dt) {
    return shown + (target - shown) * std::min(rate * dt, 1.0);
}
double decay(double v, double rate, double dt) { return std::max(v - rate * dt, 0.0); }
double ms_now() { return static_cast<double>(eng::Clock::ticks_msec()); }

std::string fmt_hp(double hp, double max_hp) {
    char buf[48];
    std::snprintf(buf, sizeof(buf), "%d / %d", static_cast<int>(std::ceil(hp - 1e-9)),
                  static_cast<int>(std::floor(max_hp + 1e-9)));
    return buf;
}

Label* add_label(Control* parent, const std::string& text, int size, const Color& col, bool title, int outline) {
    return UITheme::add_label(parent, text, size, col, title, outline);
}

// Anchors at a preset, then the four edges' offsets from them.
void place(Control* c, eng::LayoutPreset p, float left, float top, float right, float bottom) {
    c->set_anchors_and_offsets_preset(p);
    c->set_offset(eng::SIDE_LEFT, left);
    c->set_offset(eng::SIDE_TOP, top);
    c->set_offset(eng::SIDE_RIGHT, right);
    c->set_offset(eng::SIDE_BOTTOM, bottom);
}

Painted* add_painted(Control* parent, Vec2 size) {
    auto* p = parent->add<Painted>();
    p->set_mouse_filter(eng::MouseFilter::IGNORE);
    p->set_size(size);
    p->set_custom_minimum_size(size);
    return p;
}

// Filled polygons have hard edges; a thin smoothed outline of the same colour softens them.
void smooth_polygon(Control& el, const std::vector<Vec2>& pts, const Color& c) {
    el.draw_colored_polygon(pts, c);
    el.draw_polyline(pts, c, 1.0f, true, true);
}

// A hint too long for one line at the base size breaks at the separator nearest its middle.
std::string two_lines(const std::string& text) {
    const std::string sep = "  •  ";
    size_t best = std::string::npos, mid = text.size() / 2;
    for (size_t p = text.find(sep); p != std::string::npos; p = text.find(sep, p + 1))
        if (best == std::string::npos || (p > mid ? p - mid : mid - p) < (best > mid ? best - mid : mid - best)) best = p;
    if (best == std::string::npos) return text;
    return text.substr(0, best) + "\n" + text.substr(best + sep.size());
}

// The run's voyage, when there is one.
bool read_voyage(VoyageView& out) {
    GameState* gs = GameState::get();
    auto* v = gs ? gs->voyage_info() : nullptr;
    if (!v) return false;
    out = v->voyage_view();
    return true;
}

// The free span of a band of rows [y0, y1] between what stands left and right of the centre, kept
// `gap` from both; none when something stands across the centre.
std::optional<std::pair<float, float>> free_span(const std::vector<Rect2>& busy, float y0, float y1, float mid, float w,
                                                 float gap) {
    float lo = gap, hi = w - gap;
    for (const Rect2& b : busy) {
        if (b.end().y <= y0 || b.position.y >= y1) continue;
        if (b.position.x < mid && b.end().x > mid) return std::nullopt;
        if (b.position.x >= mid)
            hi = std::min(hi, b.position.x - gap);
        else
            lo = std::max(lo, b.end().x + gap);
    }
    return std::make_pair(lo, hi);
}

const char* const SHIP_STAGES[6] = {"Киль", "Корпус", "Мачта", "Обшивка", "Якорь и руль", "Парус"};

}  // namespace

// ---- class-level ----

void Hud::darken(double k) { ScreenDark::darken(k); }

std::string Hud::phase_line(int phase, double time_left, int hostiles) {
    int secs = static_cast<int>(std::max(std::floor(time_left), 0.0));
    std::string suffix;
    switch (phase) {
    case GameState::DAY: suffix = "  до вечера"; break;
    case GameState::EVENING: suffix = "  до ночи"; break;
    case GameState::NIGHT:
        suffix = "  до рассвета";
        if (hostiles > 0) suffix += "  •  врагов: " + std::to_string(hostiles);
        break;
    default: break;
    }
    char buf[160];
    std::snprintf(buf, sizeof(buf), "%s  %d:%02d%s", GameState::PHASE_NAMES[std::clamp(phase, 0, 3)], secs / 60,
                  secs % 60, suffix.c_str());
    return buf;
}

void Hud::compass_to(const Vec3& from, const Vec3& forward, const Vec3& target, double& angle, double& dist) {
    Vec3 d = target - from;
    d.y = 0.0f;
    dist = glm::length(d);
    Vec3 f(forward.x, 0.0f, forward.z);
    float fl = glm::length(f);
    if (fl < 1e-6f) return;
    f /= fl;
    Vec3 right(-f.z, 0.0f, f.x);  // forward −Z, right +X
    angle = std::atan2(glm::dot(d, right), glm::dot(d, f));
}

double Hud::trail_step(double trail, double shown, double rate, double dt) {
    if (trail > shown) return std::max(trail - rate * dt, shown);
    return shown;
}

// ---- life ----

Hud::Hud() : eng::CanvasLayer(canvas_layer::HUD) {
    set_name("Hud");
    _sb_bar = std::make_shared<eng::StyleBoxFlat>();
}

Hud::~Hud() {
    if (_banner_tw) _banner_tw->kill();
}

GameState* Hud::_gs() const { return GameState::get(); }

void Hud::_ready() { _build(); }

void Hud::_build() {
    _root = add<Control>();
    _root->set_anchors_and_offsets_preset(eng::PRESET_FULL_RECT);
    _root->set_mouse_filter(eng::MouseFilter::IGNORE);
    _root->set_theme(UITheme::get_theme());

    // Full-screen tint and vignette first, so everything else draws over them (the tint lowest).
    auto* tint = _root->add<eng::ColorRect>(Color(0.05f, 0.25f, 0.42f, 0.0f));
    tint->set_anchors_and_offsets_preset(eng::PRESET_FULL_RECT);
    tint->set_mouse_filter(eng::MouseFilter::IGNORE);
    _tint = tint;
    auto* vig = add_painted(_root, {0, 0});
    vig->set_anchors_and_offsets_preset(eng::PRESET_FULL_RECT);
    _vig_mat = std::make_shared<eng::CanvasMaterial>("vignette");
    vig->paint = [this](Control& el) {
        if (_vig_folded || (_vig_amount < 0.002 && _vig_night < 0.002)) return;
        _vig_mat->set("amount", static_cast<float>(_vig_amount));
        _vig_mat->set("night", static_cast<float>(_vig_night));
        el.draw_material_rect(_vig_mat, Rect2(Vec2(0.0f), el.get_size()));
    };
    _vignette = vig;

    _build_chips(_root);
    _build_hotbar(_root);
    _build_top(_root);
    _build_status(_root);
    _build_center(_root);

    // Controls hint: the first 10 s, then a 1.5 s fade.
    _controls = add_label(_root, two_lines(TouchMode::enabled ? CONTROLS_TOUCH : CONTROLS_KEYS), 18, UITheme::TEXT, false, 6);
    _controls->set_anchors_and_offsets_preset(eng::PRESET_CENTER_BOTTOM);
    _controls->set_grow_horizontal(eng::GrowDirection::BOTH);
    _controls->set_horizontal_alignment(eng::HAlign::CENTER);
    _controls->set_offset(eng::SIDE_LEFT, -560.0f);
    _controls->set_offset(eng::SIDE_RIGHT, 560.0f);
    _controls->set_offset(eng::SIDE_TOP, -CONTROLS_TOP);
    _controls->set_offset(eng::SIDE_BOTTOM, -CONTROLS_BOTTOM);
    {
        eng::Handle<Label> h(_controls);
        auto tw = _controls->create_tween();
        tw->tween_interval(10.0);
        tw->tween_method<double>([h](const double& a) { if (Label* l = h.get()) l->set_modulate(Color(1, 1, 1, static_cast<float>(a))); }, 1.0, 0.0, 1.5);
        tw->tween_callback([h] { if (Label* l = h.get()) l->hide(); });
    }

    GameState* gs = _gs();
    show_banner("День " + std::to_string(gs ? gs->day : 1), "Днём добывай ресурсы, ночью держись",
                Color(1.0f, 0.95f, 0.85f), 0.8);
    _connect();
    _refresh_upgrade_hint();
}

void Hud::_build_chips(Control* root) {
    auto* col = root->add<Control>();
    col->set_mouse_filter(eng::MouseFilter::IGNORE);
    col->set_position({20.0f, 18.0f});
    GameState* gs = _gs();
    float y = 0.0f;
    for (const ResourceKind& r : RESOURCES) {
        if (r.chip == ResourceKind::NO_CHIP) continue;
        Chip c;
        c.kind = r.key;
        c.optional = r.chip == ResourceKind::WHEN_HELD;
        c.box = col->add<Control>();
        c.box->set_mouse_filter(eng::MouseFilter::IGNORE);
        c.box->set_size({120.0f, 34.0f});
        c.box->set_pivot_offset({17.0f, 17.0f});
        auto* icon = add_painted(c.box, {34.0f, 34.0f});
        std::string kind = c.kind;
        icon->paint = [this, kind](Control& el) { _draw_resource_icon(el, kind); };
        c.icon = icon;
        c.count = add_label(c.box, "0", 26, UITheme::TEXT, true, 7);
        c.count->set_position({42.0f, 1.0f});
        int n = gs ? gs->get_resource(c.kind) : 0;
        c.count->set_text(std::to_string(n));
        _chips.push_back(std::move(c));
        (void)y;
    }
    _upgrade_hint = add_label(col, "C — улучшения", 17, UITheme::DIM, false, 5);
    _shop_hint = add_label(col, "Tab — магазин", 17, UITheme::DIM, false, 5);
    // Lay the column out now and whenever a chip shows or hides.
    auto layout = [this, col]() {
        GameState* g = _gs();
        float yy = 0.0f;
        for (Chip& c : _chips) {
            bool show = !c.optional || (g && g->get_resource(c.kind) > 0);
            c.box->set_visible(show);
            if (!show) continue;
            c.box->set_position({0.0f, yy});
            yy += 34.0f + 8.0f;
        }
        _hints_top = yy;
        _place_hints();
        (void)col;
    };
    layout();
    _layout_chips = layout;
}

void Hud::_build_hotbar(Control* root) {
    auto* bar = root->add<Control>();
    _hotbar = bar;
    bar->set_mouse_filter(eng::MouseFilter::IGNORE);
    bar->set_anchors_and_offsets_preset(eng::PRESET_CENTER_BOTTOM);
    const float slot = 78.0f, gap = 10.0f, w = 3 * slot + 2 * gap;
    bar->set_offset(eng::SIDE_LEFT, -w / 2);
    bar->set_offset(eng::SIDE_RIGHT, w / 2);
    bar->set_offset(eng::SIDE_TOP, -18.0f - slot - 30.0f);
    bar->set_offset(eng::SIDE_BOTTOM, -18.0f);
    _tool_name = add_label(bar, "", 18, UITheme::TEXT, false, 6);
    _tool_name->set_anchors_and_offsets_preset(eng::PRESET_TOP_WIDE);
    _tool_name->set_offset(eng::SIDE_BOTTOM, 26.0f);
    _tool_name->set_horizontal_alignment(eng::HAlign::CENTER);
    _tool_name->set_modulate(Color(1, 1, 1, 0));
    for (int i = 0; i < 3; ++i) {
        auto* s = add_painted(bar, {slot, slot});
        s->set_position({static_cast<float>(i) * (slot + gap), 30.0f});
        s->set_pivot_offset({slot / 2, slot / 2});
        s->paint = [this, i](Control& el) {
            GameState* gs = _gs();
            bool sel = gs && gs->tool == i;
            Rect2 r(Vec2(0.0f), el.get_size());
            if (sel) {
                _rbox(el, Rect2(Vec2(-4.0f), r.size + Vec2(8.0f)), Color(UITheme::ACCENT.r, UITheme::ACCENT.g, UITheme::ACCENT.b, 0.22f), 16.0f);
                _rbox(el, r, Color(0.2f, 0.13f, 0.07f, 0.88f), 12.0f, UITheme::ACCENT, 3.0f);
            } else {
                _rbox(el, r, Color(0.05f, 0.06f, 0.08f, 0.72f), 12.0f, Color(1, 1, 1, 0.14f), 2.0f);
            }
            const char* badge[3] = {"1", "2", "3"};
            if (auto f = el.get_theme_font()) el.draw_string(f, {7.0f, 17.0f}, badge[i], 14, Color(1, 1, 1, 0.8f), 3, Color(0, 0, 0, 0.7f));
        };
        auto* icon = add_painted(s, {72.0f, 72.0f});
        icon->set_position({3.0f, 3.0f});
        icon->paint = [this, i](Control& el) { _draw_tool_icon(el, i); };
        _slots[static_cast<size_t>(i)] = s;
        _slot_icons[static_cast<size_t>(i)] = icon;
    }
    _refresh_hotbar(true);
}

void Hud::_build_top(Control* root) {
    auto* col = root->add<Control>();
    col->set_mouse_filter(eng::MouseFilter::IGNORE);
    place(col, eng::PRESET_TOP_RIGHT, -520.0f, 22.0f, -22.0f, 140.0f);
    _day_lbl = add_label(col, "", 28, UITheme::ACCENT, true, 8);
    _day_lbl->set_anchors_and_offsets_preset(eng::PRESET_TOP_WIDE);
    _day_lbl->set_horizontal_alignment(eng::HAlign::RIGHT);
    _day_lbl->set_offset(eng::SIDE_BOTTOM, 34.0f);
    auto* sky = add_painted(col, {30.0f, 30.0f});
    _sky = sky;
    sky->paint = [this](Control& el) { _draw_sky(el); };
    _phase_lbl = add_label(col, "", 18, UITheme::DIM, false, 6);
    _tide_lbl = add_label(col, "", 17, UITheme::DIM, false, 6);
    _ship_lbl = add_label(col, "", 17, UITheme::DIM, false, 6);
    float y = 38.0f;
    for (Label* l : {_phase_lbl, _tide_lbl, _ship_lbl}) {
        l->set_anchors_and_offsets_preset(eng::PRESET_TOP_WIDE);
        l->set_horizontal_alignment(eng::HAlign::RIGHT);
        l->set_offset(eng::SIDE_TOP, y);
        l->set_offset(eng::SIDE_BOTTOM, y + 22.0f);
        y += 24.0f;
    }
    _refresh_day();

    // Camp compass at the top centre.
    auto* cc = add_painted(root, {COMPASS_W, COMPASS_H});
    place(cc, eng::PRESET_CENTER_TOP, -COMPASS_W / 2.0f, COMPASS_TOP, COMPASS_W / 2.0f, COMPASS_TOP + COMPASS_H);
    _camp_compass.el = cc;
    _camp_compass.label = "Лагерь";
    cc->paint = [this](Control& el) { _draw_compass(el, _camp_compass); };
    auto* mc = add_painted(root, {220.0f, 64.0f});
    place(mc, eng::PRESET_CENTER_TOP, -110.0f + 210.0f, 14.0f, 110.0f + 210.0f, 78.0f);
    _merchant_compass.el = mc;
    _merchant_compass.label = "Торговец";
    _merchant_compass.color = Color(1.0f, 0.82f, 0.45f, 0.9f);
    mc->paint = [this](Control& el) { _draw_compass(el, _merchant_compass); };

    // Voyage bar, added after the compass so it draws over it.
    auto* vb = add_painted(root, {520.0f, 26.0f});
    place(vb, eng::PRESET_CENTER_TOP, -260.0f, 50.0f, 260.0f, 76.0f);
    vb->hide();
    vb->paint = [this](Control& el) { _draw_voyage(el); };
    _voyage_bar = vb;

    // Boss bar.
    auto* bb = add_painted(root, {BOSS_W, BOSS_H});
    place(bb, eng::PRESET_CENTER_TOP, -BOSS_W / 2.0f, BOSS_TOP, BOSS_W / 2.0f, BOSS_TOP + BOSS_H);
    bb->hide();
    bb->paint = [this](Control& el) { _draw_boss(el); };
    _boss.el = bb;

    // Ship bar.
    auto* sb = add_painted(root, {420.0f, 30.0f});
    place(sb, eng::PRESET_CENTER_TOP, -210.0f, 126.0f, 210.0f, 156.0f);
    sb->hide();
    sb->paint = [this](Control& el) { _draw_ship(el); };
    _ship.el = sb;

    // Banner, in a layer of its own that gives way to the drowning text, which stands where the title does.
    _banner_box = root->add<Control>();
    _banner_box->set_anchors_and_offsets_preset(eng::PRESET_FULL_RECT);
    _banner_box->set_mouse_filter(eng::MouseFilter::IGNORE);
    _banner_title = add_label(_banner_box, "", BANNER_SIZE[0], UITheme::TEXT, true, 12);
    _banner_sub = add_label(_banner_box, "", BANNER_SIZE[1], Color(1.0f, 0.95f, 0.85f), false, 7);
    float top = BANNER_TOP;
    for (size_t i = 0; i < 2; ++i) {
        Label* l = i == 0 ? _banner_title : _banner_sub;
        l->set_anchors_and_offsets_preset(eng::PRESET_TOP_WIDE);
        l->set_horizontal_alignment(eng::HAlign::CENTER);
        l->set_offset(eng::SIDE_TOP, top);
        l->set_offset(eng::SIDE_BOTTOM, top + BANNER_LINE_H[i]);
        l->set_modulate(Color(1, 1, 1, 0));
        top += BANNER_SUB_DROP;
    }
}

void Hud::_build_status(Control* root) {
    auto* panel = add_painted(root, {292.0f, 84.0f});
    place(panel, eng::PRESET_BOTTOM_LEFT, 12.0f, -12.0f - 84.0f, 12.0f + 292.0f, -12.0f);
    panel->paint = [this](Control& el) {
        _rbox(el, Rect2(Vec2(0.0f), el.get_size()), Color(0.03f, 0.04f, 0.06f, 0.55f), 18.0f);
    };

    // Each bar's icon, which moves, is a control of its own before its bar, so that the bar, which
    // stays the same for long, is kept as one picture.
    auto row = [root](float top, float h, std::function<void(Control&)> paint) {
        auto* p = add_painted(root, {270.0f, h});
        place(p, eng::PRESET_BOTTOM_LEFT, 22.0f, -top - h, 22.0f + 270.0f, -top);
        p->paint = std::move(paint);
        return p;
    };
    _heart = row(22.0f, 34.0f, [this](Control& el) { _draw_heart_icon(el); });
    _health = row(22.0f, 34.0f, [this](Control& el) { _draw_health(el); });
    _camp_fire = row(60.0f, 30.0f, [this](Control& el) { _draw_camp_fire(el); });
    _camp_bar = row(60.0f, 30.0f, [this](Control& el) { _draw_camp(el); });

    _heal_lbl = add_label(root, "", 18, UITheme::TEXT, false, 6);
    place(_heal_lbl, eng::PRESET_BOTTOM_LEFT, 22.0f, -102.0f - 24.0f, 600.0f, -102.0f);
    _heal_lbl->hide();
}

void Hud::_build_center(Control* root) {
    auto* cross = add_painted(root, {64.0f, 64.0f});
    place(cross, eng::PRESET_CENTER, -32.0f, -32.0f, 32.0f, 32.0f);
    cross->paint = [this](Control& el) { _draw_crosshair(el); };
    _cross = cross;

    auto centred = [root](Label* l, float top, float h) {
        l->set_anchors_and_offsets_preset(eng::PRESET_CENTER);
        l->set_horizontal_alignment(eng::HAlign::CENTER);
        l->set_offset(eng::SIDE_LEFT, -600.0f);
        l->set_offset(eng::SIDE_RIGHT, 600.0f);
        l->set_offset(eng::SIDE_TOP, top);
        l->set_offset(eng::SIDE_BOTTOM, top + h);
        (void)root;
    };
    _prompt = add_label(root, "ЛКМ — рубить", 18, UITheme::TEXT, false, 6);
    centred(_prompt, 46.0f, 50.0f);
    _prompt->set_modulate(Color(1, 1, 1, 0));
    _center_hint = add_label(root, "", 26, Color(1.0f, 0.88f, 0.6f), false, 7);
    centred(_center_hint, 90.0f, 40.0f);
    _drown_lbl = add_label(root, DROWN_TEXT, 26, Color(0.75f, 0.92f, 1.0f), true, 8);
    centred(_drown_lbl, -120.0f - 34.0f, 34.0f);
    _drown_lbl->set_modulate(Color(1, 1, 1, 0));
    auto* breath = add_painted(root, {260.0f, 14.0f});
    place(breath, eng::PRESET_CENTER, -130.0f, -76.0f - 14.0f, 130.0f, -76.0f);
    breath->paint = [this](Control& el) { _draw_breath(el); };
    breath->set_modulate(Color(1, 1, 1, 0));
    _breath = breath;
}

void Hud::_connect() {
    GameState* gs = _gs();
    if (!gs) return;
    gs->banner.connect(this, [this](std::string t, std::string s, Color c) { show_banner(t, s, c, 0.0); });
    gs->phase_changed.connect(this, [this](int) { _refresh_day(); });
    gs->hurt.connect(this, [this](double) { _hurt_flash = 1.0; });
    gs->resources_changed.connect(this, [this](std::string k, int a) { _on_resources(k, a); });
    gs->tool_changed.connect(this, [this](int) { _refresh_hotbar(true); });
    gs->upgraded.connect(this, [this](std::string) { _refresh_hotbar(false); });
    gs->camp_hp_changed.connect(this, [this](double, double) { _camp_hit = 1.0; });
}

// ---- signals ----

void Hud::_on_resources(const std::string& kind, int amount) {
    _refresh_upgrade_hint();
    auto it = std::find_if(_chips.begin(), _chips.end(), [&](const Chip& c) { return c.kind == kind; });
    if (it == _chips.end()) return;
    GameState* gs = _gs();
    it->count->set_text(std::to_string(gs ? gs->get_resource(kind) : 0));
    if (it->optional && _layout_chips) _layout_chips();
    if (amount > 0) {
        if (it->pop) it->pop->kill();
        auto tw = it->box->create_tween();
        eng::Handle<Control> h(it->box);
        auto get = [h] { Control* c = h.get(); return c ? c->get_scale() : Vec2(1.0f); };
        auto set = [h](const Vec2& v) { if (Control* c = h.get()) c->set_scale(v); };
        tw->tween_property<Vec2>(get, set, Vec2(1.12f), 0.06);
        tw->tween_property<Vec2>(get, set, Vec2(1.0f), 0.18)
            .set_trans(eng::Trans::BACK)
            .set_ease(eng::Ease::OUT);
        it->pop = tw;
    }
}

void Hud::_refresh_upgrade_hint() {
    GameState* gs = _gs();
    bool can = false;
    if (gs)
        for (const char* w : {"axe", "shovel", "pick"}) {
            Cost c = gs->next_cost(w);
            if (!c.empty() && gs->can_afford(c)) can = true;
        }
    _upgrade_hint->set_text(can ? "C — можно улучшить!" : "C — улучшения");
    _upgrade_hint->add_theme_color_override("font_color", can ? UITheme::ACCENT : UITheme::DIM);
}

void Hud::_refresh_hotbar(bool flash) {
    GameState* gs = _gs();
    int tool = gs ? gs->tool : 0;
    for (int i = 0; i < 3; ++i) {
        Control* s = _slots[static_cast<size_t>(i)];
        Control* icon = _slot_icons[static_cast<size_t>(i)];
        bool sel = i == tool;
        icon->set_modulate(sel ? Color(1, 1, 1, 1) : Color(0.72f, 0.72f, 0.72f, 0.85f));
        s->queue_redraw();
        icon->queue_redraw();
        Vec2 target(sel ? 1.1f : 1.0f);
        if (s->get_scale() != target) {
            auto& tw = _slot_tw[static_cast<size_t>(i)];
            if (tw) tw->kill();
            tw = s->create_tween();
            eng::Handle<Control> h(s);
            tw->tween_property<Vec2>([h] { Control* c = h.get(); return c ? c->get_scale() : Vec2(1.0f); },
                                     [h](const Vec2& v) { if (Control* c = h.get()) c->set_scale(v); }, target, 0.12)
                .set_trans(eng::Trans::BACK)
                .set_ease(eng::Ease::OUT);
        }
    }
    if (gs) _tool_name->set_text(gs->tool_name(tool));
    if (flash) {
        if (_name_tw) _name_tw->kill();
        _tool_name->set_modulate(Color(1, 1, 1, 1));
        eng::Handle<Label> h(_tool_name);
        _name_tw = _tool_name->create_tween();
        _name_tw->tween_interval(1.8);
        _name_tw->tween_method<double>([h](const double& a) { if (Label* l = h.get()) l->set_modulate(Color(1, 1, 1, static_cast<float>(a))); }, 1.0, 0.0, 0.6);
    }
}

void Hud::_refresh_day() {
    GameState* gs = _gs();
    std::string text = "День " + std::to_string(gs ? gs->day : 1);
    _day_lbl->set_text(text);
    // The sky icon stands just left of the day's number.
    float w = 0.0f;
    if (auto f = _day_lbl->get_theme_font()) w = f->get_string_size(text, 28).x;
    _sky->set_anchors_preset(eng::PRESET_TOP_RIGHT);
    _sky->set_offset(eng::SIDE_LEFT, -w - 40.0f);
    _sky->set_offset(eng::SIDE_RIGHT, -w - 10.0f);
    _sky->set_offset(eng::SIDE_TOP, 2.0f);
    _sky->set_offset(eng::SIDE_BOTTOM, 32.0f);
}

void Hud::show_banner(const std::string& title, const std::string& sub, const Color& col, double delay) {
    const eng::SceneTree* tree = get_tree();
    const uint64_t frame = tree ? tree->get_frame() : 0;
    if (_banner_tw && _banner_tw->is_valid() && frame == _banner_frame) {
        if (_banner_queue.size() < BANNER_QUEUE_MAX) _banner_queue.push_back({title, sub, col});
        return;
    }
    // A later banner is newer news: it takes the screen, and what waited behind the old one goes.
    _banner_queue.clear();
    _banner_frame = frame;
    _play_banner(title, sub, col, delay);
}

void Hud::_next_banner() {
    if (_banner_queue.empty()) return;
    const WaitingBanner b = _banner_queue.front();
    _banner_queue.erase(_banner_queue.begin());
    const eng::SceneTree* tree = get_tree();
    _banner_frame = tree ? tree->get_frame() : 0;
    _play_banner(b.title, b.sub, b.col, 0.0);
}

void Hud::_play_banner(const std::string& title, const std::string& sub, const Color& col, double delay) {
    if (_banner_tw) _banner_tw->kill();
    _banner_title->set_text(title);
    _banner_title->add_theme_color_override("font_color", col);
    _banner_sub->set_text(sub);
    _banner_title->set_modulate(Color(1, 1, 1, 0));
    _banner_sub->set_modulate(Color(1, 1, 1, 0));
    eng::Handle<Label> ht(_banner_title), hs(_banner_sub);
    auto fade = [](eng::Handle<Label> h) {
        return [h](const double& a) { if (Label* l = h.get()) l->set_modulate(Color(1, 1, 1, static_cast<float>(a))); };
    };
    // It plays out while the tree is paused too: a run that ends under a banner must not leave it
    // standing, frozen, behind the end-of-run screen.
    eng::SceneTree* tree = get_tree();
    auto tw = tree ? tree->create_tween() : create_tween();
    tw->set_pause_always();
    if (delay > 0.0) tw->tween_interval(delay);
    tw->tween_method<double>(fade(ht), 0.0, 1.0, BANNER_FADE_IN);
    tw->parallel().tween_method<double>(fade(hs), 0.0, 1.0, BANNER_FADE_IN).set_delay(BANNER_SUB_LAG);
    tw->tween_interval(sub.empty() ? BANNER_HOLD : BANNER_HOLD_SUB);
    tw->tween_method<double>(fade(ht), 1.0, 0.0, BANNER_FADE_OUT);
    tw->parallel().tween_method<double>(fade(hs), 1.0, 0.0, BANNER_FADE_OUT);
    eng::Handle<Hud> self(this);
    tw->tween_callback([self] {
        if (Hud* h = self.get()) h->_next_banner();
    });
    _banner_tw = tw;
}

Control* Hud::chip(const std::string& kind) const {
    for (const Chip& c : _chips)
        if (c.kind == kind) return c.box;
    return nullptr;
}

Label* Hud::chip_count(const std::string& kind) const {
    for (const Chip& c : _chips)
        if (c.kind == kind) return c.count;
    return nullptr;
}

double Hud::compass_alpha() const { return _camp_compass.alpha; }

// ---- every frame ----

void Hud::_process(double dt) {
    if (!_root) return;
    _sky->queue_redraw();
    _update_aim(dt);
    _update_boss(dt);
    VoyageView voyage;
    const bool has_voyage = read_voyage(voyage);
    _update_ship(has_voyage ? &voyage : nullptr, dt);
    _update_voyage(has_voyage ? &voyage : nullptr);
    _update_phase();
    _update_sea(dt);
    _update_camp(dt);
    _update_merchant(has_voyage && voyage.active(), dt);
    _update_heal();
    _keep_clear_of_the_feed();
    _place_hints();
    if (shop) {
        // No shop at sea: its key does nothing there, so the hint does not name it.
        const bool at_sea = has_voyage && voyage.active();
        bool can = !at_sea && shop->can_buy_something();
        _shop_hint->set_text(at_sea ? "" : can ? "Tab — можно купить!" : "Tab — магазин");
        _shop_hint->add_theme_color_override("font_color", can ? UITheme::ACCENT : UITheme::DIM);
    }
    _update_health(dt);
    _update_vignette(dt);
    _place_boss(dt);
    _place_banner();
    if (NetGame* ng = NetGame::inst) ng->banner_bottom = banner_bottom();
}

float Hud::banner_bottom() const {
    if (!_banner_title || _banner_box->get_modulate().a <= 0.0f) return 0.0f;
    const bool sub = !_banner_sub->get_text().empty() && _banner_sub->get_modulate().a > 0.0f;
    // The lines hang from the top edge, so their bottom offsets are where they end.
    if (sub) return _banner_sub->get_offset(eng::SIDE_BOTTOM);
    return _banner_title->get_modulate().a > 0.0f ? _banner_title->get_offset(eng::SIDE_BOTTOM) : 0.0f;
}

AimTarget Hud::_player_aim() const {
    GameState* gs = _gs();
    auto* p = PlayerFP::local();
    AimTarget t;
    if (!p) return t;
    auto read = [&t](eng::Node* n, AimTarget::Kind kind) {
        t.kind = kind;
        if (auto* h = dynamic_cast<Health*>(n)) {
            t.ratio = h->hp_ratio();
            t.hp = h->health();
            t.max_hp = h->max_health();
        }
        if (auto* named = dynamic_cast<Named*>(n)) t.name = named->shown_name();
    };
    if (eng::Node* e = p->aim_enemy.get())
        read(e, AimTarget::CREATURE);
    else if (eng::Node* st = p->aim_structure.get()) {
        read(st, AimTarget::STRUCTURE);
        if (auto* tu = dynamic_cast<Turret*>(st)) {
            t.kind = AimTarget::TURRET;
            t.name = Turret::stats().name;
            t.reload = tu->reload_progress();
            t.repair_wood = gs->role == "builder" ? 1 : Turret::REPAIR_COST.get("wood");
            tu->show_info();
        } else if (auto* to = dynamic_cast<Torch*>(st); to && to->is_doused()) {
            t.kind = AimTarget::DOUSED_TORCH;
        } else if (auto* yard = dynamic_cast<ShipyardInfo*>(st)) {
            t.kind = AimTarget::SHIPYARD;
            t.ship_stage = gs->ship_stage;
            t.stage_count = yard->stage_count();
            t.ship_broken = gs->ship_broken;
        }
    }
    else if (eng::Node* r = p->aim_rock.get()) {
        read(r, AimTarget::ROCK);
        if (auto* rock = dynamic_cast<Rock3D*>(r)) t.ore = rock->ore > 0;
    } else if (eng::Node* tr = p->aim_tree.get()) {
        read(tr, AimTarget::TREE);
        if (auto* tree = dynamic_cast<Tree3D*>(tr)) {
            t.snag = tree->kind == Tree3D::SNAG;
            t.ancient = tree->ancient;
        }
    } else if (eng::Node* f = p->aim_forage.get()) {
        if (auto* spot = dynamic_cast<Forage*>(f)) {
            t.kind = AimTarget::FORAGE;
            t.forage = spot->kind;
            t.full = spot->full;
        }
    } else if (!p->aim_dig.empty()) {
        t.kind = AimTarget::DIG;
        t.dig = p->aim_dig;
        t.dig_progress = p->dig_progress;
    }
    return t;
}

void Hud::_update_aim(double dt) {
    GameState* gs = _gs();
    AimTarget t = aim_target ? aim_target() : _player_aim();
    bool active = t.kind != AimTarget::NONE && !(gs && gs->building);
    _aim = ease(_aim, active ? 1.0 : 0.0, 14.0, dt);
    if (t.kind != AimTarget::NONE) {
        _last_aim = aim_prompt(t, gs ? gs->tool : 0, TouchMode::enabled);
        _prompt->set_text(_last_aim.text);
    }
    _hp_shown = ease(_hp_shown, _last_aim.ring, 12.0, dt);
    _prompt->set_modulate(Color(1, 1, 1, static_cast<float>(_aim)));
    _cross->queue_redraw();
}

void Hud::_update_phase() {
    GameState* gs = _gs();
    auto* clock = gs ? gs->day_clock() : nullptr;
    if (!clock) {
        _phase_lbl->set_text("");
        return;
    }
    // The spawner's own count: the island's animals, nest guards and the sleeping queen are not the night's.
    const int hostiles = gs->phase == GameState::NIGHT ? EnemySpawner::hostile_count() : 0;
    _phase_lbl->set_text(phase_line(gs->phase, clock->time_left(), hostiles));
    Color c = UITheme::DIM;
    if (gs->phase == GameState::EVENING) c = Color(1.0f, 0.65f, 0.45f);
    if (gs->phase == GameState::NIGHT) c = Color(0.7f, 0.8f, 1.0f);
    _phase_lbl->add_theme_color_override("font_color", c);
}

SeaView Hud::_read_sea() {
    SeaView v;
    Flood* f = Flood::inst.get();
    if (!f) return v;
    v.exists = true;
    v.level = Flood::cur;
    v.drowning = f->drowning;
    v.breath_frac = std::clamp(f->breath / Flood::BREATH, 0.0, 1.0);
    v.hud_text = f->hud_text();
    return v;
}

void Hud::_update_sea(double dt) {
    SeaView sea = sea_view ? sea_view() : _read_sea();
    if (!sea.exists) return;
    _tide_lbl->set_text(sea.hud_text);
    _ship_lbl->set_text(ship_text());
    float cam_y = 0.0f;
    if (auto w = eng::World3D::of(this))
        if (eng::Camera3D* cam = w->get_camera()) cam_y = cam->get_global_position().y;
    double under = std::clamp((sea.level - cam_y) * 4.0, 0.0, 1.0);
    _tint_a = ease(_tint_a, 0.45 * under, 8.0, dt);
    static_cast<eng::ColorRect*>(_tint)->set_color(Color(0.05f, 0.25f, 0.42f, static_cast<float>(_tint_a)));
    _drown_a = ease(_drown_a, sea.drowning ? 1.0 : 0.0, 6.0, dt);
    _breath_frac = sea.breath_frac;
    _drown_lbl->set_modulate(Color(1, 1, 1, static_cast<float>(_drown_a)));
    _banner_box->set_modulate(Color(1, 1, 1, static_cast<float>(1.0 - _drown_a)));
    _breath->set_modulate(Color(1, 1, 1, static_cast<float>(_drown_a)));
    if (_drown_a > 0.01) _breath->queue_redraw();
}

void Hud::_update_camp(double dt) {
    GameState* gs = _gs();
    auto* camp = Camp::of(gs);
    double ratio = camp ? camp->hp_ratio() : 0.0;
    _camp_shown = ease(_camp_shown, ratio, 6.0, dt);
    _camp_hit = decay(_camp_hit, 1.5, dt);
    _camp_fire->queue_redraw();
    _camp_bar->queue_redraw();
    auto* player = run_player();
    bool wanted = false;
    if (camp && player) {
        Vec3 fwd = -player->get_global_basis().z();
        compass_to(player->get_global_position(), fwd, camp->get_global_position(), _camp_compass.angle,
                   _camp_compass.dist);
        wanted = _camp_compass.dist > 12.0;
    }
    _camp_compass.alpha = ease(_camp_compass.alpha, wanted ? 1.0 : 0.0, 5.0, dt);
    _compass_a = _camp_compass.angle;
    _camp_compass.color = gs && gs->is_dark() ? Color(1.0f, 0.6f, 0.35f) : Color(1.0f, 0.92f, 0.8f, 0.8f);
    _camp_compass.el->queue_redraw();
    // While the voyage bar shows, the camp compass stands aside at the same height, or under the
    // team list when that stands there.
    const float aside = _voyage_on ? CAMP_COMPASS_ASIDE : 0.0f;
    float top = COMPASS_TOP;
    if (const NetGame* ng = NetGame::inst; ng && _voyage_on) {
        const eng::Rect2 list = ng->team_list_rect();
        const float left = _root->get_size().x / 2.0f + aside - COMPASS_W / 2.0f;
        if (list.has_area() && list.position.x < left + COMPASS_W && list.end().x > left)
            top = std::max(top, list.end().y + 6.0f);
    }
    auto follow = [dt](float& now, float want) {
        float v = static_cast<float>(ease(now, want, 8.0, dt));
        if (std::fabs(v - want) < 0.5f) v = want;
        const bool moved = v != now;
        now = v;
        return moved;
    };
    const bool moved_x = follow(_camp_dx, aside);
    if (follow(_camp_top, top) || moved_x) {
        place(_camp_compass.el, eng::PRESET_CENTER_TOP, -COMPASS_W / 2.0f + _camp_dx, _camp_top, COMPASS_W / 2.0f + _camp_dx,
              _camp_top + COMPASS_H);
    }
}

void Hud::_update_merchant(bool voyage_active, double dt) {
    GameState* gs = _gs();
    auto* trader = gs ? gs->trader_info() : nullptr;
    auto* player = run_player();
    bool wanted = false;
    if (trader && player && !voyage_active) {
        TraderView v = trader->trader_view();
        if (v.present) {
            Vec3 fwd = -player->get_global_basis().z();
            compass_to(player->get_global_position(), fwd, v.target, _merchant_compass.angle, _merchant_compass.dist);
            wanted = _merchant_compass.dist > TraderInfo::NEAR + 2.0;
        }
    }
    _merchant_compass.alpha = ease(_merchant_compass.alpha, wanted ? 1.0 : 0.0, 5.0, dt);
    _merchant_compass.el->queue_redraw();
}

void Hud::_update_ship(const VoyageView* v, double dt) {
    if (!v || !v->active() || !v->ship) {
        _ship.hide();
        return;
    }
    _ship.value = fmt_hp(v->ship_hp, v->ship_max_hp);
    _ship.step(std::clamp(v->ship_hp / std::max(v->ship_max_hp, 1e-9), 0.0, 1.0), dt);
}

void Hud::TrailBar::hide() {
    visible = false;
    el->hide();
}

void Hud::TrailBar::step(double ratio, double dt) {
    if (!visible) {
        shown = trail = ratio;
        visible = true;
        el->show();
    }
    shown = ease(shown, ratio, 10.0, dt);
    trail = trail_step(trail, shown, 0.25, dt);
    el->queue_redraw();
}

void Hud::_update_voyage(const VoyageView* v) {
    _voyage_on = v && v->active() && v->ship && v->state != VoyageView::LAUNCH;
    _voyage_bar->set_visible(_voyage_on);
    std::string hint;
    Color col(1.0f, 0.88f, 0.6f);
    if (!_voyage_on) {
        GameState* gs = _gs();
        if (auto* trader = gs ? gs->trader_info() : nullptr) hint = trader->trader_view().hud_hint;
    } else {
        _voyage_p = std::clamp(v->progress, 0.0, 1.0);
        char buf[96];
        const int metres = static_cast<int>(std::max(v->remaining, 0.0));
        if (v->state == VoyageView::FIGHT)
            std::snprintf(buf, sizeof(buf), "%d м  •  порох: %d", metres, v->powder);
        else
            std::snprintf(buf, sizeof(buf), "%d м", metres);
        _voyage_value = buf;
        _voyage_bar->queue_redraw();
        hint = v->hud_hint;
        col = Color(1.0f, 0.92f, 0.75f);
        auto* p = PlayerFP::local();
        if (v->capsized || v->capsize_on || (p && p->held_by.get())) {
            float k = static_cast<float>(0.5 + 0.5 * std::sin(0.01 * ms_now()));
            col = Color(1.0f, 0.45f, 0.35f).lerp(Color(1.0f, 0.85f, 0.5f), k);
        }
    }
    // The label is centred across the screen, so a new text needs no re-centring of its own.
    if (_center_hint->get_text() != hint) _center_hint->set_text(hint);
    _center_hint->add_theme_color_override("font_color", col);
}

void Hud::_update_boss(double dt) {
    eng::SceneTree* t = get_tree();
    eng::Node* b = nullptr;
    if (t) {
        const auto& bosses = t->get_nodes_in_group("boss");
        if (!bosses.empty()) b = bosses.front();
    }
    auto* life = dynamic_cast<Living*>(b);
    auto* health = dynamic_cast<Health*>(b);
    if (!b || !life || !life->is_alive() || !health) {
        _boss.hide();
        _boss_at = Rect2();
        return;
    }
    auto* named = dynamic_cast<Named*>(b);
    _boss.label = named ? named->shown_name() : std::string();
    if (auto* st = dynamic_cast<BossStatus*>(b)) {
        std::string s = st->boss_status();
        if (!s.empty()) _boss.label += "  •  " + s;
    }
    _boss.value = fmt_hp(health->health(), health->max_health());
    _boss.step(health->hp_ratio(), dt);
}

eng::Label* Hud::status_line(int i) const {
    const std::array<Label*, 3> lines{_phase_lbl, _tide_lbl, _ship_lbl};
    return i >= 0 && i < 3 ? lines[static_cast<size_t>(i)] : nullptr;
}

float Hud::boss_bar_min_width() const {
    auto font = _boss.el ? _boss.el->get_theme_font() : nullptr;
    if (!font) return BOSS_W;
    // The painter's sizes: the value at the bar's text size, the label down to two thirds of it.
    const int size = static_cast<int>(BOSS_H - 8.0f - 5.0f);
    return font->get_string_size(_boss.label, size * 2 / 3).x + font->get_string_size(_boss.value, size).x + BAR_TEXT_ROOM;
}

// What stands at the top of the overlay, in its root's frame: the corner columns, the compasses and
// bars of the top centre, a networked game's team list and, when asked, the boss bar where it stands
// now and the touch buttons.
void Hud::_top_items(std::vector<Rect2>& busy, bool boss_and_touch) const {
    const Vec2 origin = _root->get_global_position();
    busy.clear();
    auto add = [&](const Rect2& r) {
        if (r.has_area()) busy.push_back(Rect2(r.position - origin, r.size));
    };
    for (int i = 0; i < 3; ++i) {
        const Label* l = status_line(i);
        if (!l->is_visible_in_tree() || l->get_text().empty()) continue;
        const Rect2 r = l->get_global_rect();
        const float tw = l->get_combined_minimum_size().x;
        add(Rect2(r.end().x - tw, r.position.y, tw, r.size.y));  // right-aligned text
    }
    for (const Chip& c : _chips)
        if (c.box->is_visible_in_tree()) add(c.box->get_global_rect());
    for (const Label* l : {_upgrade_hint, _shop_hint}) add(Rect2(l->get_global_rect().position, l->get_combined_minimum_size()));
    for (const Compass* c : {&_camp_compass, &_merchant_compass})
        if (c->alpha > 0.01) add(c->el->get_global_rect());
    if (_voyage_bar->is_visible()) add(_voyage_bar->get_global_rect());
    if (_ship.visible) add(_ship.el->get_global_rect());
    if (const NetGame* ng = NetGame::inst) add(ng->team_list_rect());
    if (!boss_and_touch) return;
    if (_boss.visible) add(_boss.el->get_global_rect());
    if (const TouchControls* tc = TouchControls::inst)
        for (const TouchControls::Btn& b : tc->buttons()) add(Rect2(b.centre - Vec2(b.radius), Vec2(2.0f * b.radius)));
}

// Where the boss bar should stand: centred in its row as long as it meets nothing there (at sea the tide
// and ship lines of the right column reach into that row); else moved aside, then narrowed as far as its
// label allows, and last lowered to the first row below where it fits whole.
Rect2 Hud::_boss_spot() const {
    constexpr float GAP = 8.0f, ROW_GAP = 6.0f;  // the bars of the top centre stand 6 apart
    const float w = _root->get_size().x, mid = w / 2.0f;
    std::vector<Rect2>& busy = _boss_busy;
    _top_items(busy, false);
    auto span = [&](float y) { return free_span(busy, y - ROW_GAP / 2.0f, y + BOSS_H + ROW_GAP / 2.0f, mid, w, GAP); };
    std::vector<float>& rows = _boss_rows;
    rows.assign(1, BOSS_TOP);
    for (const Rect2& b : busy)
        if (b.end().y + ROW_GAP > BOSS_TOP) rows.push_back(b.end().y + ROW_GAP);
    std::sort(rows.begin(), rows.end());
    for (float y : rows) {
        const auto free = span(y);
        if (!free) continue;
        const auto [lo, hi] = *free;
        if (hi - lo >= BOSS_W) return Rect2(std::clamp(mid - BOSS_W / 2.0f, lo, hi - BOSS_W), y, BOSS_W, BOSS_H);
        if (y == BOSS_TOP && hi - lo >= boss_bar_min_width()) return Rect2(lo, y, hi - lo, BOSS_H);
    }
    return Rect2(mid - BOSS_W / 2.0f, BOSS_TOP, BOSS_W, BOSS_H);
}

void Hud::_place_boss(double dt) {
    if (!_boss.visible) return;
    // Kept from the top centre, as the bar is anchored, so that a change of the overlay's width moves
    // nothing by itself.
    const float mid = _root->get_size().x / 2.0f;
    Rect2 want = _boss_spot();
    want.position.x -= mid;
    if (!_boss_at.has_area()) {
        _boss_at = want;  // a bar that shows again starts where it belongs
    } else {
        auto follow = [dt](float now, float to) {
            const float v = static_cast<float>(ease(now, to, 8.0, dt));
            return std::fabs(v - to) < 0.5f ? to : v;
        };
        _boss_at = Rect2(follow(_boss_at.position.x, want.position.x), follow(_boss_at.position.y, want.position.y),
                         follow(_boss_at.size.x, want.size.x), BOSS_H);
    }
    place(_boss.el, eng::PRESET_CENTER_TOP, _boss_at.position.x, _boss_at.position.y, _boss_at.end().x, _boss_at.end().y);
}

// The banner keeps its place, 150 from the top and centred, as long as nothing stands in its rows. A line
// that meets the corner columns (a long title beside the resource column, or at sea beside the team
// list) is set smaller to fit between them, and moved aside when that would take it below three
// quarters of its size;
// something across the centre (the boss bar lowered under the ship bar) moves the whole banner down
// under it. The fixed items keep their places: the banner is the one that comes and goes.
void Hud::_place_banner() {
    if (!_banner_tw || !_banner_tw->is_valid()) return;
    constexpr float GAP = 8.0f;
    const float w = _root->get_size().x, h = _root->get_size().y, mid = w / 2.0f;
    if (w <= 0.0f || h <= 0.0f) return;  // not laid out yet: the lines keep their places
    const std::array<Label*, 2> lines{_banner_title, _banner_sub};
    for (size_t i = 0; i < 2; ++i) {
        BannerFit& f = _banner_fit[i];
        if (f.text == lines[i]->get_text() && f.measured) continue;
        f.text = lines[i]->get_text();
        f.measured = true;
        f.ink = Rect2();
        auto font = lines[i]->get_theme_font();
        if (!font || f.text.empty()) continue;
        const std::u32string t = eng::utf8_decode(f.text);
        const int outline = std::max(0, lines[i]->get_theme_constant("outline_size"));
        f.ink = font->get_ink_rect(t, BANNER_SIZE[i], outline);
        // From the centre of the line and the top of its label, as the label draws it.
        f.ink.position += Vec2(-font->measure(t.data(), t.size(), BANNER_SIZE[i]) / 2.0f, font->get_ascent(BANNER_SIZE[i]));
    }
    std::vector<Rect2>& busy = _boss_busy;
    _top_items(busy, true);
    struct Fit {
        int size;
        float centre;
    };
    // The largest size at which the line's ink fits the free span of its rows: centred down to three
    // quarters of the base size, then moved aside, and so again down to half of it.
    auto fit = [&](size_t i, float ink_top) -> std::optional<Fit> {
        const BannerFit& f = _banner_fit[i];
        const int base = BANNER_SIZE[i];
        if (!f.ink.has_area()) return Fit{base, mid};
        const auto free = free_span(busy, ink_top, ink_top + f.ink.size.y, mid, w, GAP);
        if (!free) return std::nullopt;
        const auto [lo, hi] = *free;
        const float x0 = -f.ink.position.x, x1 = f.ink.end().x;  // the ink's reach left and right of the centre
        auto size_for = [base](float k) { return std::min(base, static_cast<int>(std::floor(base * k)) & ~1); };
        const int centred = size_for(std::min((mid - lo) / x0, (hi - mid) / x1));
        const int aside = size_for((hi - lo) / (x0 + x1));
        for (int least : {base * 3 / 4, base / 2}) {
            if (centred >= least) return Fit{centred, mid};
            if (aside < least) continue;
            const float k = static_cast<float>(aside) / static_cast<float>(base);
            return Fit{aside, std::clamp(mid, lo + x0 * k, hi - x1 * k)};
        }
        return std::nullopt;
    };
    // The title's ink top: where the spec's place puts it, or just under anything in the way.
    const float first = BANNER_TOP + _banner_fit[0].ink.position.y;
    std::vector<float>& rows = _boss_rows;
    rows.assign(1, first);
    for (const Rect2& b : busy)
        if (b.end().y + GAP > first) rows.push_back(b.end().y + GAP);
    std::sort(rows.begin(), rows.end());
    auto label_top = [this](size_t i, int size) {
        return _banner_fit[i].ink.position.y * static_cast<float>(size) / static_cast<float>(BANNER_SIZE[i]);
    };
    // The subtitle keeps under a smaller title as far as it does under a whole one.
    auto drop = [](int size) { return BANNER_SUB_DROP * static_cast<float>(size) / static_cast<float>(BANNER_SIZE[0]); };
    Fit title{BANNER_SIZE[0] / 2, mid}, sub{BANNER_SIZE[1] / 2, mid};
    float top = BANNER_TOP;
    for (float y : rows) {
        const auto t = fit(0, y);
        if (!t) continue;
        const float at = y - label_top(0, t->size), sub_at = at + drop(t->size);
        const auto s = fit(1, sub_at + _banner_fit[1].ink.position.y);
        if (!s) continue;
        // Never down over the crosshair.
        const float bottom =
            _banner_fit[1].ink.has_area() ? sub_at + _banner_fit[1].ink.end().y : at + _banner_fit[0].ink.end().y;
        if (bottom > h / 2.0f - 24.0f) break;
        title = *t;
        sub = *s;
        top = at;
        break;
    }
    const std::array<Fit, 2> fits{title, sub};
    for (size_t i = 0; i < 2; ++i) {
        Label* l = lines[i];
        if (l->get_theme_font_size() != fits[i].size) l->add_theme_font_size_override("font_size", fits[i].size);
        const float y = top + (i == 0 ? 0.0f : drop(title.size)), dx = fits[i].centre - mid;
        l->set_offset(eng::SIDE_LEFT, dx);
        l->set_offset(eng::SIDE_RIGHT, dx);
        l->set_offset(eng::SIDE_TOP, y);
        l->set_offset(eng::SIDE_BOTTOM, y + BANNER_LINE_H[i]);
    }
}

void Hud::_update_heal() {
    GameState* gs = _gs();
    bool show = gs && gs->heal_items_count() > 0 && !gs->dead;
    _heal_lbl->set_visible(show);
    // A networked game's team feed stands in the same corner: it keeps above the line.
    if (NetGame* ng = NetGame::inst)
        if (TeamPlay* tp = ng->team.get()) tp->feed_floor = show ? -_heal_lbl->get_offset(eng::SIDE_TOP) : 0.0f;
    if (!show) return;
    std::string items = gs->heal_items_text();
    if (TouchMode::enabled) {
        const char* button = gs->heal_items_count() == gs->bandages ? "Бинт" : "Лечение";
        _heal_lbl->set_text(items + " — кнопка «" + button + "»");
    } else {
        _heal_lbl->set_text(items + " — H");
    }
}

// The hints stand under the chips; a team of four reaches down beside the last chip, and then they
// step down under the team list rather than run into its last row.
void Hud::_place_hints() {
    float top = _hints_top;
    if (const NetGame* ng = NetGame::inst) {
        const Rect2 list = ng->team_list_rect();
        const Vec2 at = _upgrade_hint->get_global_rect().position - _upgrade_hint->get_position();  // the column's
        const float w = std::max(_upgrade_hint->get_combined_minimum_size().x, _shop_hint->get_combined_minimum_size().x);
        const Rect2 hints(at + Vec2(2.0f, top), {w, 22.0f + _shop_hint->get_combined_minimum_size().y});
        if (hints.intersection(list).has_area()) top = list.end().y + 6.0f - at.y;
    }
    if (_upgrade_hint->get_position().y != top) {
        _upgrade_hint->set_position({2.0f, top});
        _shop_hint->set_position({2.0f, top + 22.0f});
    }
}

// A networked run's team feed stands in the lower-left corner, and its opening lines are wider than
// the room there: they wrap short of the hotbar (and the tool's name over it), and the controls hint of
// the run's first seconds keeps above them, though never onto the prompt under the crosshair.
void Hud::_keep_clear_of_the_feed() {
    NetGame* ng = NetGame::inst;
    TeamPlay* tp = ng ? ng->team.get() : nullptr;
    const float h = _root->get_size().y;
    if (!tp || h <= 0.0f) return;
    constexpr float GAP = 12.0f;
    tp->feed_right = std::max(_hotbar->get_global_rect().position.x - GAP, 1.0f);
    float lift = 0.0f;
    if (_controls->is_visible()) {
        // The hint's ink where it stands when nothing is in its way.
        Rect2 hint = _controls->get_ink_rect();
        hint.position += Vec2(_controls->get_global_rect().position.x, h - CONTROLS_TOP);
        float feed_top = h;
        if (const eng::Control* col = tp->feed_column())
            for (int i = 0; i < col->get_child_count(); ++i) {
                auto* l = dynamic_cast<const Label*>(col->get_child(i));
                if (!l || !l->is_visible()) continue;
                Rect2 r = l->get_ink_rect();
                r.position += l->get_global_rect().position;
                if (r.has_area() && r.position.x < hint.end().x && r.end().x > hint.position.x)
                    feed_top = std::min(feed_top, r.position.y);
            }
        lift = std::max(0.0f, hint.end().y - (feed_top - TeamPlay::FEED_GAP));
        Rect2 prompt = _prompt->get_ink_rect();
        const float prompt_end = _prompt->get_global_rect().position.y + (prompt.has_area() ? prompt.end().y : 0.0f);
        lift = std::min(lift, std::max(0.0f, hint.position.y - prompt_end - TeamPlay::FEED_GAP));
    }
    if (_controls->get_offset(eng::SIDE_BOTTOM) != -CONTROLS_BOTTOM - lift) {
        _controls->set_offset(eng::SIDE_TOP, -CONTROLS_TOP - lift);
        _controls->set_offset(eng::SIDE_BOTTOM, -CONTROLS_BOTTOM - lift);
    }
}

void Hud::_update_health(double dt) {
    GameState* gs = _gs();
    double ratio = gs ? std::clamp(gs->hp / GameState::MAX_HP, 0.0, 1.0) : 1.0;
    _hp_bar_shown = ease(_hp_bar_shown, ratio, 8.0, dt);
    double s = gs ? std::clamp(gs->stamina / GameState::MAX_STAMINA, 0.0, 1.0) : 1.0;
    // 0.05 a frame at 60 frames a second, the same speed at any frame rate.
    double step = 3.0 * dt;
    _stam_a = s < 0.999 ? std::min(_stam_a + step, 1.0) : std::max(_stam_a - step, 0.0);
    _heart->queue_redraw();
    _health->queue_redraw();
}

void Hud::_update_vignette(double dt) {
    GameState* gs = _gs();
    _hurt_flash = decay(_hurt_flash, 1.8, dt);
    shadow_dark = decay(shadow_dark, 0.6, dt);
    double hp = gs ? gs->hp : GameState::MAX_HP;
    double low = 1.0 - std::clamp(hp / (0.35 * GameState::MAX_HP), 0.0, 1.0);
    double pulse = low * (0.45 + 0.25 * std::sin(0.006 * ms_now()));
    _vig_amount = std::clamp(std::max(0.9 * _hurt_flash, pulse), 0.0, 1.0);
    double darkness = 0.0;
    auto* clock = gs ? gs->day_clock() : nullptr;
    if (clock) {
        if (gs->phase == GameState::EVENING) darkness = clock->progress();
        else if (gs->phase == GameState::NIGHT) darkness = 1.0;
        else if (gs->phase == GameState::DAWN) darkness = 1.0 - clock->progress();
    }
    _vig_night = std::min(darkness + 1.5 * shadow_dark, 1.8);
    _fold_vignette();
    _vignette->queue_redraw();
}

// The night's shade alone is laid on as the picture reaches the window, in the same pass, instead of as a
// blended full-window rectangle (a whole screen of blending on a software rasteriser). The rectangle
// stays for a hurt's red edge, which mixes with it, and under a visible underwater tint, which lies
// beneath it.
void Hud::_fold_vignette() {
    std::shared_ptr<eng::Environment> env;
    if (auto w = eng::World3D::of(this))
        for (eng::WorldEnvironment* we : w->environments)
            if (we->environment) {
                env = we->environment;
                break;
            }
    if (auto was = _vig_env.lock(); was && was != env) was->vignette.amount = 0.0f;
    _vig_env = env;
    _vig_folded = env && fold_vignette && _vig_amount < 0.002 && _tint_a < 0.5 / 255.0 && _vignette->is_visible_in_tree();
    if (!env) return;
    eng::Environment::Vignette& v = env->vignette;
    // As canvas_vignette.frag shades its dark edge.
    const float night = static_cast<float>(_vig_night);
    v.amount = _vig_folded && _vig_night >= 0.002 ? night * 0.55f : 0.0f;
    v.color = Color(0.0f, 0.01f, 0.04f);
    v.inner = 0.35f - 0.25f * std::max(night - 1.0f, 0.0f);
    v.outer = 0.95f;
    v.x_scale = 1.25f;
    v.max_alpha = 0.9f;
}

void Hud::_exit_tree() {
    if (auto env = _vig_env.lock()) env->vignette.amount = 0.0f;
    _vig_env.reset();
    _vig_folded = false;
    eng::CanvasLayer::_exit_tree();
}

// ---- drawing ----

void Hud::_draw_sky(Control& el) {
    GameState* gs = _gs();
    if (!gs) return;
    auto* clock = gs->day_clock();
    double t = ms_now() / 1000.0;
    const Vec2 c(15, 15);
    bool moon = gs->phase == GameState::NIGHT || (gs->phase == GameState::EVENING && clock && clock->progress() > 0.6);
    if (moon) {
        el.draw_circle(c, 10.0f, Color(0.85f, 0.9f, 1.0f));
        el.draw_circle(c + Vec2(5, -4), 9.0f, Color(0.08f, 0.1f, 0.16f));
        for (Vec2 s : {Vec2(3, 4), Vec2(26, 24), Vec2(24, 4)})
            el.draw_circle(s, 1.2f + 0.5f * static_cast<float>(std::sin(3.0 * t + s.x)), Color(1, 1, 1, 0.8f));
        return;
    }
    Color sun = gs->phase == GameState::DAY ? Color(1.0f, 0.85f, 0.45f) : Color(1.0f, 0.6f, 0.35f);
    Color ray = sun.lerp(Color(0, 0, 0, 1), 0.05f);
    for (int i = 0; i < 8; ++i) {
        float a = 2.0f * 3.14159265f * static_cast<float>(i) / 8.0f + 0.3f * static_cast<float>(t);
        Vec2 d(std::cos(a), std::sin(a));
        el.draw_line(c + d * 10.0f, c + d * 14.0f, ray, 2.0f);
    }
    el.draw_circle(c, 7.0f, sun);
}

void Hud::_draw_crosshair(Control& el) {
    const Vec2 c = el.get_size() * 0.5f;
    Color dot = Color(1, 1, 1, 0.85f).lerp(UITheme::ACCENT, static_cast<float>(_aim));
    el.draw_circle(c, 2.4f, Color(0, 0, 0, 0.35f));
    el.draw_circle(c, 1.7f, dot);
    if (_aim <= 0.02) return;
    float r = 6.0f + 8.0f * static_cast<float>(_aim);
    el.draw_arc(c, r, 0.0f, 2.0f * 3.14159265f, 32, Color(0, 0, 0, 0.3f * static_cast<float>(_aim)), 4.0f);
    float frac = static_cast<float>(std::clamp(_hp_shown, 0.0, 1.0));
    if (frac > 0.001f) {
        Color arc = dot;
        arc.a = static_cast<float>(_aim);
        float start = -3.14159265f / 2.0f;
        el.draw_arc(c, r, start, start + 2.0f * 3.14159265f * frac, 32, arc, 2.5f);
    }
}

void Hud::_draw_heart_icon(Control& el) {
    GameState* gs = _gs();
    if (!gs) return;
    double ratio = std::clamp(gs->hp / GameState::MAX_HP, 0.0, 1.0);
    float scale = 0.78f;
    if (ratio < 0.35) scale *= 1.0f + 0.12f * static_cast<float>(std::max(std::sin(0.012 * ms_now()), 0.0));
    _draw_heart(el, {15, 17}, scale);
}

void Hud::_draw_health(Control& el) {
    GameState* gs = _gs();
    if (!gs) return;
    double ratio = std::clamp(gs->hp / GameState::MAX_HP, 0.0, 1.0);
    float k = static_cast<float>(std::clamp((ratio - 0.25) / 0.5, 0.0, 1.0));
    Color upper = Color(1.0f, 0.45f, 0.4f).lerp(Color(0.55f, 0.9f, 0.42f), k);
    Color lower = Color(0.75f, 0.15f, 0.15f).lerp(Color(0.25f, 0.6f, 0.2f), k);
    _bar(el, Rect2(40, 6, 226, 22), ratio, _hp_bar_shown, upper, lower, "Здоровье", fmt_hp(gs->hp, GameState::MAX_HP));
    if (_stam_a > 0.01) {
        float a = static_cast<float>(_stam_a);
        double s = std::clamp(gs->stamina / GameState::MAX_STAMINA, 0.0, 1.0);
        _rbox(el, Rect2(39, 30, 228, 7), Color(0.03f, 0.04f, 0.06f, 0.8f * a), 3.0f);
        if (s > 0.0) {
            auto* player = PlayerFP::local();
            bool tired = exhausted ? exhausted() : player && player->is_exhausted();
            Color fill = tired ? Color(1.0f, 0.55f, 0.3f, a) : Color(0.55f, 0.85f, 1.0f, a);
            _rbox(el, Rect2(40, 31, std::max(226.0f * static_cast<float>(s), 5.0f), 5), fill, 2.5f);
        }
    }
}

void Hud::_draw_camp_fire(Control& el) {
    if (!Camp::of(_gs())) return;
    float hit = static_cast<float>(_camp_hit);
    Vec2 shake(eng::Rng::global().randf_range(-2.0f, 2.0f) * hit, eng::Rng::global().randf_range(-1.0f, 1.0f) * hit);
    _draw_campfire(el, Vec2(15, 20) + shake, 0.01 * ms_now());
}

void Hud::_draw_camp(Control& el) {
    GameState* gs = _gs();
    auto* camp = Camp::of(gs);
    if (!camp) return;
    double ratio = camp->hp_ratio();
    float hit = static_cast<float>(_camp_hit);
    float k = static_cast<float>(std::clamp((ratio - 0.25) / 0.5, 0.0, 1.0));
    Color upper = Color(1.0f, 0.45f, 0.32f).lerp(Color(1.0f, 0.75f, 0.35f), k);
    Color lower = Color(0.75f, 0.18f, 0.1f).lerp(Color(0.9f, 0.4f, 0.12f), k);
    if (hit > 0.0f) {
        upper = upper.lerp(Color(1, 1, 1, 1), 0.5f * hit);
        lower = lower.lerp(Color(1, 1, 1, 1), 0.4f * hit);
    }
    _bar(el, Rect2(40, 8, 226, 20), ratio, _camp_shown, upper, lower, "Лагерь", fmt_hp(camp->hp, camp->max_hp));
}

void Hud::_draw_compass(Control& el, const Compass& c) {
    if (c.alpha < 0.01) return;
    float a = static_cast<float>(c.alpha);
    Vec2 centre(el.get_size().x / 2, 22);
    el.draw_circle(centre, 18.0f, Color(0.05f, 0.08f, 0.11f, 0.55f * a));
    Color col = c.color;
    col.a *= a;
    std::vector<Vec2> arrow;
    float ang = static_cast<float>(c.angle);
    for (Vec2 p : {Vec2(0, -13), Vec2(8, 7), Vec2(0, 3), Vec2(-8, 7)}) {
        float cs = std::cos(ang), sn = std::sin(ang);
        arrow.push_back(centre + Vec2(p.x * cs - p.y * sn, p.x * sn + p.y * cs));
    }
    smooth_polygon(el, arrow, col);
    auto font = el.get_theme_font();
    if (!font) return;
    std::string text = c.label + "  " + std::to_string(static_cast<int>(c.dist)) + " м";
    float w = font->get_string_size(text, 16).x;
    el.draw_string(font, {centre.x - w / 2, 58.0f}, text, 16, col, 5, Color(0, 0, 0, 0.6f * a));
}

void Hud::_draw_boss(Control& el) {
    if (!_boss.visible) return;
    _bar(el, Rect2(0, 4, el.get_size().x, 26), _boss.shown, _boss.trail, Color(0.95f, 0.35f, 0.25f),
         Color(0.62f, 0.12f, 0.08f), _boss.label, _boss.value);
}

void Hud::_draw_ship(Control& el) {
    if (!_ship.visible) return;
    _bar(el, Rect2(0, 3, el.get_size().x, 22), _ship.shown, _ship.trail, Color(0.95f, 0.75f, 0.4f),
         Color(0.55f, 0.35f, 0.15f), _ship.label, _ship.value);
}

void Hud::_draw_voyage(Control& el) {
    if (!_voyage_on) return;
    const float w = el.get_size().x, top = 2.0f;
    const float p = static_cast<float>(_voyage_p);
    _bar(el, Rect2(0, top, w, 20), p, p, Color(0.5f, 0.8f, 1.0f), Color(0.2f, 0.45f, 0.7f), "До Большой земли",
         _voyage_value);
    // The ship on its way, standing on the bar.
    const float x = p * w, y = top - 4.0f;
    smooth_polygon(el, {Vec2(x - 9, y + 2), Vec2(x + 9, y + 2), Vec2(x + 6, y + 7), Vec2(x - 6, y + 7)},
                   Color(0.55f, 0.36f, 0.2f));
    smooth_polygon(el, {Vec2(x, y - 12), Vec2(x, y + 1), Vec2(x + 8, y + 1)}, Color(0.95f, 0.93f, 0.88f));
    // The mainland's lighthouse past the bar's end.
    const float lx = w + 10.0f;
    el.draw_rect(Rect2(lx - 3, top - 6, 6, 18), Color(0.95f, 0.95f, 0.92f));
    el.draw_circle(Vec2(lx, top - 9), 4.0f + 1.5f * static_cast<float>(std::sin(0.004 * ms_now())),
                   Color(1.0f, 0.85f, 0.4f));
}

void Hud::_draw_breath(Control& el) {
    _rbox(el, Rect2(Vec2(0.0f), el.get_size()), Color(0.0f, 0.05f, 0.1f, 0.6f), 7.0f);
    if (_breath_frac > 0.01)
        _rbox(el, Rect2(2, 2, (el.get_size().x - 4) * static_cast<float>(_breath_frac), el.get_size().y - 4),
              Color(0.55f, 0.85f, 1.0f), 5.0f);
}

// ---- ship ----

std::string Hud::ship_text() {
    GameState* gs = GameState::get();
    if (!gs || !gs->shipyard_node()) return "";
    if (gs->won) return gs->endless ? "Кракен повержен  •  бесконечный режим" : "Кракен повержен!";
    if (VoyageView v; read_voyage(v) && v.active()) {
        if (v.state == VoyageView::FIGHT) {
            char fight[128];
            std::snprintf(fight, sizeof(fight), "Бой с Кракеном  •  волна %d  •  щупалец: %d", v.round_n,
                          v.tentacles_left);
            return fight;
        }
        if (v.state == VoyageView::SAIL || v.state == VoyageView::ARRIVE) return "Курс на Большую землю";
        return "Корабль в море";
    }
    const ShipyardInfo* yard = gs->shipyard_info();
    int stages = yard ? yard->stage_count() : static_cast<int>(std::size(SHIP_STAGES));
    if (gs->ship_stage >= stages) return "Корабль готов!  •  E у верфи — отплыть";
    if (gs->ship_broken) return "Верфь разбита — почини!";
    int under_way = std::clamp(gs->ship_stage, 0, static_cast<int>(std::size(SHIP_STAGES)) - 1);
    double p = yard ? std::clamp(yard->progress(), 0.0, 1.0) : 0.0;
    char buf[128];
    std::snprintf(buf, sizeof(buf), "Корабль %d / %d: %s %d%%", gs->ship_stage, stages, SHIP_STAGES[under_way],
                  static_cast<int>(std::lround(p * 100.0)));
    return buf;
}

}  // namespace game
