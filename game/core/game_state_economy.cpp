// GameState: resources, prices, tools, turret upgrades, heal items, coat, rug and whetstone.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "engine/scene/scene_tree.h"
#include "game/core/capabilities.h"
#include "game/core/game_state.h"
#include "game/core/net_link.h"
#include "game/core/services.h"

namespace game {

using eng::Color;

// Holds the tables of resources, costs, tool tiers and heal items, and the GameState rules that
// read them. Rules name a resource by its key; the key finds a row here, and the row's member
// pointer reaches the counter in RunState. Spending, refunds and item use all go through
// add_resource, which clamps the counter and signals listeners. An empty Cost means an upgrade
// cannot be had, and because can_afford accepts an empty Cost, it has to be tested before spend.
// On a client, turret upgrades and the rug are paid for here first and then requested from the
// host.
const std::array<ResourceKind, 18> RESOURCES = {{
    {"wood", "дерево", &RunState::wood, ResourceKind::ALWAYS, 1, {1.0f, 0.86f, 0.6f}},
    {"sand", "песок", &RunState::sand, ResourceKind::ALWAYS, 3, {1.0f, 0.93f, 0.7f}},
    {"stone", "камень", &RunState::stone, ResourceKind::ALWAYS, 1, {0.85f, 0.9f, 0.95f}},
    {"coins", "монеты", &RunState::coins, ResourceKind::ALWAYS, 1, {1.0f, 0.85f, 0.35f}},
    {"bigwood", "вековое бревно", &RunState::bigwood, ResourceKind::NO_CHIP, 1, {1.0f, 0.75f, 0.35f}},
    {"shell", "Панцирь Короля", &RunState::shells, ResourceKind::NO_CHIP, 1, {1.0f, 1.0f, 1.0f}},
    {"claw", "Коготь Крота", &RunState::claws, ResourceKind::NO_CHIP, 1, {1.0f, 1.0f, 1.0f}},
    {"canvas", "парусина", &RunState::canvas, ResourceKind::NO_CHIP, 1, {1.0f, 1.0f, 1.0f}},
    {"bandage", "бинты", &RunState::bandages, ResourceKind::NO_CHIP, 1, {1.0f, 1.0f, 1.0f}},
    {"ore", "железная руда", &RunState::ore, ResourceKind::WHEN_HELD, 1, {0.95f, 0.6f, 0.45f}},
    {"resin", "смола", &RunState::resin, ResourceKind::WHEN_HELD, 1, {1.0f, 0.7f, 0.25f}},
    {"peat", "торф", &RunState::peat, ResourceKind::WHEN_HELD, 2, {0.8f, 0.65f, 0.5f}},
    {"silk", "паучий шёлк", &RunState::silk, ResourceKind::WHEN_HELD, 2, {0.92f, 0.92f, 1.0f}},
    {"honey", "мёд", &RunState::honey, ResourceKind::NO_CHIP, 1, {1.0f, 0.8f, 0.3f}},
    {"meat", "мясо", &RunState::meat, ResourceKind::NO_CHIP, 1, {1.0f, 0.6f, 0.55f}},
    {"eggs", "яйца чаек", &RunState::eggs, ResourceKind::NO_CHIP, 2, {0.95f, 0.95f, 0.85f}},
    {"berries", "малина", &RunState::berries, ResourceKind::NO_CHIP, 3, {1.0f, 0.45f, 0.55f}},
    {"hide", "медвежья шкура", &RunState::hide, ResourceKind::NO_CHIP, 1, {0.9f, 0.7f, 0.5f}},
}};

const Cost GameState::TORCH_COST{{"wood", 3}};
const Cost GameState::TORCH_COST_PEAT{{"peat", 1}, {"wood", 1}};
const Cost GameState::CAMP_MOVE_COST{{"coins", 15}, {"wood", 20}, {"stone", 12}};
const Cost GameState::SHIPYARD_COST{{"wood", 12}, {"stone", 6}};
const Cost GameState::REPAIR_COST{{"coins", 6}};
// Indexed by the wall's present level, unlike the two tables below: a camp at level 0 pays entry
// 0.
const std::array<Cost, 2> GameState::CAMP_WALL_COST = {
    Cost{{"coins", 15}, {"wood", 12}, {"stone", 12}},
    Cost{{"coins", 35}, {"wood", 20}, {"stone", 30}},
};
// Indexed by the level being reached, so entry 0 is an empty filler: going from level 0 to 1 pays
// entry 1, 25 coins and 10 stone.
const std::array<Cost, 3> GameState::TURRET_LEVEL_COST = {
    Cost{},
    Cost{{"coins", 25}, {"stone", 10}},
    Cost{{"coins", 55}, {"stone", 25}, {"sand", 15}},
};
// Also indexed by the level being reached; next_cost reads entry lv + 1, so the empty entry 0 is
// not charged.
const std::array<Cost, 4> GameState::UPGRADE_COST = {
    Cost{},
    Cost{{"wood", 10}, {"stone", 6}},
    Cost{{"wood", 25}, {"stone", 20}, {"sand", 15}, {"ore", 4}},
    Cost{{"wood", 45}, {"stone", 45}, {"sand", 30}, {"ore", 8}},
};
// heal_items_text shows items in this order, while pick_heal_item compares values and does not
// depend on it. The bandage's value here only guides that choice, since use_bandage heals by
// BANDAGE_HEAL.
const std::array<GameState::HealItem, 5> GameState::HEAL_ITEMS = {{
    {"bandage", 50.0, "Бинты"},
    {"honey", 35.0, "Мёд"},
    {"meat", 20.0, "Мясо"},
    {"eggs", 15.0, "Яйца"},
    {"berries", 10.0, "Малина"},
}};

namespace {
// Indexed by tool tier. The tool tables read both arrays during initialisation, which runs in
// order of definition within a file, so the arrays must stay above them.
const Color HEAD[4] = {{0.66f, 0.48f, 0.3f}, {0.55f, 0.56f, 0.58f}, {0.62f, 0.66f, 0.72f}, {0.35f, 0.75f, 0.95f}};
const Color EDGE[4] = {{0.8f, 0.62f, 0.4f}, {0.75f, 0.76f, 0.78f}, {0.92f, 0.95f, 1.0f}, {0.75f, 0.95f, 1.0f}};

std::string fmt_name_amount(const std::string& name, int amount) {
    // Only the number goes through the buffer, and a space, a sign and ten digits fit easily; the
    // name is joined as a string, so its length does not matter.
    char buf[32];
    std::snprintf(buf, sizeof(buf), " %d", amount);
    return name + buf;
}
}  // namespace

// Average yield per gain() call for a role; a role or resource not listed yields exactly 1.
const std::vector<std::pair<std::string, std::vector<std::pair<std::string, double>>>> GameState::ROLE_YIELD = {
    {"lumber", {{"wood", 1.3}}}, {"miner", {{"stone", 1.3}}}, {"hunter", {{"coins", 1.25}}}};

//                               name                  damage sand  stone rock combat speed
const ToolTable AXES = {{
    {"Деревянный топор", 1.0, 0, 0, 0, 0, 1.0, HEAD[0], EDGE[0]},
    {"Каменный топор", 2.0, 0, 0, 0, 0, 1.15, HEAD[1], EDGE[1]},
    {"Железный топор", 4.0, 0, 0, 0, 0, 1.3, HEAD[2], EDGE[2]},
    {"Кристальный топор", 7.0, 0, 0, 0, 0, 1.5, HEAD[3], EDGE[3]},
}};
const ToolTable SHOVELS = {{
    {"Деревянная лопата", 0, 1.0, 0.34, 0, 0, 1.0, HEAD[0], EDGE[0]},
    {"Каменная лопата", 0, 1.0, 0.5, 0, 0, 1.2, HEAD[1], EDGE[1]},
    {"Железная лопата", 0, 2.0, 1.0, 0, 0, 1.35, HEAD[2], EDGE[2]},
    {"Кристальная лопата", 0, 3.0, 2.0, 0, 0, 1.55, HEAD[3], EDGE[3]},
}};
const ToolTable PICKS = {{
    {"Деревянная кирка", 0, 0.34, 0.5, 1.0, 0.8, 1.0, HEAD[0], EDGE[0]},
    {"Каменная кирка", 0, 0.5, 1.0, 2.0, 1.4, 1.15, HEAD[1], EDGE[1]},
    {"Железная кирка", 0, 0.5, 2.0, 3.5, 2.5, 1.3, HEAD[2], EDGE[2]},
    {"Кристальная кирка", 0, 1.0, 3.0, 6.0, 4.0, 1.5, HEAD[3], EDGE[3]},
}};

// ---- resources ----

int* GameState::_counter(const std::string& k) {
    // Reuses the const lookup. Casting const away is allowed because this overload only runs on a
    // non-const GameState.
    return const_cast<int*>(static_cast<const GameState*>(this)->_counter(k));
}

const ResourceKind* GameState::resource(const std::string& key) {
    for (const ResourceKind& r : RESOURCES)
        if (key == r.key) return &r;
    return nullptr;
}

const int* GameState::_counter(const std::string& k) const {
    const ResourceKind* r = resource(k);
    return r ? &(this->*(r->count)) : nullptr;
}

void GameState::add_resource(const std::string& kind, int amount, bool earned) {
    if (int* c = _counter(kind)) {
        // The sum is made in 64 bits because adding two ints near their limits could overflow
        // before the clamp is applied.
        const int64_t want = static_cast<int64_t>(*c) + amount;
        const int now = static_cast<int>(std::clamp<int64_t>(want, -MAX_RESOURCE, MAX_RESOURCE));
        // From here on amount is the change that really happened: at 5 below MAX_RESOURCE, adding
        // 20 counts and reports 5.
        amount = now - *c;
        *c = now;
    }
    if (kind == "coins" && amount > 0 && earned) coins_earned += amount;
    // Emitted even when the key has no counter; the amount is then passed on as it was given.
    resources_changed.emit(kind, amount);
}

int GameState::get_resource(const std::string& kind) const {
    const int* c = _counter(kind);
    return c ? *c : 0;
}

bool GameState::can_afford(const Cost& cost) const {
    for (const auto& [k, n] : cost)
        if (get_resource(k) < n) return false;
    return true;
}

bool GameState::spend(const Cost& cost) {
    // The whole cost is checked before anything is taken, so a failed purchase leaves every
    // counter as it was.
    if (!can_afford(cost)) return false;
    for (const auto& [k, n] : cost) add_resource(k, -n);
    return true;
}

void GameState::refund(const Cost& cost) {
    // Returned coins are marked as not earned, otherwise buying and refunding would raise
    // coins_earned.
    for (const auto& [k, n] : cost) add_resource(k, n, false);
}

int GameState::count_of(const std::string& group) const {
    eng::SceneTree* t = _tree();
    if (!t) return 0;
    int n = 0;
    // Nodes in the group that are not Living, or no longer alive, are left out, so a destroyed
    // turret stops raising turret_cost.
    for (eng::Node* m : t->get_nodes_in_group(group))
        if (auto* l = dynamic_cast<Living*>(m); l && l->is_alive()) ++n;
    return n;
}

std::string GameState::display_name(const std::string& kind) {
    const ResourceKind* r = resource(kind);
    return r ? r->name : kind;
}

std::string GameState::cost_text(const Cost& cost) const {
    std::string out;
    for (const auto& [k, n] : cost) {
        if (!out.empty()) out += ", ";
        out += fmt_name_amount(display_name(k), n);
    }
    return out;
}

// Turns a fractional yield into whole pieces by carrying the remainder per resource. A lumber's
// 1.3 wood gives 1, 1, 1, then 2, as the sum runs 1.3, 1.6, 1.9, 2.2; ten calls give 13.
int GameState::gain(const std::string& kind) {
    double m = 1.0;
    for (const auto& [r, factors] : ROLE_YIELD)
        if (r == role)
            for (const auto& [k, f] : factors)
                if (k == kind) m = f;
    if (m == 1.0) return 1;
    double acc = _scratch.yield_acc[kind] + m;
    // The small addition keeps a sum that rounding left just under a whole number, such as
    // 1.9999999, from losing a piece. The remainder stored next may then be slightly below zero,
    // which evens out on the next call.
    int n = static_cast<int>(std::floor(acc + 0.0001));
    _scratch.yield_acc[kind] = acc - n;
    return n;
}

// ---- prices ----

double GameState::mp_cost_mult() {
    NetLink* net = NetLink::get();
    if (!net || !net->active) return 1.0;
    // Each player beyond the first adds one MP_COST_STEP; the max keeps a count of 0 from lowering
    // prices.
    return 1.0 + MP_COST_STEP * std::max(net->player_count() - 1, 0);
}

Cost GameState::discounted(const Cost& cost) const {
    double k = mp_cost_mult();
    if (role == "builder") k *= 0.8;
    // A multiplier of 1 within rounding error returns the cost untouched.
    if (std::fabs(k - 1.0) < 1e-9) return cost;
    Cost out;
    // Amounts round to nearest and do not fall below 1: for a builder playing alone, 12 coins
    // become 9.6 and so 10, while 3 wood become 2.4 and so 2.
    for (const auto& [key, n] : cost) out.set(key, std::max(1, static_cast<int>(std::lround(n * k))));
    return out;
}

Cost GameState::torch_cost() const {
    Cost peat_form = discounted(TORCH_COST_PEAT);
    // Only peat decides the form. With enough peat but no wood the peat price is still returned,
    // and spend then refuses it.
    if (peat >= peat_form.get("peat")) return peat_form;
    return discounted(TORCH_COST);
}

Cost GameState::turret_cost() const {
    // Each living turret makes the next dearer: with two standing, the base price is 12 + 16 = 28
    // coins.
    return discounted(Cost{{"coins", 12 + 8 * count_of("turrets")}, {"wood", 6}, {"stone", 4}});
}

Cost GameState::camp_wall_cost() const {
    CampLink* c = camp_link();
    // Without a camp the level becomes -1, which the next check turns into an empty cost, as it
    // does for a finished wall.
    int level = c ? c->wall_level() : -1;
    if (level >= 2 || level < 0) return {};
    return discounted(CAMP_WALL_COST[static_cast<size_t>(level)]);
}

Cost GameState::turret_upgrade_cost(int from_level) const {
    // Level 2 is the last, so asking from there gives an empty cost, which upgrade_turrets takes
    // as a refusal.
    if (from_level + 1 >= 3 || from_level < 0) return {};
    const Cost& base = TURRET_LEVEL_COST[static_cast<size_t>(from_level + 1)];
    // Scales with the number of players only; the builder's discount in discounted() does not
    // apply here.
    if (!_networked()) return base;
    double k = mp_cost_mult();
    Cost out;
    for (const auto& [key, n] : base) out.set(key, static_cast<int>(std::lround(n * k)));
    return out;
}

// ---- tools ----

namespace {
// Keeps a level outside 0 to 3 from indexing past a four-row tool table; it shows the nearest tier
// instead.
int tier(int level) { return std::clamp(level, 0, 3); }
}  // namespace

const ToolTier& GameState::axe() const { return AXES[static_cast<size_t>(tier(axe_level))]; }
const ToolTier& GameState::shovel() const { return SHOVELS[static_cast<size_t>(tier(shovel_level))]; }
const ToolTier& GameState::pick() const { return PICKS[static_cast<size_t>(tier(pick_level))]; }

std::string GameState::tool_name(int i) const {
    if (i == 0) return axe().name;
    if (i == 1) return shovel().name;
    return pick().name;
}

void GameState::set_tool(int i) {
    // Choosing the tool already in hand sends no signal.
    if (i == tool) return;
    tool = i;
    tool_changed.emit(i);
}

int GameState::level_of(const std::string& which) const {
    if (which == "axe") return axe_level;
    if (which == "pick") return pick_level;
    return shovel_level;
}

const ToolTable& GameState::tiers_of(const std::string& which) const {
    if (which == "axe") return AXES;
    if (which == "pick") return PICKS;
    return SHOVELS;
}

Cost GameState::next_cost(const std::string& which) const {
    int lv = level_of(which);
    // Guards the table index: level 3 would read entry 4, one past the end.
    if (lv >= 3 || lv < 0) return {};
    return UPGRADE_COST[static_cast<size_t>(lv + 1)];
}

bool GameState::upgrade(const std::string& which) {
    Cost cost = next_cost(which);
    // The empty test comes first because spend would succeed on an empty cost and raise the level
    // past its limit.
    if (cost.empty() || !spend(cost)) return false;
    // Every word but "axe" and "pick" means the shovel, and listeners hear the tool's own word.
    std::string tool_word = which == "axe" || which == "pick" ? which : "shovel";
    if (tool_word == "axe")
        ++axe_level;
    else if (tool_word == "pick")
        ++pick_level;
    else
        ++shovel_level;
    upgraded.emit(tool_word);
    return true;
}

// ---- turrets ----

bool GameState::upgrade_turrets(const std::string& spec) {
    Cost cost = turret_upgrade_cost();
    if (cost.empty()) return false;
    // Checked before spend, so an unknown specialisation costs nothing.
    if (turret_upgrade_takes_spec() && !is_turret_spec(spec)) return false;
    if (!spend(cost)) return false;
    NetLink* net = NetLink::get();
    if (net && net->is_client()) {
        // The client has paid but leaves its own turret_level alone. It sends the level it saw and
        // the cost it paid along with the request.
        net->request_turret_upgrade(turret_level, spec, cost);
        return true;
    }
    apply_turret_upgrade(spec);
    return true;
}

void GameState::apply_turret_upgrade(const std::string& spec) {
    // Asked before the level goes up, so the answer concerns the same level that upgrade_turrets
    // checked the spec against.
    bool last = turret_upgrade_takes_spec();
    ++turret_level;
    if (last) turret_spec = spec;
    upgraded.emit("turret");
    NetLink* net = NetLink::get();
    if (net && net->net_host()) net->announce_turret_level();
}

// ---- heal items ----

std::string GameState::pick_heal_item() const {
    // Picks the smallest held item that covers the missing health, or the largest held if none
    // does. Missing 30 with bandage and honey held, it takes honey (35); with only eggs and
    // berries, eggs (15). Holding nothing gives an empty key.
    double need = MAX_HP - hp;
    std::string best_cover, largest;
    double cover_v = 0.0, largest_v = 0.0;
    for (const auto& [k, v, name] : HEAL_ITEMS) {
        if (get_resource(k) <= 0) continue;
        // Half a point of slack lets meat (20) cover a need of 20.4 instead of using up honey.
        if (v >= need - 0.5 && (best_cover.empty() || v < cover_v)) {
            best_cover = k;
            cover_v = v;
        }
        if (largest.empty() || v > largest_v) {
            largest = k;
            largest_v = v;
        }
    }
    return best_cover.empty() ? largest : best_cover;
}

int GameState::heal_items_count() const {
    int n = 0;
    for (const auto& item : HEAL_ITEMS) n += get_resource(item.key);
    return n;
}

std::string GameState::heal_items_text(const std::string& sep) const {
    std::string out;
    for (const auto& item : HEAL_ITEMS) {
        int n = get_resource(item.key);
        if (n <= 0) continue;
        if (!out.empty()) out += sep;
        out += fmt_name_amount(item.name, n);
    }
    return out;
}

std::string GameState::use_heal() {
    // Refuses at half a point from full health, so an item is not spent on almost nothing.
    if (game_over || dead || hp >= MAX_HP - 0.5) return "";
    std::string key = pick_heal_item();
    if (key.empty()) return "";
    // use_bandage takes the item and heals by itself, so the loop below must not run for it as
    // well.
    if (key == "bandage") return use_bandage() ? key : "";
    for (const auto& [k, v, name] : HEAL_ITEMS)
        if (k == key) {
            add_resource(key, -1);
            heal(v);
        }
    return key;
}

bool GameState::use_bandage() {
    if (bandages <= 0 || game_over || dead || hp >= MAX_HP - 0.5) return false;
    add_resource("bandage", -1);
    heal(BANDAGE_HEAL);
    return true;
}

// ---- hide, rug, whetstone ----

bool GameState::make_coat() {
    if (hide <= 0 || coat || game_over) return false;
    add_resource("hide", -1);
    coat = true;
    upgraded.emit("coat");
    return true;
}

bool GameState::make_rug() {
    // The hide is taken only after every refusal, including a request still waiting for the host's
    // answer.
    if (hide <= 0 || camp_rug || game_over || !camp_node() || _scratch.rug_pending) return false;
    add_resource("hide", -1);
    NetLink* net = NetLink::get();
    if (net && net->is_client()) {
        // Paid once: no second request until the host lays the rug or returns the hide.
        _scratch.rug_pending = true;
        net->request_rug();
    } else {
        bool networked = net && net->active;
        // Outside a networked run there is no member to name as the giver, so -1 is passed.
        lay_rug(networked ? net->my_id : -1);
        if (networked) net->announce_rug(net->my_id);
    }
    upgraded.emit("rug");
    return true;
}

// The bonus holds while the stored day is the current one, and is withheld during DAWN even then.
double GameState::whet_mult() const { return whet_day == day && phase != DAWN ? WHET_MULT : 1.0; }

}  // namespace game
