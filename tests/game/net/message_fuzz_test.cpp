// Long random runs of messages that fit their rows, in any order and from any sender, through a running
// networked scene on the host and on a client, with frames between them: ids of live, dead and
// unknown things, members that left or never came. Nothing may crash or leave the run unplayable.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "game/core/game_state.h"
#include "game/net/message_table.h"
#include "game/net/net.h"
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

namespace {

// Every draw goes through the one seeded engine, so a run repeats exactly, and one extra or
// missing draw anywhere shifts all values after it.
class MessageFuzz {
public:
    explicit MessageFuzz(unsigned seed) : rng(seed) {}

    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
    // Limits are cut to plus or minus 1e12 before the cast, which keeps wide double bounds inside
    // int64_t. One draw in five lands exactly on an end, since a uniform draw over a wide range
    // would hardly ever hit it.
    int64_t whole(double lo, double hi) {
        const double l = std::max(lo, -1e12), h = std::min(hi, 1e12);
        if (chance(0.2)) return static_cast<int64_t>(chance(0.5) ? l : h);
        return std::uniform_int_distribution<int64_t>(static_cast<int64_t>(l), static_cast<int64_t>(h))(rng);
    }
    bool chance(double p) { return std::bernoulli_distribution(p)(rng); }

    // An id: mostly one near the live ones, sometimes any the bounds allow.
    int64_t id(const Arg& a, const std::vector<int64_t>& live) {
        // With live ids at hand, 60% of draws name one of them, 28% are a small number from 0 to
        // 12 pulled into the bounds, and 12% span the whole range. The live list is used whatever
        // kind of thing the argument refers to.
        if (!live.empty() && chance(0.6)) return live[std::uniform_int_distribution<size_t>(0, live.size() - 1)(rng)];
        if (chance(0.7)) return std::clamp<int64_t>(whole(0, 12), static_cast<int64_t>(a.lo), static_cast<int64_t>(a.hi));
        return whole(a.lo, a.hi);
    }

    Variant value(const Arg& a, const std::vector<int64_t>& live) {
        switch (a.kind) {
            case Kind::WHOLE: {
                if (a.ref != Ref::NONE) return id(a, live);
                int64_t v = whole(a.lo, a.hi);
                // Zero moves to 1, or to -1 when the range stops below 1: bounds -5 to 0 give -1.
                if (a.nonzero && v == 0) v = static_cast<int64_t>(a.hi >= 1 ? 1 : -1);
                return v;
            }
            case Kind::REAL: {
                double v = chance(0.2) ? (chance(0.5) ? a.lo : a.hi) : uniform(a.lo, a.hi);
                if (a.nonzero && v == 0.0) v = a.hi;
                return v;
            }
            case Kind::TEXT: {
                if (a.words) return (*a.words)[std::uniform_int_distribution<size_t>(0, a.words->size() - 1)(rng)];
                const size_t n =
                    std::uniform_int_distribution<size_t>(static_cast<size_t>(a.lo), std::min<size_t>(a.len, 40))(rng);
                std::string s;
                // The count is in letters but the limit is in bytes, and "ж" takes two in UTF-8.
                // Five of them under a limit of 5 make 10 bytes, trimmed to two whole letters and
                // half of a third, so broken text is sent as well.
                for (size_t i = 0; i < n; ++i) s += chance(0.3) ? "ж" : std::string(1, static_cast<char>('a' + i % 26));
                while (s.size() > a.len) s.pop_back();
                return s;
            }
            case Kind::BOOL: return chance(0.5);
            case Kind::POINT: {
                const double h = std::min(a.hi, 400.0);
                // Height stays in the lowest 60 units of the allowed band: bounds of -10 and 500
                // give -10 to 50.
                return Vec3(float(uniform(-h, h)), float(uniform(a.y_lo, std::min(a.y_hi, a.y_lo + 60.0))),
                            float(uniform(-h, h)));
            }
            case Kind::UNIT: {
                Vec3 v(float(uniform(-1, 1)), float(uniform(-1, 1)), float(uniform(-1, 1)));
                // A vector near zero has no usable direction, and normalizing an exact zero would
                // give NaN, so short ones become the z axis.
                return glm::length(v) < 0.1f ? Vec3(0, 0, 1) : glm::normalize(v);
            }
            case Kind::MAP:
            case Kind::RECORD:
            case Kind::COST: {
                static const char* keys[] = {"wood", "stone", "sand", "coins", "x"};
                eng::Dictionary d;
                // A length of 0 counts as 4 here. Keys are taken from the front, so none repeats:
                // two entries are always wood and stone.
                const size_t n = std::uniform_int_distribution<size_t>(0, std::min<size_t>(a.len ? a.len : 4, 4))(rng);
                for (size_t i = 0; i < n; ++i) d.set(keys[i], whole(std::max(a.lo, 0.0), std::min(a.hi, 500.0)));
                return d;
            }
            case Kind::LIST: {
                Array out;
                const size_t n =
                    std::uniform_int_distribution<size_t>(static_cast<size_t>(a.lo), std::min<size_t>(a.len, 6))(rng);
                for (size_t i = 0; i < n; ++i) {
                    Array item;
                    // Each field goes back through value(), so an item may itself hold lists.
                    for (const Arg& f : *a.item) item.push_back(value(f, live));
                    out.push_back(item);
                }
                return out;
            }
            case Kind::PACKED: {
                eng::PackedFloat32Array out;
                const size_t recs = std::uniform_int_distribution<size_t>(0, 4)(rng);
                // The length limit counts floats, not records: with 5 fields and a limit of 12,
                // two records fit and a third, needing 15, is not begun.
                for (size_t r = 0; r < recs && out.size() + a.item->size() <= a.len; ++r) {
                    const size_t start = out.size();
                    for (const Arg& f : *a.item)
                        out.push_back(static_cast<float>(f.ref != Ref::NONE ? static_cast<double>(id(f, live))
                                                                            : std::floor(uniform(f.lo, f.hi))));
                    // A field bounded by an earlier one stays within it.
                    for (size_t i = 0; i < a.item->size(); ++i)
                        if ((*a.item)[i].at_most) {
                            // The index is relative to the record, hence the added start. This
                            // second pass runs once all the record's fields are in, so both values
                            // exist: 80 bounded by 50 becomes 50.
                            const size_t j = MessageTable::index(*a.item, (*a.item)[i].at_most);
                            out[start + i] = std::min(out[start + i], out[start + j]);
                        }
                }
                return out;
            }
            case Kind::ANYV: return 1;
        }
        return {};
    }

    Array args(const game_test::RowShape& s, const std::vector<int64_t>& live) {
        Array out;
        for (const Arg& a : s.args) out.push_back(value(a, live));
        for (size_t i = 0; i < s.args.size(); ++i)
            if (s.args[i].at_most) {
                const size_t j = MessageTable::index(s.args, s.args[i].at_most);
                if (out[i].as_float() > out[j].as_float()) out[i] = out[j];
            }
        // One message in five loses at least one optional argument from the end. This has to
        // follow the loop above, which indexes the full list.
        if (out.size() > s.min_args && chance(0.2))
            out.resize(std::uniform_int_distribution<size_t>(s.min_args, out.size() - 1)(rng));
        return out;
    }

    std::mt19937 rng;
};

class MessageFuzzTest : public game_test::GameFixture {
public:
    explicit MessageFuzzTest(bool client = false)
        : GameFixture({.role = client ? game_test::GameOptions::CLIENT : game_test::GameOptions::HOST, .members = 4, .seed = 7}) {
    }

    void SetUp() override {
        GameFixture::SetUp();
        // Whatever the handlers send in answer is swallowed, so no other peer is needed.
        net->set_transport([](int, const std::string&, const Array&) {});
        ASSERT_TRUE(tree->change_scene_to(std::make_unique<GameScene>()));
        // Applies the change at once, so that NetGame::inst can be checked before the first
        // message.
        tree->_apply_scene_change();
        ASSERT_NE(NetGame::inst, nullptr);
    }

    // Takes each key of the enemy map without asking whether the creature is alive. An empty
    // result is fine: id() then makes up numbers.
    std::vector<int64_t> live_ids() {
        std::vector<int64_t> out;
        if (NetGame* ng = NetGame::inst)
            for (const auto& [id, e] : ng->creatures.enemies) out.push_back(id);
        return out;
    }

    void fuzz() {
        const bool client = !net->is_host;
        std::vector<const game_test::RowShape*> shapes;
        // The list is static because shapes keeps pointers into it.
        static const std::list<game_test::RowShape> all = game_test::all_shapes();
        for (const auto& s : all) {
            if (!net->has_handler(s.row->type)) continue;
            if (std::string(s.row->type) == "over") continue;  // it ends the run, which refuses all after
            shapes.push_back(&s);
        }
        // Also guards the draw below, where size() - 1 would wrap around on an empty list.
        ASSERT_GT(shapes.size(), 50u);
        MessageFuzz fz(client ? 11u : 5u);
        const int senders[] = {1, 2, 3, 4, 7, 1000};
        int reached = 0;
        for (int i = 0; i < 6000; ++i) {
            const game_test::RowShape& s = *shapes[std::uniform_int_distribution<size_t>(0, shapes.size() - 1)(fz.rng)];
            // The 5 is the last index of senders and must change with that list.
            int sender = senders[std::uniform_int_distribution<size_t>(0, 5)(fz.rng)];
            // Host words mostly come from peer 1, the host; the rest keep the drawn sender, to try
            // a member or stranger speaking for it.
            if (s.row->dir == Dir::HOST_ALL && fz.chance(0.9)) sender = 1;
            // The host does not get requests from itself, so its own id is swapped for a member's.
            if (s.row->dir != Dir::HOST_ALL && sender == 1 && !client) sender = 3;
            // Live ids are read afresh for each message, as earlier ones may have added or removed
            // creatures.
            if (net->receive(sender, s.row->type, fz.args(s, live_ids()))) ++reached;
            // Up to four messages land between two frames; the loop steps 1500 frames, 50 seconds
            // of play.
            if (i % 4 == 0) tree->step_frame(1.0 / 30.0);
            GameState::get()->game_over = false;  // a team down ends it too; the words after must still land
        }
        // Keeps the test from passing when nearly everything is turned away before a handler.
        EXPECT_GT(reached, 1000);
        // Only members have figures: a sender outside the room is no teammate.
        ASSERT_NE(NetGame::inst, nullptr);
        for (const auto& [peer, p] : NetGame::inst->puppets) {
            EXPECT_TRUE(net->peers.count(peer)) << peer;
            EXPECT_NE(peer, net->my_id);
        }
        for (int r : {gs->wood, gs->sand, gs->stone, gs->coins}) EXPECT_GE(r, 0);
        EXPECT_TRUE(std::isfinite(gs->hp));
        // Two more seconds without messages let any state left behind play out.
        for (int i = 0; i < 60; ++i) tree->step_frame(1.0 / 30.0);
    }
};

// TEST_F builds its fixture without arguments, so the client role needs a class of its own.
class ClientMessageFuzzTest : public MessageFuzzTest {
public:
    ClientMessageFuzzTest() : MessageFuzzTest(true) {}
};

TEST_F(MessageFuzzTest, RandomRunsOfFittingMessagesKeepTheHostsRunAlive) { fuzz(); }
TEST_F(ClientMessageFuzzTest, RandomRunsOfFittingMessagesKeepTheClientsRunAlive) { fuzz(); }

}  // namespace
