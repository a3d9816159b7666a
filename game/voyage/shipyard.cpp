/*
 * Prices the ship's stages, takes offers into the shared deposit and carries a change of the run's
 * ship state through to the yard. An offer goes from host_add through merge_offer to host_set,
 * which applies the new state here and then sends it to the clients; a repair and a break by
 * damage end in host_set too. apply_state compares the state before and after to choose banners,
 * hit points and effects, then refreshes the models. The pricing rules are static and read
 * GameState, so they need no yard. The hull formulas at the end shape the models and measure
 * positions in the yard's frame.
 */
#include "game/voyage/shipyard.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/shape3d.h"
#include "engine/render/cpu_particles3d.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/surface_builder.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/tween.h"
#include "game/build/build_mode.h"
#include "game/core/game_state.h"
#include "game/core/live_list.h"
#include "game/core/services.h"
#include "game/gather/tree3d.h"
#include "game/core/net_link.h"
#include "game/net/msg_build.h"
#include "game/net/msg_voyage.h"
#include "game/sound/sfx.h"
#include "game/visual/float_text_3d.h"

namespace game {

using eng::Color;
using eng::Vec3;
namespace msg = proto::msg;

const Cost Shipyard::REPAIR_COST{{"wood", 20}, {"stone", 10}};

// The order is binding: ship_stage indexes this table and _build_stages fills model i for row i,
// so a moved row needs its model moved too. canvas_useful finds the sail stage by its id. The
// amounts are solo prices; need() scales them for a team.
const std::array<Shipyard::Stage, Shipyard::STAGE_COUNT> Shipyard::STAGES = {{
    {"keel", "Киль", Cost{{"wood", 30}, {"stone", 10}}, "Основа корабля: длинный брус и шпангоуты-рёбра."},
    {"hull", "Корпус", Cost{{"wood", 70}, {"stone", 30}, {"sand", 20}},
     "Борта и палуба. Нужно много дерева и камня (балласт), песок — конопатить щели (или смола с болотного "
     "сухостоя: 1 смола = 4 песка)."},
    {"mast", "Мачта", Cost{{"bigwood", 2}, {"wood", 20}},
     "Нужны вековые брёвна. Вековые дубы — самые большие деревья острова, растут на холмах лиственного леса."},
    {"plating", "Обшивка", Cost{{"shell", 1}, {"wood", 25}, {"stone", 25}},
     "Днище обшивают Панцирем Короля — его оставляет побеждённый Краб-Король."},
    {"helm", "Якорь и руль", Cost{{"claw", 1}, {"stone", 30}, {"wood", 15}},
     "Из Когтя Крота выйдет якорь. Коготь — трофей Великого Кротокраба."},
    {"sail", "Парус", Cost{{"coins", 80}, {"wood", 10}},
     "Парусину и канаты придётся купить за монеты — или привезти готовую парусину от торговца Савы, или сшить её "
     "из 8 паучьего шёлка: любая парусина заменит все монеты этапа."},
}};

namespace {

// Null unless a session is active, so solo play falls into the branches without a team factor.
const NetLink* live_net() {
    const NetLink* n = NetLink::get();
    return n && n->active ? n : nullptr;
}

Cost cost_of_dict(const eng::Dictionary& d) {
    Cost c;
    Cost::from_variant(eng::Variant(d), c);
    return c;
}

// The form in which a deposit sits in GameState::ship_dep and travels in the SHIP message;
// cost_of_dict is the way back.
eng::Dictionary dict_of(const Cost& c) {
    eng::Dictionary d;
    for (const auto& [k, n] : c) d.set(k, n);
    return d;
}

}  // namespace

Shipyard::Shipyard() : Structure("Shipyard") {
    live_list<Shipyard>().add(this);
    display_name = "Верфь";
    radius = 3.2;
    target_weight = 0.75;
    hit_sound = "wood_hit";
    light_radius = 0.0;
    const GameState* gs = GameState::get();
    // The same formula as in apply_state, so a yard created in a run with stages already done
    // starts at full strength: 300 at stage 0, 540 at stage 4.
    max_hp = 300.0 + 60.0 * std::clamp(gs ? gs->ship_stage : 0, 0, STAGE_COUNT);
    hp = max_hp;
}

Shipyard::~Shipyard() { live_list<Shipyard>().remove(this); }

Shipyard* Shipyard::of(const GameState* gs) { return gs ? live_list<Shipyard>().find(gs->shipyard_node()) : nullptr; }

// ---- rules ----

bool Shipyard::is_item(const std::string& key) {
    return std::find(ITEMS.begin(), ITEMS.end(), key) != ITEMS.end();
}

double Shipyard::cost_mult() {
    const NetLink* n = live_net();
    return n ? team_mult(n->player_count()) : 1.0;
}

// Empty for an index outside the table. Ordinary amounts are multiplied by cost_mult() and
// rounded, while trophies stay as listed: a factor of 1.5 would turn the mast's 20 wood into 30
// and still ask for 2 bigwood.
Cost Shipyard::need(int i) {
    if (i < 0 || i >= STAGE_COUNT) return {};
    const Cost& base = STAGES[static_cast<size_t>(i)].cost;
    if (!live_net()) return base;
    const double k = cost_mult();
    Cost out;
    for (const auto& [key, n] : base) out.set(key, is_item(key) ? n : static_cast<int>(std::round(n * k)));
    return out;
}

Cost Shipyard::repair_cost() {
    const GameState* gs = GameState::get();
    return gs ? gs->discounted(REPAIR_COST) : REPAIR_COST;
}

Cost Shipyard::deposit() {
    const GameState* gs = GameState::get();
    return gs ? cost_of_dict(gs->ship_dep) : Cost{};
}

Cost Shipyard::remaining() {
    const GameState* gs = GameState::get();
    return gs ? remaining(gs->ship_stage, deposit()) : Cost{};
}

// Covered keys are left out instead of being listed as zero. resin_useful and canvas_useful depend
// on that, as they read the mere presence of a key as a shortage. Solo, the hull stage with 50
// wood and 30 stone in gives wood 20 and sand 20.
Cost Shipyard::remaining(int stage, const Cost& dep) {
    if (stage < 0 || stage >= STAGE_COUNT) return {};
    Cost out;
    for (const auto& [k, n] : need(stage))
        if (n > dep.get(k)) out.set(k, n - dep.get(k));
    return out;
}

bool Shipyard::resin_useful() {
    const GameState* gs = GameState::get();
    return gs && resin_useful(gs->ship_stage, deposit());
}

bool Shipyard::resin_useful(int stage, const Cost& dep) {
    const Cost r = remaining(stage, dep);
    return std::any_of(r.begin(), r.end(), [](const Cost::Entry& e) { return e.first == "sand"; });
}

bool Shipyard::canvas_useful() {
    const GameState* gs = GameState::get();
    return gs && canvas_useful(gs->ship_stage, deposit());
}

bool Shipyard::canvas_useful(int stage, const Cost& dep) {
    // The range has to be checked before STAGES is indexed below.
    if (stage < 0 || stage >= STAGE_COUNT) return false;
    const Cost r = remaining(stage, dep);
    const bool coins = std::any_of(r.begin(), r.end(), [](const Cost::Entry& e) { return e.first == "coins"; });
    return coins && std::string(STAGES[static_cast<size_t>(stage)].id) == "sail";
}

// Moves what still fits from offer into dep, in place, and returns the rest for the giver. n must
// be the full need of the stage, not what remains of it, because the shortage is worked out here
// as n minus dep.
Cost Shipyard::merge_offer(const Cost& n, Cost& dep, const Cost& offer) {
    Cost back;
    auto give_back = [&back](const std::string& k, int amount) {
        if (amount >= 1) back.set(k, back.get(k) + amount);
    };
    auto has = [](const Cost& c, const std::string& k) {
        return std::any_of(c.begin(), c.end(), [&k](const Cost::Entry& e) { return e.first == k; });
    };
    for (const auto& [key, give] : offer) {
        if (give < 0) continue;
        // Worked out anew for each entry: once a canvas has filled the coins, silk that comes
        // later in the same offer is returned instead of spent.
        const bool coins_short = has(n, "coins") && dep.get("coins") < n.get("coins");
        if (key == CANVAS) {
            if (coins_short && give > 0) {
                // One canvas settles the whole coin part, however much is missing. With 30 of 80
                // coins in, dep jumps to 80, and an offer of three canvases returns two.
                dep.set("coins", n.get("coins"));
                give_back(key, give - 1);
            } else {
                give_back(key, give);
            }
        } else if (key == SILK) {
            // Silk counts only as a full canvas; a smaller amount goes back whole, with no part
            // credit.
            if (give >= SILK_CANVAS && coins_short) {
                dep.set("coins", n.get("coins"));
                give_back(key, give - SILK_CANVAS);
            } else {
                give_back(key, give);
            }
        } else if (key == RESIN) {
            const int sand_short = n.get("sand") - dep.get("sand");
            // Rounded up so that a last odd bit of sand can be covered; the min below then cuts
            // the excess. At 4 sand per resin with 13 of 20 in, 7 are short, so two resins are
            // used and dep stops at 20, not 21.
            const int most = static_cast<int>(std::ceil(std::max(sand_short, 0) / static_cast<double>(GameState::RESIN_SAND)));
            const int use = std::clamp(give, 0, most);
            if (use > 0) dep.set("sand", std::min(n.get("sand"), dep.get("sand") + GameState::RESIN_SAND * use));
            give_back(key, give - use);
        } else {
            const int left = n.get(key) - dep.get(key);
            // left can be negative if dep holds more than the need, since the price follows the
            // player count. std::clamp requires an upper bound not below the lower one, hence the
            // max.
            const int take = std::clamp(give, 0, std::max(left, 0));
            if (take > 0) dep.set(key, dep.get(key) + take);
            give_back(key, give - take);
        }
    }
    return back;
}

// Share of the stage that is paid, with a trophy weighing as much as ten ordinary units. Solo, the
// mast stage weighs 2 * 10 + 20 = 40, so one bigwood and 10 wood give 20 / 40 = 0.5. The min keeps
// a surplus of one key from hiding a lack of another, and an empty need gives 0 instead of a
// division by zero.
double Shipyard::progress_of(int stage, const Cost& dep) {
    double num = 0.0, den = 0.0;
    for (const auto& [k, n] : need(stage)) {
        const double w = is_item(k) ? 10.0 : 1.0;
        num += w * std::min(dep.get(k), n);
        den += w * n;
    }
    return den > 0.0 ? num / den : 0.0;
}

double Shipyard::progress() const {
    const GameState* gs = GameState::get();
    return gs ? progress_of(gs->ship_stage, deposit()) : 0.0;
}

// ---- host operations ----

Cost Shipyard::host_add(const Cost& offer) {
    GameState* gs = GameState::get();
    // A broken or finished yard accepts nothing, so the offer goes straight back, without entries
    // below 1.
    if (!gs || gs->ship_broken || gs->ship_stage >= STAGE_COUNT) {
        Cost all;
        for (const auto& [k, n] : offer)
            if (n >= 1) all.set(k, n);
        return all;
    }
    const Cost n = need(gs->ship_stage);
    Cost dep = deposit();
    const Cost rest = merge_offer(n, dep, offer);
    // Compared with the full need, because an empty rest would prove nothing: a small offer can be
    // used up with the stage still unfinished. On completion the next stage starts from an empty
    // deposit, so any surplus must already be in rest.
    const bool done = std::all_of(n.begin(), n.end(), [&dep](const Cost::Entry& e) { return dep.get(e.first) >= e.second; });
    if (done)
        host_set(gs->ship_stage + 1, {}, false);
    else
        host_set(gs->ship_stage, dep, false);
    return rest;
}

// Keeps the stage and clears the broken flag. Nothing is charged here; the price comes from
// repair_cost().
void Shipyard::host_repair() {
    const GameState* gs = GameState::get();
    if (gs) host_set(gs->ship_stage, {}, false);
}

// Applies before sending, so the message carries the stage that GameState now holds. Without an
// active session the local change is all that happens.
void Shipyard::host_set(int stage, const Cost& dep, bool broken) {
    apply_state(stage, dep, broken);
    NetLink* net = NetLink::get();
    const GameState* gs = GameState::get();
    if (net && net->active && net->is_host && gs)
        net->to_all(msg::SHIP, {{"stage", gs->ship_stage}, {"deposited", dict_of(dep)}, {"broken", broken}});
}

void Shipyard::apply_state(int stage, const Cost& dep, bool broken) {
    GameState* gs = GameState::get();
    if (!gs) return;
    // Saved before the overwrite, because the effects below answer to a change and not to the
    // state itself: applying the same state twice gives no second banner and no second refill of
    // hp.
    const int was_stage = gs->ship_stage;
    const bool was_broken = gs->ship_broken;
    gs->ship_stage = stage;
    gs->ship_dep = dict_of(dep);
    gs->ship_broken = broken;
    max_hp = 300.0 + 60.0 * gs->ship_stage;
    const Vec3 at = get_global_position();
    Sfx* sfx = Sfx::get();
    const bool rose = gs->ship_stage > was_stage;
    // A new stage also heals the yard in full: from stage 2 to 3 the limit grows from 420 to 480
    // and hp follows. A change of the deposit alone leaves hp where it was.
    if (rose) {
        hp = max_hp;
        if (gs->ship_stage >= STAGE_COUNT) {
            gs->banner.emit("Корабль готов!", "Все 6 этапов позади. Открой верфь (E) и нажми «Отплыть!»", Color(1.0f, 0.85f, 0.4f));
        } else {
            char sub[256];
            std::snprintf(sub, sizeof sub, "Корабль: %d / %d  •  дальше — %s", gs->ship_stage, STAGE_COUNT,
                          STAGES[static_cast<size_t>(gs->ship_stage)].name);
            gs->banner.emit(std::string("Этап готов: ") + STAGES[static_cast<size_t>(gs->ship_stage - 1)].name, sub,
                            Color(0.75f, 0.9f, 1.0f));
        }
        if (sfx) {
            sfx->play_at("build", at, 2.0f, 0.0f);
            sfx->play_at("upgrade", at, -2.0f, 0.0f);
        }
        debris(at + Vec3(0.0f, 1.5f, 0.0f), 26, Color(0.85f, 0.75f, 0.5f));
    }
    // A break takes the yard out of the "targets" group and the repair branch puts it back, so the
    // two must stay paired.
    if (broken && !was_broken) {
        hp = 0.0;
        remove_from_group("targets");
        gs->banner.emit("Верфь разбита!", "Вложенное в этап пропало. Почини верфь (E у верфи), чтобы строить дальше",
                        Color(1.0f, 0.5f, 0.4f));
        if (sfx) sfx->play_at("break", at, 2.0f);
        debris(at + Vec3(0.0f, 1.2f, 0.0f), 30);
    } else if (!broken && was_broken) {
        hp = max_hp;
        if (!is_in_group("targets")) add_to_group("targets");
        FloatText3D::spawn(at + Vec3(0.0f, 3.0f, 0.0f), "Верфь починена", Color(0.6f, 1.0f, 0.6f));
        if (sfx) sfx->play_at("build", at, 0.0f);
    }
    // These come after the writes to GameState because _update_pile reads the new stage, flag and
    // deposit from there.
    _set_broken_fx(gs->ship_broken);
    _show_stage(gs->ship_stage, true);
    _update_pile();
    gs->resources_changed.emit("ship", 0);
}

// ---- the structure ----

double Shipyard::reach_radius(const Vec3& from) const {
    // Finds where the line from the centre toward `from` leaves the footprint box, widened by 0.25
    // m. The direction is turned into the yard's frame, the distance to each pair of sides is
    // measured along it, and the nearer crossing wins. Straight out sideways l.x is 1 and l.z is
    // 0, so ax is W + 0.25 and az grows huge; the 0.001 floor prevents a division by zero.
    const Vec3 c = get_global_position();
    const Vec3 d(from.x - c.x, 0.0f, from.z - c.z);
    const float len = glm::length(d);
    // This close to the centre there is no usable direction to divide by.
    if (len < 0.01f) return radius;
    const eng::Basis back = eng::Basis::from_euler(Vec3(0.0f, -_yaw, 0.0f));
    const Vec3 l = back.m * (d / len);
    const double ax = (W + 0.25) / std::max<double>(std::fabs(l.x), 0.001);
    const double az = (L / 2.0 + 0.25) / std::max<double>(std::fabs(l.z), 0.001);
    return std::min(ax, az);
}

void Shipyard::take_damage(double amount, const Vec3& from) {
    GameState* gs = GameState::get();
    // Written as !(amount > 0.0) so that NaN is refused along with zero and negative amounts.
    if (!gs || gs->ship_broken || !(amount > 0.0) || _dead) return;
    hp = std::max(hp - amount, 0.0);
    _damage_fx(amount, from);
    NetLink* net = NetLink::get();
    if (net && net->active && net->is_host && net_id > 0)
        net->to_all(msg::STRUCT_DAMAGE, {{"id", net_id}, {"amount", amount}, {"from", from}, {"hp", hp}});
    // A client lowers its hp but leaves the break to the host. Breaking costs the deposit of the
    // current stage, while finished stages stay.
    if (hp <= 0.0 && !(net && net->is_client())) host_set(gs->ship_stage, {}, true);
}

void Shipyard::_enter_tree() {
    const bool first = !_in_scene;
    // Read before the base class runs, because _ground_local, and through it _build, turns points
    // by _yaw.
    _yaw = get_rotation().y;
    Structure::_enter_tree();
    if (!first) return;
    _in_scene = true;
    GameState* gs = GameState::get();
    if (gs) gs->set_shipyard(this);
    add_to_group("shipyard");
    _clear_trees();
    // A yard entering a run that is already broken has no change for apply_state to react to, so
    // the broken look is set here. _in_scene must be true by now, or _set_broken_fx would leave
    // out the tilt.
    if (gs && gs->ship_broken) {
        hp = 0.0;
        remove_from_group("targets");
        _set_broken_fx(true);
    }
}

void Shipyard::_exit_tree() {
    GameState* gs = GameState::get();
    // Unlinks only itself, so another yard that GameState has linked since stays linked.
    if (gs && gs->shipyard_node() == this) gs->clear_shipyard();
    Structure::_exit_tree();
}

void Shipyard::_clear_trees() {
    eng::SceneTree* tree = get_tree();
    if (!tree) return;
    const Vec3 c = get_global_position();
    // Turned back by the yaw, the rotated footprint becomes an upright box that two comparisons
    // can test, with margins of 0.8 m at the sides and 0.6 m at the ends.
    const eng::Basis back = eng::Basis::from_euler(Vec3(0.0f, -_yaw, 0.0f));
    for (eng::Node* n : tree->get_nodes_in_group("trees"))
        if (auto* t = dynamic_cast<Tree3D*>(n)) {
            const Vec3 p = t->get_global_position();
            const Vec3 l = back.m * Vec3(p.x - c.x, 0.0f, p.z - c.z);
            if (std::fabs(l.x) < W + 0.8 && std::fabs(l.z) < L / 2.0 + 0.6) t->clear_for_camp();
        }
}

void Shipyard::_process(double delta) {
    Structure::_process(delta);
    // The flag belongs to the mast, the third model, so it sways from the third finished stage on,
    // up to 0.25 rad either way.
    if (_shown >= 3)
        if (eng::Node3D* f = _flag.get()) f->set_rotation(Vec3(0.0f, static_cast<float>(std::sin(2.3 * GameState::now()) * 0.25), 0.0f));
}

// ---- hull shape ----

double Shipyard::half_width(double t) {
    // The larger exponent keeps the stern fuller than the bow: at t = -0.5 the root is about 0.94,
    // at t = 0.5 about 0.88. The added 0.04 keeps the ends from closing to zero width, and the max
    // keeps the root real if t goes past an end.
    const double e = t > 0.0 ? 2.2 : 3.2;
    return W * std::sqrt(std::max(1.0 - std::pow(std::fabs(t), e), 0.0)) + 0.04;
}

double Shipyard::hull_bottom(double t) const {
    // Flat along the middle, then a parabola from |t| = 0.55 up to 0.9 m at the ends; at |t| =
    // 0.775 k is 0.5 and the rise 0.225 m.
    const double k = std::max(std::fabs(t) - 0.55, 0.0) / 0.45;
    return keel_y + 0.9 * k * k;
}

double Shipyard::hull_top(double t) const { return keel_y + D + 0.45 * t * t; }

Vec3 Shipyard::hull_point(double t, double a, double inflate) const {
    // The section is a quarter ellipse on each side: a = 0 is the keel and a = PI / 2 or -PI / 2
    // the top edge. At a = PI / 3 the point is at half the height and 87% of the width. inflate
    // widens the section and lowers its bottom but leaves h alone, so an inflated skin keeps the
    // same top edge.
    const double w = half_width(t) + inflate, b = hull_bottom(t) - inflate, h = hull_top(t);
    return Vec3(static_cast<float>(w * std::sin(a)), static_cast<float>(b + (h - b) * (1.0 - std::cos(a))),
                static_cast<float>(t * L / 2.0));
}

eng::SurfaceArrays Shipyard::hull_mesh(double a_lim, double inflate) const {
    eng::SurfaceBuilder sb;
    sb.begin();
    constexpr int NT = 24, NA = 14;
    // Splits the skin into 24 by 14 patches of two triangles each. Neighbours compute their shared
    // corners from the same formula, so the patches meet without gaps.
    for (int i = 0; i < NT; ++i)
        for (int j = 0; j < NA; ++j) {
            const double t0 = -1.0 + 2.0 * i / NT, t1 = -1.0 + 2.0 * (i + 1) / NT;
            const double a0 = -a_lim + 2.0 * a_lim * j / NA, a1 = -a_lim + 2.0 * a_lim * (j + 1) / NA;
            for (auto [t, a] : {std::pair{t0, a0}, {t1, a0}, {t1, a1}, {t0, a0}, {t1, a1}, {t0, a1}})
                sb.add_vertex(hull_point(t, a, inflate));
        }
    sb.generate_normals();
    return sb.commit_arrays();
}

double Shipyard::_ground_local(double x, double z) const {
    // The yard's offset is turned by the yaw into the world, and the height found there is given
    // relative to the yard's own, as the models are built in its frame.
    const auto* is = run_island();
    if (!is) return 0.0;
    const Vec3 c = get_global_position();
    const eng::Basis b = eng::Basis::from_euler(Vec3(0.0f, _yaw, 0.0f));
    const Vec3 w = c + b.m * Vec3(static_cast<float>(x), 0.0f, static_cast<float>(z));
    return is->height_at(w) - c.y;
}

}  // namespace game
