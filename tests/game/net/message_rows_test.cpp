// Every row's boundary values through the game's own handlers in a running networked scene: a value
// its row admits reaches the handler and is applied, or refused for what it means and counted; a
// value just past a bound, or above the argument that bounds it, never reaches it and is counted. A
// handler with a stricter private bound than its row fails here.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/gather/forage_service.h"
#include "game/build/build_mode.h"
#include "game/build/structure.h"
#include "game/core/cost.h"
#include "game/core/game_state.h"
#include "game/creatures/enemy.h"
#include "game/creatures/enemy_spawner.h"
#include "game/net/message_table.h"
#include "game/net/net.h"
#include "game/net/msg_build.h"
#include "game/net/msg_creatures.h"
#include "game/net/msg_team.h"
#include "game/net/msg_trade.h"
#include "game/net/msg_voyage.h"
#include "game/net/msg_world.h"
#include "game/replication/net_game.h"
#include "game/scenes/game_scene.h"
#include "game_fixture.h"
#include "row_shapes.h"

using namespace game;
using Arg = MessageTable::Arg;
using Kind = MessageTable::Kind;
using Ref = MessageTable::Ref;
using Dir = MessageTable::Dir;
using eng::Array;
using eng::Variant;
using eng::Vec3;
namespace msg = proto::msg;

namespace {

constexpr int CLIENT = 3;  // the member whose requests and words the host takes

// Rows whose handlers may refuse a value within bounds for what it means in this world: a word that
// names no kind, an id already taken, a request made from a stale level, no voyage, shipyard or trader
// at the island, a good he does not sell, a dig out of the member's reach.
const std::set<std::string> MAY_REFUSE = {
    msg::BUILD,         msg::STRUCT_SPAWN,  msg::ENEMY_SPAWN, msg::TURRET_UPGRADE, msg::CAMP_WALLS,
    msg::CAMP_REPAIR,   msg::TURRET_REPAIR, msg::CAMP_MOVE,   msg::CLOCK,          msg::RUG,
    msg::SHIP_GIVE,     msg::SHIP_REPAIR,   msg::SAIL,        msg::LOOT,           msg::RIGHT_SHIP,
    msg::VOYAGE,        msg::DIG,           msg::FILL,        msg::TRADE_BUY,      msg::TRADE_OK,
    msg::ENEMY_MOLE,     // the live creature here is a sea crab, which neither burrows nor surfaces
    msg::ENEMY_ABILITY,  // nor has it any ability
    msg::COLONY_MOVED,   // this island has no gull colony yet
    msg::REVIVE,         // only a downed player gets up
    msg::GIFT_TAKEN,     // only a gift that went out is confirmed
};

class MessageRowsTest : public game_test::GameFixture {
public:
    MessageRowsTest() : GameFixture({.role = game_test::GameOptions::HOST, .members = 3, .seed = 7}) {}

    void SetUp() override {
        GameFixture::SetUp();
        net->set_transport([](int, const std::string&, const Array&) {});
        ASSERT_TRUE(tree->change_scene_to(std::make_unique<GameScene>()));
        tree->_apply_scene_change();
        ng = NetGame::inst;
        ASSERT_NE(ng, nullptr);
        ASSERT_FALSE(ng->objects.trees.empty());
        ASSERT_FALSE(ng->objects.rocks.empty());
    }

    // An id that names a live thing of that kind, made when there is none.
    int64_t live(Ref ref) {
        switch (ref) {
            case Ref::TREE:
            case Ref::ROCK:
            case Ref::NEST: return 0;
            case Ref::MEMBER: return CLIENT;
            case Ref::FORAGE: {
                // A ready spot: each granted request empties one.
                ForageService* fs = ForageService::inst.get();
                EXPECT_TRUE(fs && !fs->forage.empty());
                if (!fs) return 0;
                for (const auto& h : fs->forage)
                    if (h.get() && h->is_ready()) return h->net_id;
                for (const auto& h : fs->forage)
                    if (h.get()) h->regrow();
                return 0;
            }
            case Ref::CREATURE: {
                for (const auto& [id, e] : ng->creatures.enemies)
                    if (e.get() && e->is_alive()) return id;
                as_host();
                Enemy* e = EnemySpawner::inst.get()->spawn_kind("crab", Vec3(20.0f, 3.0f, 20.0f));
                EXPECT_TRUE(e && e->net_id > 0);
                if (e) e->state = Enemy::CHASE;  // out of the ground: a blow can land
                return e ? e->net_id : 0;
            }
            case Ref::TORCH: return structure("torch");
            case Ref::STRUCTURE:
            case Ref::TURRET: return structure("turret");
            case Ref::NONE: break;
        }
        return 0;
    }

    int64_t structure(const std::string& kind) {
        Structure*& s = kind == "torch" ? torch : turret;
        if (!s || !s->is_alive()) {
            s = BuildMode::spawn_structure(kind, Vec3(kind == "torch" ? 4.0f : -4.0f, 3.0f, 4.0f), 0.0f);
            EXPECT_NE(s, nullptr);
            if (!s) return 0;
            s->net_id = next_id++;
            s->hp = s->max_hp * 0.5;  // room to be repaired
        }
        return s->net_id;
    }

    // A value within the argument's bounds, for the arguments that are not under test.
    Variant typical(const Arg& a) {
        switch (a.kind) {
            case Kind::WHOLE: return a.ref != Ref::NONE ? live(a.ref) : static_cast<int64_t>(a.lo);
            case Kind::REAL: return a.lo;
            case Kind::TEXT: return a.words ? a.words->front() : std::string(static_cast<size_t>(a.lo), 'a');
            case Kind::BOOL: return false;
            case Kind::POINT: return Vec3(10.0f, std::clamp(2.0f, float(a.y_lo), float(a.y_hi)), 10.0f);
            case Kind::UNIT: return Vec3(0.0f, 0.0f, 1.0f);
            case Kind::MAP:
            case Kind::RECORD:
            case Kind::COST: return eng::Dictionary{{"wood", 1}};
            case Kind::LIST: return Array{item(*a.item)};
            case Kind::PACKED: return record(*a.item, -1, false);
            case Kind::ANYV: return 1;
        }
        return {};
    }
    Array item(const std::vector<Arg>& fields) {
        Array out;
        for (const Arg& f : fields) out.push_back(typical(f));
        return out;
    }
    // One record; field `at` (when >= 0) at its high bound or its low one.
    eng::PackedFloat32Array record(const std::vector<Arg>& fields, int at, bool high) {
        eng::PackedFloat32Array out;
        for (int i = 0; i < static_cast<int>(fields.size()); ++i) {
            const Arg& f = fields[static_cast<size_t>(i)];
            double v = f.ref != Ref::NONE ? static_cast<double>(live(f.ref)) : std::clamp(0.0, f.lo, f.hi);
            if (i == at) v = high ? f.hi : f.lo;
            out.push_back(static_cast<float>(v));
        }
        if (at >= 0) lift_bound(fields, out, static_cast<size_t>(at));
        return out;
    }
    // The argument that bounds argument `i` (hit points their maximum) raised to it where it was lower.
    template <class Values>
    static void lift_bound(const std::vector<Arg>& args, Values& values, size_t i) {
        if (!args[i].at_most) return;
        const size_t j = MessageTable::index(args, args[i].at_most);
        if (as_number(values[j]) < as_number(values[i])) values[j] = values[i];
    }
    static double as_number(const Variant& v) { return v.as_float(); }
    static double as_number(float v) { return v; }

    // The values at the argument's bounds.
    std::vector<Variant> edges(const Arg& a) {
        switch (a.kind) {
            case Kind::WHOLE: return {static_cast<int64_t>(a.lo), static_cast<int64_t>(a.hi)};
            case Kind::REAL: return {a.lo, a.hi};
            case Kind::TEXT: {
                if (!a.words) return {std::string(static_cast<size_t>(a.lo), 'a'), std::string(a.len, 'a')};
                std::vector<Variant> out;
                for (const std::string& w : *a.words) out.emplace_back(w);
                return out;
            }
            case Kind::BOOL: return {true, false};
            case Kind::POINT: {
                const float h = static_cast<float>(a.hi);
                return {Vec3(h, float(a.y_hi), -h), Vec3(-h, float(a.y_lo), h)};
            }
            case Kind::UNIT: return {Vec3(1.0f, 0.0f, 0.0f), Vec3(0.0f, -1.0f, 0.0f)};
            case Kind::MAP:
            case Kind::RECORD:
            case Kind::COST: return {eng::Dictionary{}, eng::Dictionary{{"wood", static_cast<int64_t>(a.hi)}}};
            case Kind::LIST: return {Array(static_cast<size_t>(std::max(a.lo, 1.0)), item(*a.item)), Array(a.len, item(*a.item))};
            case Kind::PACKED: {
                std::vector<Variant> out;
                for (int i = 0; i < static_cast<int>(a.item->size()); ++i)
                    for (bool high : {false, true}) {
                        if ((*a.item)[static_cast<size_t>(i)].ref != Ref::NONE) continue;
                        out.emplace_back(record(*a.item, i, high));
                    }
                auto partial = record(*a.item, -1, false);
                partial.push_back(1.0f);  // a trailing part is ignored
                out.emplace_back(partial);
                return out;
            }
            case Kind::ANYV: return {};
        }
        return {};
    }

    // Values just past the argument's bounds.
    std::vector<Variant> beyond(const Arg& a) {
        switch (a.kind) {
            case Kind::WHOLE: return {static_cast<int64_t>(a.lo) - 1, static_cast<int64_t>(a.hi) + 1};
            case Kind::REAL: {
                const double d = std::max(1e-6, std::fabs(a.hi - a.lo) * 1e-3);
                return {a.lo - d, a.hi + d};
            }
            case Kind::TEXT: return {std::string(a.len + 1, 'a')};
            case Kind::POINT: {
                const float h = static_cast<float>(a.hi);
                return {Vec3(h * 1.01f + 1.0f, 0.0f, 0.0f), Vec3(0.0f, float(a.y_hi) + 1.0f, 0.0f),
                        Vec3(0.0f, float(a.y_lo) - 1.0f, 0.0f)};
            }
            case Kind::LIST: return {Array(a.len + 1, item(*a.item))};
            case Kind::PACKED: {
                std::vector<Variant> out;
                for (int i = 0; i < static_cast<int>(a.item->size()); ++i) {
                    const Arg& f = (*a.item)[static_cast<size_t>(i)];
                    auto r = record(*a.item, i, true);
                    r[static_cast<size_t>(i)] = static_cast<float>(f.hi + std::max(1.0, std::fabs(f.hi) * 1e-3));
                    out.emplace_back(r);
                    if (f.at_most) {  // within its own bounds, above the field that bounds it
                        auto over = record(*a.item, -1, false);
                        const size_t j = MessageTable::index(*a.item, f.at_most);
                        over[j] = static_cast<float>((*a.item)[j].hi * 0.5);
                        over[static_cast<size_t>(i)] = static_cast<float>((*a.item)[j].hi * 0.75);
                        out.emplace_back(over);
                    }
                }
                return out;
            }
            default: return {};
        }
    }

    void as_host() {
        net->is_host = true;
        net->my_id = 1;
    }
    void as_receiver(const MessageTable::Row& row) {
        as_host();
        if (row.dir == Dir::HOST_ALL) {
            net->is_host = false;
            net->my_id = 2;
        }
    }

    enum class Outcome { DROPPED, APPLIED, REFUSED };
    Outcome feed(const MessageTable::Row& row, const Array& args) {
        as_receiver(row);
        // An "over" fed earlier ends the run, after which the host refuses every request.
        GameState::get()->game_over = false;
        const int before = net->dropped;
        const bool reached = net->receive(row.dir == Dir::HOST_ALL ? 1 : CLIENT, row.type, args);
        const int counted = net->dropped - before;
        EXPECT_LE(counted, 1);
        if (!reached) {
            EXPECT_EQ(counted, 1) << "a message the table refuses is counted";
            return Outcome::DROPPED;
        }
        return counted ? Outcome::REFUSED : Outcome::APPLIED;
    }

    NetGame* ng = nullptr;
    Structure* turret = nullptr;
    Structure* torch = nullptr;
    int next_id = 5000;
};

}  // namespace

TEST_F(MessageRowsTest, EveryBoundOfEveryRowReachesTheRealHandlerAndNothingPastIt) {
    int handled = 0;
    for (const auto& shape : game_test::all_shapes()) {
        const MessageTable::Row& row = *shape.row;
        if (!net->has_handler(row.type)) continue;  // its part of the game is not made yet
        ++handled;
        SCOPED_TRACE(shape.name());
        const auto base = [&] {
            Array args;
            for (const Arg& a : shape.args) args.push_back(typical(a));
            return args;
        };
        for (std::size_t i = 0; i < shape.args.size(); ++i) {
            const Arg& a = shape.args[i];
            SCOPED_TRACE(a.name);
            // An argument that names something: the live one is taken, one that names nothing is counted.
            if (a.ref != Ref::NONE && a.kind == Kind::WHOLE) {
                Array args = base();
                const Outcome o = feed(row, args);
                EXPECT_NE(o, Outcome::DROPPED);
                if (!MAY_REFUSE.count(row.type)) {
                    EXPECT_EQ(o, Outcome::APPLIED) << "a live id";
                }
                for (const Variant& v : edges(a)) {
                    args = base();
                    args[i] = v;
                    EXPECT_NE(feed(row, args), Outcome::DROPPED) << v.to_string();
                }
            } else {
                for (const Variant& v : edges(a)) {
                    Array args = base();
                    args[i] = v;
                    lift_bound(shape.args, args, i);
                    const Outcome o = feed(row, args);
                    EXPECT_NE(o, Outcome::DROPPED) << v.to_string();
                    if (!MAY_REFUSE.count(row.type)) {
                        EXPECT_EQ(o, Outcome::APPLIED) << v.to_string();
                    }
                }
            }
            for (const Variant& v : beyond(a)) {
                Array args = base();
                args[i] = v;
                EXPECT_EQ(feed(row, args), Outcome::DROPPED) << "past the bound: " << v.to_string();
            }
            if (a.at_most) {  // within its own bounds, above the argument that bounds it
                Array args = base();
                const size_t j = MessageTable::index(shape.args, a.at_most);
                args[j] = shape.args[j].hi * 0.5;
                args[i] = shape.args[j].hi * 0.75;
                EXPECT_EQ(feed(row, args), Outcome::DROPPED) << "above " << a.at_most;
            }
            if (i >= shape.min_args) {  // an optional argument left out
                Array args = base();
                args.resize(i);
                const Outcome o = feed(row, args);
                EXPECT_NE(o, Outcome::DROPPED);
                if (!MAY_REFUSE.count(row.type)) {
                    EXPECT_EQ(o, Outcome::APPLIED) << "left out";
                }
            }
        }
        if (shape.args.empty()) {
            const Outcome o = feed(row, {});
            EXPECT_NE(o, Outcome::DROPPED);
        }
    }
    EXPECT_GE(handled, 80) << "the scene registers the game's handlers";
}
