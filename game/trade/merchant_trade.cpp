// The trader's operations on this peer: buying (decided by the host), selling, swaps, the order,
// the rumour, the nearness that lets the trade screen open, and the heal key. Each operation has a
// problem function that names the first reason against it; the operation tests it again.
#include <algorithm>
#include <cmath>

#include "engine/core/rng.h"
#include "engine/core/text.h"
#include "engine/input/input_event.h"
#include "game/core/boss_calendar.h"
#include "game/core/game_state.h"
#include "game/core/services.h"
#include "game/core/touch_mode.h"
#include "game/creatures/enemy_spawner.h"
#include "game/net/net.h"
#include "game/net/msg_trade.h"
#include "game/sound/sfx.h"
#include "game/trade/merchant.h"
#include "game/trade/merchant_boat.h"
#include "game/trade/trade_panel.h"
#include "game/visual/float_text_3d.h"
#include "game/world/flood.h"

namespace game {

using eng::Color;
using eng::Vec3;

// Each row is a kind, the amount handed over and the coins for the whole lot: ten wood bring 3
// coins, one honey brings 4. A sale moves exactly one lot.
const std::array<Merchant::Sale, 9> Merchant::SELL = {{
    {"wood", 10, 3},
    {"stone", 10, 4},
    {"sand", 10, 3},
    {"peat", 5, 3},
    {"resin", 2, 3},
    {"silk", 3, 4},
    {"honey", 1, 4},
    {"meat", 2, 3},
    {"eggs", 2, 3},
}};
// A name here needs its row in SELL; wood, stone and sand are the kinds of that table left out.
const std::array<const char*, 6> Merchant::SELL_IF_HAVE = {"peat", "resin", "silk", "honey", "meat", "eggs"};
// Each row is an id, what the player gives and what he gets. Going there and back loses goods: 48
// wood make 24 stone, and 24 stone make only 36 wood. swaps_of() draws row numbers 0 to 5, so its
// list and this table must change together, and moving a row changes which swaps a visit offers.
const std::array<Merchant::Swap, 6> Merchant::SWAPS = {{
    {"w2s", Cost{{"wood", 12}}, Cost{{"stone", 6}}},
    {"s2w", Cost{{"stone", 8}}, Cost{{"wood", 12}}},
    {"sa2s", Cost{{"sand", 12}}, Cost{{"stone", 5}}},
    {"w2sa", Cost{{"wood", 10}}, Cost{{"sand", 8}}},
    {"s2sa", Cost{{"stone", 6}}, Cost{{"sand", 10}}},
    {"s2o", Cost{{"stone", 14}}, Cost{{"ore", 2}}},
}};

namespace {

constexpr const char* GONE = "Сава уже отчалил";
constexpr const char* SOLD_OUT = "Товар раскупили";
constexpr const char* HOLD_FULL = "Трюм полон";
constexpr const char* SHORT_COINS = "Не хватает монет";

// Null while there is no game state, so the operations below test the result before using it.
GameState* state() { return GameState::get(); }

void sound(const char* name, float db, float pitch_rand = 0.0f) {
    if (Sfx* sfx = Sfx::get()) sfx->play(name, db, pitch_rand);
}

// A refused operation only says so.
bool refused(const std::string& problem) {
    // An empty string means no objection, in every problem function here. The error sound makes
    // this more than a test, so an operation calls it once per attempt.
    if (problem.empty()) return false;
    sound("error", -4.0f);
    return true;
}

void refresh_panel() {
    if (TradePanel* p = TradePanel::inst.get()) p->refresh();
}

bool ship_done(const GameState& gs) { return gs.ship_stage >= ShipyardInfo::STAGES; }

// Points into the static table, so the result stays valid after the call; null for a kind that has
// no row.
const Merchant::Sale* sale_of(const std::string& kind) {
    for (const Merchant::Sale& s : Merchant::SELL)
        if (kind == s.kind) return &s;
    return nullptr;
}

// The order is kept in the game state as a dictionary, so its goods are turned back into a Cost
// before they can be tested or spent.
Cost order_need(const eng::Dictionary& order) {
    Cost need;
    Cost::from_variant(order.get("need", eng::Dictionary{}), need);
    return need;
}

}  // namespace

// ---- buying ----

std::string Merchant::buy_problem(const std::string& id) const {
    const GameState* gs = state();
    if (!present) return GONE;
    if (!gs || !good(id)) return SOLD_OUT;
    // The rumour is settled before the stock test because its stock is never counted: the first
    // hearing needs the price, a repeat needs nothing.
    if (id == "rumor") return rumor_bought() || gs->coins >= price(id) ? "" : SHORT_COINS;
    if (id == "canvas" && ship_done(*gs)) return "Парус уже есть";
    if (stock.get(id) <= 0) return "Раскупили";
    if (id == "bandage" && gs->bandages >= BANDAGE_MAX) return eng::format("С собой не больше %d", BANDAGE_MAX);
    // Powder and planks go into the ship's hold, so the limit is on what the ship carries and not
    // on the buyer.
    if ((id == "powder" && gs->ship_powder >= HOLD_MAX) || (id == "planks" && gs->ship_planks >= HOLD_MAX)) return HOLD_FULL;
    if (id == "whet" && gs->whet_day == gs->day) return "Уже наточено";
    if (id == "canvas" && gs->canvas > 0) return "Парусина уже есть";
    // Coins are tested last, so a player who is short of them and also has a full hold is told
    // about the hold.
    if (gs->coins < price(id)) return SHORT_COINS;
    return "";
}

// Pays first and asks afterwards: the coins leave here, then host_buy() either hands the goods
// over or returns the money. A client gets the same two outcomes by message.
bool Merchant::buy(const std::string& id) {
    GameState* gs = state();
    if (!gs || refused(buy_problem(id))) return false;
    if (id == "rumor") {
        // Each player hears his own; listening again is free.
        if (!rumor_bought()) {
            gs->spend(Cost{{"coins", price(id)}});
            // Remembering the visit, and not just a yes, lets the next visit sell a new rumour.
            rumor_visit = visit;
        }
        sound("coin", -2.0f, 0.05f);
        return true;
    }
    // The price is read once, so the sum spent, the sum reported to the host and the sum that may
    // come back are the same.
    const int p = price(id);
    if (!gs->spend(Cost{{"coins", p}})) return false;
    sound("buy", -2.0f);
    Net* net = Net::get();
    if (net && net->is_client()) {
        // True from this branch means only that the request is on its way. The goods come with the
        // host's answer, through grant().
        net->to_host(proto::msg::TRADE_BUY, {{"item", id}, {"paid", p}});
        stock.set(id, std::max(stock.get(id) - 1, 0));  // until the host's state replaces it
        return true;
    }
    // Without an active net the buyer's number does not matter: host_buy() then treats any buyer
    // as the local one.
    return host_buy(net && net->active ? net->my_id : 1, id, p);
}

// Decides a purchase that is already paid for, so each refusal past the null test must give the
// coins back. The stock, the hold and the price are tested again because another player's purchase
// may have come first: of two requests for the last item, the second finds a stock of 0 and is
// refunded.
bool Merchant::host_buy(int from, const std::string& id, int paid) {
    GameState* gs = state();
    if (!gs) return false;
    Net* net = Net::get();
    const bool local = !(net && net->active) || from == net->my_id;
    std::string why;
    if (!present)
        why = GONE;
    else if (id == "rumor" || stock.get(id) <= 0)
        why = SOLD_OUT;
    else if ((id == "powder" && gs->ship_powder >= HOLD_MAX) || (id == "planks" && gs->ship_planks >= HOLD_MAX))
        why = HOLD_FULL;
    else if (paid < price(id))
        why = SHORT_COINS;  // no good for less than its price, whatever a request says
    if (!why.empty()) {
        // A negative sum counts as 0, so a refund can never take coins away.
        const Cost back{{"coins", std::max(paid, 0)}};
        if (local)
            gs->refund(back);
        else if (paid > 0)
            net->refund(from, back, why);
        // The state goes out on a refusal too, because the buyer has already lowered his own stock
        // count and needs the real one.
        _send_state();
        return false;
    }
    stock.set(id, stock.get(id) - 1);
    // The hold is shared, so the host counts powder and planks here whoever bought them; grant()
    // adds no resource for these two.
    if (id == "powder") ++gs->ship_powder;
    if (id == "planks") ++gs->ship_planks;
    if (local)
        grant(id);
    else
        net->send(from, proto::msg::TRADE_OK, {{"item", id}});
    _send_state();
    refresh_panel();
    return true;
}

// Gives the bought thing to the player of this peer, called directly for a local buyer and by
// message for a client. It takes no coins and tests no stock, as both were settled earlier. The
// rumour is turned away because buy() handles it whole.
bool Merchant::grant(const std::string& id) {
    GameState* gs = state();
    const Good* g = good(id);
    if (!gs || !g || id == "rumor") return false;
    if (id == "bandage") gs->add_resource("bandage", 1);
    if (id == "canvas") gs->add_resource("canvas", 1);
    if (id == "whet") {
        // buy_problem() compares this with the current day, so a second whetting is refused until
        // the day changes.
        gs->whet_day = gs->day;
        gs->banner.emit("Топор наточен", "До рассвета удары по врагам на 25% сильнее", Color(0.85f, 0.95f, 1.0f));
    }
    if (const MerchantBoat* b = boat.get())
        FloatText3D::spawn(b->get_global_position() + Vec3(0.0f, 2.4f, 0.0f), std::string("+") + g->name,
                           Color(1.0f, 0.9f, 0.6f));
    refresh_panel();
    return true;
}

// ---- selling ----

int Merchant::purse_left() const {
    const GameState* gs = state();
    // What the trader can still pay out on this visit. The floor of 0 keeps the result from going
    // negative if more was sold than the cap allows.
    return std::max(purse_cap(visit) - (gs ? gs->trade_sold : 0), 0);
}

std::string Merchant::sell_problem(const std::string& kind) const {
    const GameState* gs = state();
    const Sale* s = sale_of(kind);
    if (!present) return GONE;
    if (!gs || !s) return "Сава такое не берёт";
    if (gs->get_resource(kind) < s->amount) return eng::format("Нужно %d", s->amount);
    // The purse must cover the whole lot: with 2 coins left, ten wood for 3 are refused, not
    // bought at a lower price.
    if (purse_left() < s->coins) return PURSE_EMPTY;
    return "";
}

// Sells one lot on this peer without asking the host. The row looked up after the test cannot be
// null, since sell_problem() has already refused unknown kinds.
bool Merchant::sell(const std::string& kind) {
    GameState* gs = state();
    if (!gs || refused(sell_problem(kind))) return false;
    const Sale* s = sale_of(kind);
    gs->add_resource(kind, -s->amount);
    gs->add_resource("coins", s->coins);
    // Only what the trader pays out counts against his purse, so purchases do not fill it again.
    gs->trade_sold += s->coins;
    sound("coin", -2.0f, 0.05f);
    return true;
}

// ---- swaps ----

std::array<int, 2> Merchant::swaps_of(int64_t world_seed, int64_t v) {
    // The seed is made of the world and the visit alone, so the same pair gives the same two swaps
    // each time and the choice need not be stored.
    eng::Rng rng(static_cast<uint64_t>(world_seed + v * 3301 + 11));
    std::vector<int> left = {0, 1, 2, 3, 4, 5};
    std::array<int, 2> out{};
    for (int& pick : out) {
        const auto at = static_cast<size_t>(rng.randi_range(0, static_cast<int64_t>(left.size()) - 1));
        pick = left[at];
        // Taking the drawn number out of the list keeps the two swaps different. If both draws
        // give place 2, the first picks 2, the list becomes 0, 1, 3, 4, 5, and the second picks 3.
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return out;
}

std::array<int, 2> Merchant::swaps_now() const { return swaps_of(_world_seed(), visit); }

const Merchant::Swap* Merchant::swap_of(const std::string& id) {
    for (const Swap& s : SWAPS)
        if (id == s.id) return &s;
    return nullptr;
}

int Merchant::swap_left(const std::string& sw) const {
    const GameState* gs = state();
    // A swap not yet made has no entry and counts as used 0 times.
    const int used = gs ? static_cast<int>(gs->trade_swaps.get(sw, 0).as_int()) : 0;
    return std::max(SWAP_MAX - used, 0);
}

std::string Merchant::swap_problem(const std::string& sw) const {
    const GameState* gs = state();
    if (!present) return GONE;
    const Swap* s = swap_of(sw);
    const std::array<int, 2> now = swaps_now();
    // Only this visit's two swaps are offered.
    if (!gs || !s || (&SWAPS[static_cast<size_t>(now[0])] != s && &SWAPS[static_cast<size_t>(now[1])] != s))
        return "Сава так не меняет";
    if (swap_left(sw) <= 0) return SWAPS_DONE;
    if (!gs->can_afford(s->gives)) return "Не хватает";
    return "";
}

// Once swap_problem() has passed, the row exists and the goods are there, so the steps below need
// no tests of their own.
bool Merchant::swap(const std::string& sw) {
    GameState* gs = state();
    if (!gs || refused(swap_problem(sw))) return false;
    const Swap* s = swap_of(sw);
    gs->spend(s->gives);
    for (const auto& [k, n] : s->gets) gs->add_resource(k, n);
    // SWAP_MAX minus what is left is the number already used, so this stores that number plus one.
    gs->trade_swaps.set(sw, SWAP_MAX - swap_left(sw) + 1);
    sound("pickup", -2.0f, 0.05f);
    return true;
}

// ---- the order ----

eng::Dictionary Merchant::make_order(int64_t v) {
    const Net* net = Net::get();
    const int peer = net && net->active ? net->my_id : 0;
    // The peer's number is part of the seed, so players in one world can get different orders for
    // the same visit; outside a net game it is 0.
    eng::Rng rng(static_cast<uint64_t>(_world_seed() + v * 911 + peer * 31 + 5));
    const int n = static_cast<int>(v);
    // The amounts grow with the visit, and one of the three goods is dropped. For visit 3 they are
    // 20 wood, 11 stone and 13 sand, of which two remain, and the reward is 26 + 6 = 32. The clamp
    // lifts visit 1 from 28 to 30 and holds the reward at 50 from visit 12 on.
    std::vector<std::pair<const char*, int>> all = {{"wood", 14 + 2 * n}, {"stone", 8 + n}, {"sand", 10 + n}};
    all.erase(all.begin() + rng.randi_range(0, 2));
    Cost need;
    for (const auto& [k, amount] : all) need.set(k, amount);
    return eng::Dictionary{
        {"need", need.to_variant()}, {"reward", std::clamp(26 + 2 * n, 30, 50)}, {"visit", n}, {"done", false}};
}

void Merchant::_make_order() {
    GameState* gs = state();
    if (!gs) return;
    const eng::Dictionary& o = gs->trade_order;
    // An undelivered order outlives its own visit by EVERY and is then replaced; a delivered or
    // empty one is replaced at once.
    const bool keep = !o.empty() && !o.get("done", false).as_bool() && o.get("visit", 0).as_int() + EVERY >= visit;
    if (!keep) gs->trade_order = make_order(visit);
}

bool Merchant::order_active() const {
    const GameState* gs = state();
    return gs && !gs->trade_order.empty() && !gs->trade_order.get("done", false).as_bool();
}

std::string Merchant::order_problem() const {
    const GameState* gs = state();
    if (!present) return GONE;
    if (!order_active()) return "Заказ сдан — новый в следующий приезд";
    if (!gs->can_afford(order_need(gs->trade_order))) return ORDER_SHORT;
    return "";
}

bool Merchant::deliver_order() {
    GameState* gs = state();
    if (!gs || refused(order_problem())) return false;
    // The reward was fixed when the order was made, so a later visit does not change it.
    const int reward = static_cast<int>(gs->trade_order.get("reward", 0).as_int());
    gs->spend(order_need(gs->trade_order));
    gs->add_resource("coins", reward);
    // The order stays in place, marked done, which makes order_active() false and stops a second
    // delivery.
    gs->trade_order.set("done", true);
    sound("award", -2.0f);
    gs->banner.emit("Заказ Савы выполнен", eng::format("+%d монет", reward), Color(1.0f, 0.85f, 0.4f));
    return true;
}

// ---- the rumour ----

std::string Merchant::rumor_text() const {
    const GameState* gs = state();
    // Without a game state the text is made for day 1.
    const int64_t d = gs ? gs->day : 1;
    std::vector<std::string> lines;
    if (KingCrabNights::is_boss_night(d)) {
        lines.push_back("«Этой ночью из моря выйдет Краб-Король. Спереди его панцирь не пробить — бей сбоку.»");
    } else if (GreatMoleNights::is_boss_night(d)) {
        lines.push_back("«Этой ночью придёт Великий Кротокраб. Вырой ямы вокруг костра — в них он и завязнет.»");
    } else {
        // The quotation opened here is closed only after the loop below has added the creatures
        // whose count is above zero.
        std::string s =
            eng::format("«Этой ночью жди крабов — %d, теней — %d", EnemySpawner::crab_count(d), EnemySpawner::shadow_count(d));
        const std::pair<int, const char*> more[] = {{EnemySpawner::golem_count(d), "големов"},
                                                    {EnemySpawner::mole_count(d), "кротокрабов"},
                                                    {EnemySpawner::firefly_count(d), "светлячков"},
                                                    {EnemySpawner::bomber_count(d), "взрывных крабов"}};
        for (const auto& [n, what] : more)
            if (n > 0) s += eng::format(", %s — %d", what, n);
        lines.push_back(s + ".»");
    }
    // The next two nights get a line only if a boss comes. If both calendars name the same night,
    // the Crab King is the one told.
    for (int k = 1; k <= 2; ++k) {
        const char* when = k == 1 ? "Следующей ночью" : "Через две ночи";
        if (KingCrabNights::is_boss_night(d + k))
            lines.push_back(eng::format("«%s из моря полезет Краб-Король.»", when));
        else if (GreatMoleNights::is_boss_night(d + k))
            lines.push_back(eng::format("«%s проснётся Великий Кротокраб.»", when));
    }
    // The rise is multiplied by 100 and rounded to whole centimetres: 0.126 is told as 13.
    lines.push_back(eng::format("«Вода за эту ночь поднимется сантиметров на %d.»",
                                static_cast<int>(std::lround(Flood::rise_of(d) * 100.0))));
    if (gs && !ship_done(*gs) && !gs->shipyard_node())
        lines.push_back("«Без корабля с острова не уйти. Ставь верфь на ровном месте, повыше от воды.»");
    lines.push_back(eng::format("«Загляну снова на %d-й день.»", visit + EVERY));
    std::string out;
    for (const std::string& l : lines) out += (out.empty() ? "" : "\n") + l;
    return out;
}

// ---- nearness ----

bool Merchant::near_player() const {
    const eng::Node3D* p = run_player();
    if (!present || !p) return false;
    const MerchantBoat* b = boat.get();
    // The distance is measured from the boat where it floats now, but the height from the fixed
    // place, so the rocking of the boat does not move the limit of 3.
    const Vec3 at = b ? b->get_global_position() : pos;
    const Vec3 q = p->get_global_position();
    return eng::flat_distance(q, at) < NEAR && std::fabs(q.y - pos.y) < 3.0f;
}

// Nearness is not enough: a boat that is still sailing in or already leaving is not docked, and
// the trade screen stays shut.
bool Merchant::can_open() const {
    const GameState* gs = state();
    const MerchantBoat* b = boat.get();
    return near_player() && gs && !gs->game_over && !gs->is_paused() && !gs->building && !gs->dead && !_voyage_on() && b &&
           b->docked();
}

std::string Merchant::hud_hint() const {
    if (!can_open()) return "";
    return TouchMode::enabled ? "Нажми «Торговец» — лодка Савы" : "E — торговать с Савой";
}

TraderView Merchant::trader_view() const {
    TraderView v;
    v.present = present;
    const MerchantBoat* b = boat.get();
    v.target = b ? b->get_global_position() : pos;
    v.can_open = can_open();
    v.hud_hint = hud_hint();
    return v;
}

// ---- the heal key ----

std::string Merchant::use_heal() {
    GameState* gs = state();
    // An empty key stands for both no game state and nothing used, so past the test below the
    // state is known to exist.
    const std::string key = gs ? gs->use_heal() : "";
    if (key.empty()) {
        sound("error", -6.0f);
        return key;
    }
    sound("pickup", -1.0f, 0.05f);
    if (const eng::Node3D* p = gs->player_node()) {
        // Forward is the negative z axis. The text appears 1.2 ahead of the player and 1.6 up; the
        // fallback direction serves a vector too short to normalise.
        const Vec3 fwd = eng::safe_normalize(-p->get_global_basis().z(), Vec3(0.0f, 0.0f, -1.0f));
        for (const auto& item : GameState::HEAL_ITEMS)
            if (key == item.key)
                FloatText3D::spawn(p->get_global_position() + Vec3(0.0f, 1.6f, 0.0f) + fwd * 1.2f,
                                   eng::format("%s +%d ❤", item.name, static_cast<int>(item.heal)), Color(0.6f, 1.0f, 0.6f));
    }
    return key;
}

void Merchant::_unhandled_input(eng::InputEvent& e) {
    GameState* gs = state();
    if (!gs) return;
    if (e.is_action_pressed("bandage")) {
        // Returning before set_handled() leaves the press to others while the game is paused or
        // over.
        if (gs->is_paused() || gs->game_over) return;
        e.set_handled();
        use_heal();
        return;
    }
    if (!e.is_action_pressed("interact")) return;
    TradePanel* panel = TradePanel::inst.get();
    // An open screen closes on the press itself; a downed team-mate in reach is raised with it.
    if (!panel || panel->is_open() || ReplicationLink::interact_taken()) return;
    // The press is marked as handled only when the screen will really open, so away from the boat
    // the same key still reaches other users.
    if (!can_open()) return;
    e.set_handled();
    panel->open();
}

}  // namespace game
