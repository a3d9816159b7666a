/*
 * Runs the trader's visits: when he comes, where the boat lies, what he carries and how other
 * peers learn of it. On the authority, _process polls can_arrive and calls arrive or depart, and
 * both change the presence through _set_present before the whole state is sent. A client decides
 * nothing of this: net_state copies the message into the same fields and ends in the same
 * _set_present, so boat, bell and banner follow one path on both sides. The field visit doubles as
 * the mark that a day's attempt is used up.
 */
#include "game/trade/merchant.h"

#include <algorithm>
#include <cmath>

#include "engine/core/rng.h"
#include "engine/core/text.h"
#include "game/core/game_state.h"
#include "game/core/run_queries.h"
#include "game/net/message.h"
#include "game/core/net_link.h"
#include "game/net/msg_trade.h"
#include "game/sound/sfx.h"
#include "game/trade/merchant_boat.h"
#include "game/trade/trade_panel.h"
#include "game/world/day_cycle.h"
#include "game/world/flood.h"
#include "game/world/island_map.h"

namespace game {

using eng::Color;
using eng::Vec3;

// The ids are the keys of the stock. One that is missing here has price 0 and is dropped from a
// received stock.
const std::array<Merchant::Good, 6> Merchant::GOODS = {{
    {"bandage", "Бинт", 8, "+50 здоровья в любой момент (H). С собой — до 5."},
    {"powder", "Бочка пороха", 14, "В трюм корабля: +1 выстрел пушки в плавании. В трюме до 3."},
    {"planks", "Связка досок", 12, "В трюм: в плавании сама залатает корабль (+15%), когда он ниже половины. До 3."},
    {"whet", "Точильный камень", 10, "До рассвета инструменты бьют врагов на 25% сильнее."},
    {"canvas", "Парусина", 55, "Заменит все монеты этапа «Парус» (там 80 монет)."},
    {"rumor", "Слухи", 3, "Сава расскажет, кто придёт этой ночью и что будет дальше."},
}};

namespace {

GameState* state() { return GameState::get(); }

bool networked() {
    const NetLink* n = NetLink::get();
    return n && n->active;
}

}  // namespace

Merchant::Merchant() : eng::Node("Merchant") {}

int64_t Merchant::_world_seed() {
    const auto* is = run_island();
    return is ? is->seed() : 0;
}

Merchant::~Merchant() {
    if (inst == this) inst.reset();
}

// ---- the calendar and prices ----

bool Merchant::is_visit_day(int64_t d) { return d >= FIRST_DAY && (d - FIRST_DAY) % EVERY == 0; }

// The result is strictly later than `after`, even if that is a visit day itself: 3 gives 3 + 2 - 0
// = 5, and 4 gives 4 + 2 - 1 = 5. The early return also keeps the remainder from going negative.
int Merchant::next_visit_day(int64_t after) {
    if (after < FIRST_DAY) return FIRST_DAY;
    return static_cast<int>(after + EVERY - (after - FIRST_DAY) % EVERY);
}

std::string Merchant::next_text() {
    const GameState* gs = state();
    const int d = gs ? gs->day : 1;
    const Merchant* m = inst.get();
    // Once arrive() has run, visit equals the day, so the text moves on to the next visit even if
    // no mooring was found.
    const bool today = is_visit_day(d) && gs && gs->phase == GameState::DAY && (!m || m->visit != d);
    if (today) return "приплывёт сегодня днём";
    return eng::format("приплывёт на %d-й день", next_visit_day(d));
}

const Merchant::Good* Merchant::good(const std::string& id) {
    for (const Good& g : GOODS)
        if (id == g.id) return &g;
    return nullptr;
}

// An unknown id costs 0, a known one at least 1. In a network game the canvas scales with the
// number of players and the rest by MP_PRICE: a bandage goes from 8 to 12, the rumour from 3 to
// 4.5, rounded to 5.
int Merchant::price(const std::string& id) {
    const Good* g = good(id);
    if (!g) return 0;
    double k = 1.0;
    if (networked()) k = id == "canvas" ? ShipyardInfo::team_mult(NetLink::get()->player_count()) : MP_PRICE;
    return std::max(1, static_cast<int>(std::round(g->price * k)));
}

// Day 3 gives 20 + 2 * 3 = 26. The clamp comes before the cast, so a huge day number cannot
// overflow the int.
int Merchant::purse_cap(int64_t d) { return PURSE_BASE + PURSE_DAY * static_cast<int>(std::clamp<int64_t>(d, 0, 1'000'000)); }

Cost Merchant::make_stock(int64_t world_seed, int64_t v, int players, bool ship_done) {
    // The generator is seeded from the world and the visit day alone, so equal arguments give
    // equal stock. The order of the draws is part of the result: moving one changes the amounts
    // after it.
    eng::Rng rng(static_cast<uint64_t>(world_seed + v * 7717 + 3));
    const int n = std::max(players, 1);
    Cost out;
    // Two or three for the first player and two more for each further one: three players find 6 or
    // 7.
    out.set("bandage", static_cast<int>(rng.randi_range(2, 3)) + 2 * (n - 1));
    std::vector<const char*> extras = {"powder", "planks", "whet"};
    // One of the three extras is left out, so a visit brings two. Whetstones then come one per
    // player without a draw, the others as one or two.
    extras.erase(extras.begin() + rng.randi_range(0, 2));
    for (const char* id : extras) out.set(id, std::string_view(id) == "whet" ? n : static_cast<int>(rng.randi_range(1, 2)));
    if (!ship_done) out.set("canvas", 1);
    return out;
}

Cost Merchant::make_stock(int64_t v) const {
    const GameState* gs = state();
    const NetLink* net = NetLink::get();
    const int players = net && net->active ? net->player_count() : 1;
    return make_stock(_world_seed(), v, players, gs && gs->ship_stage >= ShipyardInfo::STAGES);
}

// ---- the mooring spot ----

std::optional<Merchant::Spot> Merchant::find_spot(const HeightFn& height, const Vec3& centre, double level, int64_t seed) {
    eng::Rng rng(static_cast<uint64_t>(seed));
    const double base = static_cast<double>(rng.randf()) * eng::TAU;
    const double reach = 1.7 * IslandMap::HALF;
    auto ground = [&](const Vec3& d, double r) { return static_cast<double>(height(centre + d * static_cast<float>(r))); };
    std::optional<Spot> best;
    double best_d = 0.0;
    for (int k = 0; k < 24; ++k) {
        const double a = base + eng::TAU * k / 24.0;
        const Vec3 d(static_cast<float>(std::cos(a)), 0.0f, static_cast<float>(std::sin(a)));
        // Walks outward in steps of 1 to the first ground more than 0.05 under the level, which is
        // the shore on this ray. A ray that meets no water within reach is skipped.
        double shore = -1.0;
        for (double r = 5.0; r < reach; r += 1.0)
            if (ground(d, r) < level - 0.05) {
                shore = r;
                break;
            }
        if (shore < 0.0) continue;
        double dist = shore;
        while (dist < shore + 14.0 && ground(d, dist) > level - BOAT_DEPTH) dist += 0.5;
        // The walk above may have ended by distance instead of depth, so the depth is tested
        // again, with 0.15 of tolerance. At level 0, ground at -0.85 passes and ground at -0.7
        // does not.
        if (ground(d, dist) > level - (BOAT_DEPTH - 0.15)) continue;
        // On equal distances the earlier ray stays, so the seeded starting angle settles ties.
        if (best && dist >= best_d) continue;
        best_d = dist;
        Spot s;
        s.at = centre + d * static_cast<float>(dist);
        s.at.y = static_cast<float>(level);
        // atan2(d.x, d.z) alone would point the bow out along the ray; the quarter turn lays the
        // boat broadside to the shore.
        s.yaw = std::atan2(d.x, d.z) + eng::TAU / 4.0;
        best = s;
    }
    return best;
}

std::optional<Merchant::Spot> Merchant::find_spot() const {
    const GameState* gs = state();
    const auto* is = run_island();
    if (!is) return std::nullopt;
    const eng::Node3D* camp = gs->camp_node();
    const Vec3 c = camp ? camp->get_global_position() : is->spawn_place();
    // The day is part of the seed, so the starting angle can differ between visits, while the same
    // day, ground and water level repeat the same spot.
    return find_spot([is](const Vec3& p) { return is->height_at(p); }, c, Flood::cur,
                     is->seed() + static_cast<int64_t>(gs->day) * 104729 + 7);
}

// ---- the visit ----

double Merchant::_phase_t() const {
    const GameState* gs = state();
    const auto* cycle = gs ? gs->day_clock() : nullptr;
    return cycle ? cycle->elapsed() : 0.0;
}

bool Merchant::_day_phase() const {
    const GameState* gs = state();
    return gs && gs->phase == GameState::DAY;
}

bool Merchant::_voyage_on() {
    const GameState* gs = state();
    return gs && voyage_under_way(gs->voyage_info());
}

double Merchant::time_left() const {
    const GameState* gs = state();
    if (!present || !gs || !gs->day_clock()) return 0.0;
    // He leaves 40 + 95 = 135 seconds into the day, so at 100 seconds this gives 35.
    return std::max(ARRIVE_AT + STAY - _phase_t(), 0.0);
}

bool Merchant::can_arrive() const {
    const GameState* gs = state();
    if (!gs || !gs->day_clock() || present || visit == gs->day || !is_visit_day(gs->day) || !_day_phase()) return false;
    const double t = _phase_t();
    // The window runs from 40 up to 115 seconds. A later arrival would fall straight into the time
    // of the parting warning.
    return t >= ARRIVE_AT && t < ARRIVE_AT + STAY - WARN && !gs->game_over && !_voyage_on() && !gs->won;
}

void Merchant::arrive() {
    const GameState* gs = state();
    if (!gs) return;
    const std::optional<Spot> spot = find_spot();
    // One attempt per visit day, found or not; the clients learn of a day without a visit too.
    visit = gs->day;
    if (!spot) {
        _send_state();
        return;
    }
    pos = spot->at;
    yaw = spot->yaw;
    stock = make_stock(visit);
    _sync_t = 0.0;
    // This has to come before the sending, because the message reports presence and whether the
    // boat is moored.
    _set_present(true, true);
    _send_state();
}

void Merchant::depart() {
    if (!present) return;
    _set_present(false, true);
    _send_state();
}

void Merchant::_set_present(bool on, bool animate) {
    GameState* gs = state();
    const bool was = present;
    present = on;
    Sfx* sfx = Sfx::get();
    if (on) {
        // _my_visit is this peer's own mark. Sales, swaps and the order start anew once per visit,
        // and a repeated state message does not reset them.
        if (_my_visit != visit && gs) {
            _my_visit = visit;
            gs->trade_sold = 0;
            gs->trade_swaps = {};
            _make_order();
        }
        MerchantBoat* b = boat.get();
        if (!b) {
            eng::Node* parent = run_world();
            if (!parent) parent = this;
            b = parent->add<MerchantBoat>();
            boat = b;
            b->place(pos, yaw, animate && !was);
        } else if (!was) {
            b->place(pos, yaw, animate);
        }
        // Clients come through here with each state message during a visit; `was` keeps the bell
        // and the banner to the first one.
        if (!was) {
            if (sfx) sfx->play("handbell", -1.0f);
            if (gs && !gs->game_over) {
                const eng::Node3D* camp = gs->camp_node();
                const int metres = camp ? static_cast<int>(eng::flat_distance(camp->get_global_position(), pos)) : 0;
                gs->banner.emit("Приплыл торговец!",
                                eng::format("Лодочник Сава у берега — %d м от лагеря. Отчалит до вечера", metres),
                                Color(1.0f, 0.85f, 0.5f));
            }
        }
        return;
    }
    if (TradePanel* p = TradePanel::inst.get()) p->close();
    if (MerchantBoat* b = boat.get()) b->leave(animate);
    // The handle is let go while the boat may still be sailing out. It frees itself at the end,
    // and the next visit builds another.
    boat.reset();
    // The farewell is only for a departure by day in a running game, not for one forced by
    // nightfall, a voyage or the end of the run.
    if (was && gs && !gs->game_over && !_voyage_on() && _day_phase()) {
        if (sfx) sfx->play("handbell", -8.0f);
        gs->banner.emit("Сава отчалил", eng::format("Вернётся на %d-й день", visit + EVERY), Color(0.85f, 0.85f, 0.75f));
    }
}

// The full state is sent each time, not the changes, so a single message is enough for a peer that
// knows nothing yet.
Fields Merchant::state_fields() const {
    const GameState* gs = state();
    const MerchantBoat* b = boat.get();
    return {{"present", present},
            {"pos", pos},
            {"yaw", yaw},
            {"stock", stock.to_variant()},
            {"powder", gs ? gs->ship_powder : 0},
            {"planks", gs ? gs->ship_planks : 0},
            {"visit", visit},
            {"moored", b && b->docked()}};
}

void Merchant::_send_state() const {
    NetLink* net = NetLink::get();
    if (net && net->active && net->is_host) net->to_all(proto::msg::TRADE, state_fields());
}

bool Merchant::net_state(const Message& m) {
    GameState* gs = state();
    if (!gs) return false;
    // Only goods he sells, never the rumour; the table has bounded every count.
    Cost s;
    for (const auto& [key, value] : m.map("stock"))
        if (key != "rumor" && good(key)) s.set(key, static_cast<int>(value.as_int()));
    // These fields are set before _set_present, which reads visit for the reset of the day's
    // trades and pos and yaw for the boat.
    visit = static_cast<int>(m.whole("visit"));
    pos = m.point("pos");
    yaw = m.real("yaw");
    stock = s;
    gs->ship_powder = m.id("powder");
    gs->ship_planks = m.id("planks");
    const bool on = m.flag("present");
    // A boat already moored at the host is placed moored: a member who came late sees it lie there.
    if (on != present || on) _set_present(on, !(on && m.flag("moored")));
    if (TradePanel* p = TradePanel::inst.get()) p->refresh();
    return true;
}

// ---- every frame ----

void Merchant::_enter_tree() {
    inst = this;
    if (GameState* gs = state()) {
        gs->set_merchant(this);
        gs->phase_changed.connect(this, &Merchant::_on_phase);
    }
}

void Merchant::_exit_tree() {
    if (inst == this) inst.reset();
    // Withdrawn only while the run state still names this node, so a successor that has registered
    // in the meantime is left in place.
    if (GameState* gs = state(); gs && gs->trader_info() == this) gs->clear_merchant();
}

void Merchant::_on_phase(int phase) {
    const NetLink* net = NetLink::get();
    if ((!net || net->is_authority()) && present && phase != GameState::DAY) depart();
}

void Merchant::_process(double delta) {
    GameState* gs = state();
    if (!gs || !gs->day_clock()) return;
    NetLink* net = NetLink::get();
    // Without a network link the lone player counts as the authority.
    if (!net || net->is_authority()) {
        if (present) {
            if (gs->game_over || _voyage_on() || !_day_phase() || _phase_t() >= ARRIVE_AT + STAY) depart();
        } else if (can_arrive()) {
            arrive();
        }
        if (net && net->active && present) {
            _sync_t += delta;
            // The repeat brings the current state to a peer that joined during the visit.
            if (_sync_t > SYNC_EVERY) {
                _sync_t = 0.0;
                _send_state();
            }
        }
    }
    // Runs on clients too: each peer warns by its own day clock, and _warned limits it to once per
    // visit.
    _warn_check();
}

void Merchant::_warn_check() {
    GameState* gs = state();
    if (!gs || !present || !_day_phase() || _phase_t() < ARRIVE_AT + STAY - WARN || _warned == visit) return;
    _warned = visit;
    if (!gs->game_over)
        gs->banner.emit("Сава скоро отчалит", eng::format("Ещё ~%d с — успей поторговать", static_cast<int>(WARN)),
                        Color(1.0f, 0.85f, 0.55f));
}

}  // namespace game
