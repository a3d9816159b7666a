#pragma once
// Merchant: the boatman Сава, who calls on every second day from the third. The host (or the lone
// player) decides when he comes and goes, where he moors and what he stocks, and sends it as one
// state; every peer runs its own boat from that state. Buying changes the shared stock and the ship's
// hold, so the host decides every purchase; selling, swaps, the order and the rumour touch only the
// local player's own things. The same node answers the heal key for the whole run.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/variant.h"
#include "engine/scene/node.h"
#include "game/net/msg_trade.h"
#include "game/core/capabilities.h"
#include "game/core/cost.h"
#include "game/core/message_fields.h"

namespace eng {
class InputEvent;
}

namespace game {

class GameState;
class MerchantBoat;
class Message;
class Net;

class Merchant : public eng::Node, public TraderInfo {
public:
    static inline eng::Handle<Merchant> inst;

    static constexpr int FIRST_DAY = 3;
    static constexpr int EVERY = 2;
    static constexpr double ARRIVE_AT = 40.0;  // seconds into the day
    static constexpr double STAY = 95.0;       // after ARRIVE_AT he leaves
    static constexpr double WARN = 20.0;       // before leaving: the warning, and no arrival after it
    static constexpr double SAIL_TIME = 9.0;
    static constexpr double BOAT_DEPTH = 0.95;
    static constexpr double MP_PRICE = 1.5;
    static constexpr int BANDAGE_MAX = 5;
    static constexpr int HOLD_MAX = proto::msg::MAX_TRADER_HOLD;
    static constexpr int SWAP_MAX = 3;
    static constexpr int PURSE_BASE = 20;
    static constexpr int PURSE_DAY = 2;
    static constexpr double SYNC_EVERY = 12.0;  // seconds of presence between two sendings of the state
    // The longest problems of a sale, a swap and the order: the trade screen keeps room for them.
    static constexpr const char* PURSE_EMPTY = "У Савы кончились монеты";
    static constexpr const char* SWAPS_DONE = "Хватит на сегодня";
    static constexpr const char* ORDER_SHORT = "Ещё не собрано";

    struct Good {
        const char* id;
        const char* name;
        int price;
        const char* desc;
    };
    // In the order the trade screen lists them.
    static const std::array<Good, 6> GOODS;
    struct Sale {
        const char* kind;
        int amount, coins;
    };
    static const std::array<Sale, 9> SELL;
    static const std::array<const char*, 6> SELL_IF_HAVE;
    struct Swap {
        const char* id;
        Cost gives, gets;
    };
    static const std::array<Swap, 6> SWAPS;

    // A mooring spot: the point at the sea level and the boat's yaw.
    struct Spot {
        eng::Vec3 at{0.0f};
        double yaw = 0.0;
    };
    using HeightFn = std::function<float(const eng::Vec3&)>;

    Merchant();
    ~Merchant() override;

    // ---- the state every peer holds ----
    bool present = false;
    int visit = 0;  // the day of the current or last visit
    eng::Vec3 pos{0.0f};
    double yaw = 0.0;
    Cost stock;  // never holds the rumour
    eng::Handle<MerchantBoat> boat;
    int rumor_visit = 0;

    // ---- the calendar and prices, the same on every peer ----
    static bool is_visit_day(int64_t d);
    static int next_visit_day(int64_t after);
    static std::string next_text();
    static const Good* good(const std::string& id);
    static int price(const std::string& id);
    static int purse_cap(int64_t d);
    static eng::Dictionary make_order(int64_t v);
    // The two swap indices of a visit, in draw order.
    static std::array<int, 2> swaps_of(int64_t world_seed, int64_t v);
    static const Swap* swap_of(const std::string& id);
    // The stock of a visit for `players` players while the ship is (not) complete.
    static Cost make_stock(int64_t world_seed, int64_t v, int players, bool ship_done);
    // The shortest way from `centre` to water deep enough, on 24 rays from a seeded angle.
    static std::optional<Spot> find_spot(const HeightFn& height, const eng::Vec3& centre, double level, int64_t seed);

    // ---- the host's visit control ----
    double time_left() const;
    bool can_arrive() const;
    void arrive();
    void depart();
    std::optional<Spot> find_spot() const;
    Cost make_stock(int64_t v) const;
    // The "trade" message applied on a client; false when it cannot be read.
    bool net_state(const Message& m);
    Fields state_fields() const;

    // ---- trading on this peer ----
    std::string buy_problem(const std::string& id) const;
    bool buy(const std::string& id);
    // The host's decision on a purchase that `from` says it paid `paid` coins for.
    bool host_buy(int from, const std::string& id, int paid);
    bool grant(const std::string& id);
    int purse_left() const;
    std::string sell_problem(const std::string& kind) const;
    bool sell(const std::string& kind);
    std::array<int, 2> swaps_now() const;
    int swap_left(const std::string& sw) const;
    std::string swap_problem(const std::string& sw) const;
    bool swap(const std::string& sw);
    bool order_active() const;
    std::string order_problem() const;
    bool deliver_order();
    bool rumor_bought() const { return rumor_visit == visit && visit > 0; }
    std::string rumor_text() const;

    // ---- nearness and the heal key ----
    bool near_player() const;
    bool can_open() const;
    std::string hud_hint() const;
    TraderView trader_view() const override;
    std::string use_heal();

    // The "tbuy", "tok" and "trade" handlers.
    static void register_net_handlers(Net& net);

    void _enter_tree() override;
    void _exit_tree() override;
    void _process(double delta) override;
    void _unhandled_input(eng::InputEvent& e) override;

private:
    void _make_order();
    void _set_present(bool on, bool animate);
    void _send_state() const;
    void _on_phase(int phase);
    void _warn_check();
    double _phase_t() const;
    bool _day_phase() const;
    static bool _voyage_on();
    static int64_t _world_seed();  // the island's, which every peer shares; 0 outside a run

    int _my_visit = 0;
    int _warned = 0;
    double _sync_t = 0.0;
};

}  // namespace game
