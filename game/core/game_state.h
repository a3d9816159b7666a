#pragma once
// GameState: the run's shared state and rules (run, health, players, statistics, roles, hit stop)
// and its economy (resources, costs, tools, upgrades, heal items, coat, rug, whetstone).
#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/signal.h"
#include "engine/core/variant.h"
#include "engine/scene/node.h"
#include "engine/scene/node3d.h"
#include "game/core/cost.h"
#include "game/core/resource_kinds.h"
#include "game/core/roles.h"
#include "game/core/run_links.h"
#include "game/core/singleton.h"
#include "game/core/tool_tiers.h"

namespace eng {
class SceneTree;
}

namespace game {

class CampLink;
class DayClock;
class IslandLink;
class PlayerLink;
class ShipyardInfo;
class TraderInfo;
class VoyageInfo;

// A run object GameState links to: its node, held weakly, and the interface the rules ask of it;
// both are null once the node is freed.
template <class N, class I>
class NodeLink {
public:
    N* node() const { return _node.get(); }
    I* get() const { return _node.get() ? _link : nullptr; }
    void set(N* node, I* link) {
        _node.reset(node);
        _link = node ? link : nullptr;
    }
    void clear() { set(nullptr, nullptr); }
    bool operator==(const NodeLink& o) const { return node() == o.node(); }

private:
    eng::Handle<N> _node;
    I* _link = nullptr;
};

// A run's values. A new run starts from a value-initialised RunState, so a field added here is
// reset with the others.
struct RunState {
    enum Phase { DAY = 0, EVENING = 1, NIGHT = 2, DAWN = 3 };
    static constexpr double MAX_HP = 100.0;
    static constexpr double MAX_STAMINA = 100.0;

    int wood = 0, sand = 0, stone = 0, coins = 0, bigwood = 0, shells = 0, claws = 0, canvas = 0, ore = 0,
        resin = 0, peat = 0, silk = 0;
    bool queen_dead = false;
    int bandages = 0;
    int honey = 0, meat = 0, eggs = 0, berries = 0, hide = 0;
    bool bear_dead = false;
    bool coat = false;
    bool camp_rug = false;
    int whet_day = 0;
    int ship_powder = 0, ship_planks = 0;
    eng::Dictionary trade_order;
    int trade_sold = 0;
    eng::Dictionary trade_swaps;
    int axe_level = 0, shovel_level = 0, pick_level = 0;
    int tool = 0;
    int day = 1;
    int phase = DAY;
    double hp = MAX_HP;
    double armor_mult = 1.0;
    double dmg_mult = 1.0;
    int kills = 0;
    eng::Dictionary kills_by;
    int coins_earned = 0;
    int turrets_built = 0;
    int64_t run_start_ms = 0;
    bool game_over = false;
    double last_hurt = -100.0;
    int turret_level = 0;
    std::string turret_spec;
    bool building = false;
    std::string lose_reason;
    bool dead = false;
    bool menu_open = false;
    std::string role;
    std::vector<int> notes_read;
    int ship_stage = 0;
    eng::Dictionary ship_dep;
    bool ship_broken = false;
    bool won = false;
    int win_day = 0;
    bool endless = false;
    double stamina = MAX_STAMINA;
    double invuln_until = -100.0;
    std::map<std::string, double> stats;
    bool revive_in_place = false;
    // Shaped by a development start flag: its results are not the player's to keep as records.
    bool dev_start = false;

    bool operator==(const RunState&) const = default;

private:
    friend class GameState;
    // The run's shipyard once built; a new run forgets it with the rest.
    NodeLink<eng::Node3D, ShipyardInfo> _shipyard;
};

class GameState : public eng::Node, public RunState, public Singleton<GameState> {
public:
    GameState();
    ~GameState() override;

    // ---- constants ----
    static constexpr const char* PHASE_NAMES[4] = {"День", "Вечер", "Ночь", "Рассвет"};
    static const ResourceKind* resource(const std::string& key);  // null for a word that is none
    // Pickup yield factors by role: role -> (resource kind, factor).
    static const std::vector<std::pair<std::string, std::vector<std::pair<std::string, double>>>> ROLE_YIELD;

    static const Cost TORCH_COST, TORCH_COST_PEAT, CAMP_MOVE_COST, SHIPYARD_COST, REPAIR_COST;
    static constexpr double REPAIR_AMOUNT = 0.4;
    static const std::array<Cost, 2> CAMP_WALL_COST;
    static const std::array<Cost, 3> TURRET_LEVEL_COST;
    static const std::array<Cost, 4> UPGRADE_COST;
    static constexpr int RESIN_SAND = 4;
    static constexpr int MAX_TORCHES = 16;
    static constexpr int MAX_TURRETS = 10;
    static constexpr int TURRET_TIERS = 3;
    // The most of one resource a player holds, also the most a request or refund may carry: counters
    // stop there instead of overflowing.
    static constexpr int MAX_RESOURCE = 100000;
    static constexpr double MP_COST_STEP = 0.6;
    struct HealItem {
        const char* key;
        double heal;
        const char* name;
    };
    static const std::array<HealItem, 5> HEAL_ITEMS;  // in scan order
    static constexpr double BANDAGE_HEAL = 50.0;
    static constexpr double WHET_MULT = 1.25;
    static constexpr double COAT_NIGHT = 0.75;
    static constexpr double COAT_HIGH = 0.6;

    // ---- signals ----
    eng::Signal<std::string, int> resources_changed;  // kind, amount
    eng::Signal<int> tool_changed;
    eng::Signal<std::string> upgraded;  // "axe", "shovel", "pick", "coat", "rug", "turret", "walls"
    eng::Signal<double> hurt;           // amount after all factors
    eng::Signal<> died;
    eng::Signal<int> phase_changed;
    eng::Signal<std::string, std::string, eng::Color> banner;
    eng::Signal<double, double> camp_hp_changed;
    eng::Signal<bool> building_changed;
    eng::Signal<> player_down;
    eng::Signal<> player_revived;
    eng::Signal<> game_won;

    // ---- links set by the game scene (they outlive a reset) ----
    // The local player's body, and the player as the rules reach it; both null once it is freed.
    eng::Node3D* player_node() const { return _player.node(); }
    PlayerLink* player_link() const { return _player.get(); }
    template <class T>  // the local player: a body that answers PlayerLink
    void set_player(T* p) {
        _player.set(p, p);
    }
    // A body without the player's answers (a test's or a benchmark's stand-in) passes a null link.
    void set_player(eng::Node3D* body, PlayerLink* link) { _player.set(body, link); }
    void clear_player() { _player.clear(); }
    // The run's day clock; null without one or once it is freed.
    DayClock* day_clock() const { return _cycle.get(); }
    template <class T>  // a node that answers DayClock
    void set_cycle(T* c) {
        _cycle.set(c, c);
    }
    void clear_cycle() { _cycle.clear(); }
    // The run's island as the rules ask it; null without one or once it is freed.
    IslandLink* island_link() const { return _island.get(); }
    template <class T>  // the world's island: a node that answers IslandLink
    void set_island(T* is) {
        _island.set(is, is);
    }
    void clear_island() { _island.clear(); }
    eng::Handle<eng::Node3D> world;
    // The run's camp: its node, and the camp as the rules ask it; both null once it is freed.
    eng::Node3D* camp_node() const { return _camp.node(); }
    CampLink* camp_link() const { return _camp.get(); }
    template <class T>  // a node that answers CampLink
    void set_camp(T* c) {
        _camp.set(c, c);
    }
    // A stand-in without the camp's answers passes a null link.
    void set_camp(eng::Node3D* node, CampLink* link) { _camp.set(node, link); }
    void clear_camp() { _camp.clear(); }
    // The run's voyage, once there is one, as the overlay and the rules read it; null once freed.
    VoyageInfo* voyage_info() const { return _voyage.get(); }
    template <class T>  // a node that answers VoyageInfo
    void set_voyage(T* v) {
        _voyage.set(v, v);
    }
    void clear_voyage() { _voyage.clear(); }
    // The trader's logic as the overlay reads it; null without one or once it is freed.
    TraderInfo* trader_info() const { return _merchant.get(); }
    template <class T>  // a node that answers TraderInfo
    void set_merchant(T* m) {
        _merchant.set(m, m);
    }
    void clear_merchant() { _merchant.clear(); }
    // The run's shipyard: its node, and the yard as the overlay and the rules read it; both null once
    // it is freed. It belongs to the run: reset() forgets it.
    eng::Node3D* shipyard_node() const { return _shipyard.node(); }
    ShipyardInfo* shipyard_info() const { return _shipyard.get(); }
    template <class T>  // a node that answers ShipyardInfo
    void set_shipyard(T* y) {
        _shipyard.set(y, y);
    }
    // A stand-in without the yard's answers passes a null link.
    void set_shipyard(eng::Node3D* node, ShipyardInfo* info) { _shipyard.set(node, info); }
    void clear_shipyard() { _shipyard.clear(); }
    // Lays the camp's rug once per run; the camp gains its hit points.
    void lay_rug(int by);

    // ---- time and phase ----
    static double now();
    bool is_dark() const { return phase == EVENING || phase == NIGHT; }

    // ---- run lifecycle ----
    // A fresh run's values; the links to the scene stay.
    void reset();
    const RunState& run() const { return *this; }
    void lose(const std::string& reason);
    void win();
    void continue_endless();

    // ---- health ----
    void damage_player(double amount, const eng::Vec3& from, bool push = true);
    void damage_node(eng::Node* n, double amount, const eng::Vec3& from);
    void heal(double amount);
    void revive(double amount = MAX_HP, bool in_place = false);

    // ---- players ----
    std::vector<eng::Node*> players() const;
    bool is_player_alive(eng::Node* n) const;
    std::vector<eng::Node*> alive_players() const;
    // The player standing nearest `at` on the ground plane (every player has a place), or null.
    eng::Node3D* nearest_player(const eng::Vec3& at, bool alive_only = true) const;
    bool any_player_near(const eng::Vec3& at, double r) const;

    // ---- menus, aiming, hit stop ----
    void set_menu_paused(bool show);
    bool is_paused() const;
    bool aim_ok() const;
    void hit_stop(double duration);
    void _process(double delta) override;

    // ---- statistics ----
    void stat_add(const std::string& key, double v = 1.0);
    double stat(const std::string& key) const;
    void register_kill(const std::string& enemy_name);
    eng::Dictionary run_stats() const;
    eng::Dictionary my_summary() const;

    // ---- roles ----
    std::string role_name(const std::string& r) const;

    // ---- resources ----
    // `earned` false for amounts given back (refunds, returned gifts): they never count as coins earned.
    void add_resource(const std::string& kind, int amount, bool earned = true);
    int get_resource(const std::string& kind) const;
    bool can_afford(const Cost& cost) const;
    bool spend(const Cost& cost);
    void refund(const Cost& cost);  // gives every amount back, not earned
    int count_of(const std::string& group) const;
    std::string cost_text(const Cost& cost) const;
    static std::string display_name(const std::string& kind);  // the key itself when unknown
    int gain(const std::string& kind);

    // ---- prices ----
    static double mp_cost_mult();
    Cost discounted(const Cost& cost) const;
    Cost torch_cost() const;
    Cost camp_move_cost() const { return discounted(CAMP_MOVE_COST); }
    Cost shipyard_cost() const { return discounted(SHIPYARD_COST); }
    Cost camp_repair_cost() const { return discounted(REPAIR_COST); }
    Cost turret_cost() const;
    Cost camp_wall_cost() const;
    Cost turret_upgrade_cost() const { return turret_upgrade_cost(turret_level); }
    // The next upgrade reaches the last tier ("Арбалет III"), where the turrets take a speciality.
    bool turret_upgrade_takes_spec() const { return turret_level + 2 >= TURRET_TIERS; }
    Cost turret_upgrade_cost(int from_level) const;  // the next level's price from that level

    // ---- tools ----
    const ToolTier& axe() const;
    const ToolTier& shovel() const;
    const ToolTier& pick() const;
    const ToolTier& digger() const { return tool == 2 ? pick() : shovel(); }
    std::string tool_name(int i) const;
    void set_tool(int i);
    int level_of(const std::string& which) const;
    const ToolTable& tiers_of(const std::string& which) const;
    Cost next_cost(const std::string& which) const;
    bool upgrade(const std::string& which);

    // ---- turrets ----
    bool upgrade_turrets(const std::string& spec = "");
    void apply_turret_upgrade(const std::string& spec);
    static bool is_turret_spec(const std::string& spec) { return spec == "sniper" || spec == "shotgun"; }

    // ---- heal items ----
    std::string pick_heal_item() const;
    int heal_items_count() const;
    std::string heal_items_text(const std::string& sep = " · ") const;
    std::string use_heal();
    bool use_bandage();

    // ---- hide, rug, whetstone ----
    bool make_coat();
    bool make_rug();
    // A client asked the host for the rug and awaits "rugx" or a refund of the hide.
    bool rug_pending() const { return _scratch.rug_pending; }
    void clear_rug_pending() { _scratch.rug_pending = false; }
    double whet_mult() const;

private:
    int* _counter(const std::string& kind);
    const int* _counter(const std::string& kind) const;
    eng::SceneTree* _tree() const;
    double _coat_factor() const;
    bool _networked() const;
    NodeLink<eng::Node3D, IslandLink> _island;
    NodeLink<eng::Node3D, PlayerLink> _player;
    NodeLink<eng::Node, DayClock> _cycle;
    NodeLink<eng::Node3D, CampLink> _camp;
    NodeLink<eng::Node, VoyageInfo> _voyage;
    NodeLink<eng::Node, TraderInfo> _merchant;

    // Per-run bookkeeping of the rules themselves; reset with the run.
    struct Scratch {
        std::map<std::string, double> yield_acc;
        double hit_stop_left = 0.0;
        bool hit_stop_active = false;
        bool rug_pending = false;
    } _scratch;
};

}  // namespace game
