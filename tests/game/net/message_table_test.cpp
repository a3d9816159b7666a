// Every row of the message table, fed through the wire: a well-formed message reaches its handler;
// a short, long, mistyped, out-of-range or non-finite one, or one from the wrong sender, never does
// and is counted.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "../core/core_fixture.h"
#include "game/core/cost.h"
#include "game/net/message_table.h"
#include "game/net/net.h"
#include "game/net/net_wire.h"
#include "game/net/protocol.h"

using namespace game;
using Arg = MessageTable::Arg;
using Kind = MessageTable::Kind;
using Dir = MessageTable::Dir;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

eng::Variant good(const Arg& a) {
    switch (a.kind) {
        case Kind::WHOLE: return static_cast<int64_t>(a.lo);
        case Kind::REAL: return a.lo;
        case Kind::TEXT: return a.words ? a.words->front() : std::string("a");
        case Kind::BOOL: return true;
        case Kind::POINT: return eng::Vec3(1.0f, 2.0f, 3.0f);
        case Kind::UNIT: return eng::Vec3(0.0f, 1.0f, 0.0f);
        case Kind::MAP:
        case Kind::RECORD: return eng::Dictionary{{"wood", 1}};
        case Kind::COST: return Cost{{"wood", 1}}.to_variant();
        case Kind::LIST: {
            eng::Array l;
            if (a.item) {
                eng::Array rec;
                for (const Arg& i : *a.item) rec.push_back(good(i));
                l.push_back(rec);
            }
            return l;
        }
        case Kind::PACKED: return eng::PackedFloat32Array{1.0f, 2.0f, 3.0f};
        case Kind::ANYV: return 1;
    }
    return {};
}

// Values that must never pass for this argument: the wrong type, beyond its bounds, not finite.
std::vector<std::pair<std::string, eng::Variant>> bad(const Arg& a) {
    std::vector<std::pair<std::string, eng::Variant>> out;
    out.emplace_back("wrong type", a.kind == Kind::TEXT ? eng::Variant(5) : eng::Variant(std::string("x")));
    switch (a.kind) {
        case Kind::WHOLE:
            out.emplace_back("above", static_cast<int64_t>(a.hi) + 1);
            out.emplace_back("below", static_cast<int64_t>(a.lo) - 1);
            out.emplace_back("a real", a.lo + 0.5);
            break;
        case Kind::REAL:
            out.emplace_back("above", a.hi + 1.0 + std::fabs(a.hi));
            out.emplace_back("below", a.lo - 1.0 - std::fabs(a.lo));
            out.emplace_back("nan", NaN);
            out.emplace_back("inf", INF);
            break;
        case Kind::TEXT:
            out.emplace_back("too long", std::string(a.len + 1, 'a'));
            if (a.words) out.emplace_back("not one of its words", std::string("zzz"));
            break;
        case Kind::POINT:
            out.emplace_back("far", eng::Vec3(static_cast<float>(a.hi * 2.0), 0.0f, 0.0f));
            out.emplace_back("nan", eng::Vec3(0.0f, NAN, 0.0f));
            out.emplace_back("inf", eng::Vec3(INFINITY, 0.0f, 0.0f));
            break;
        case Kind::UNIT:
            out.emplace_back("long", eng::Vec3(0.0f, 3.0f, 0.0f));
            out.emplace_back("nan", eng::Vec3(NAN, 0.0f, 0.0f));
            break;
        case Kind::MAP:
        case Kind::RECORD:
            out.emplace_back("value above", eng::Dictionary{{"wood", static_cast<int64_t>(a.hi) + 1}});
            out.emplace_back("real value", eng::Dictionary{{"wood", NaN}});
            break;
        case Kind::COST:
            out.emplace_back("amount above", eng::Dictionary{{"wood", static_cast<int64_t>(a.hi) + 1}});
            out.emplace_back("negative", eng::Dictionary{{"wood", -3}});
            out.emplace_back("nan", eng::Dictionary{{"wood", NaN}});
            break;
        case Kind::LIST: {
            eng::Array many;
            for (std::size_t i = 0; i <= a.len; ++i) many.push_back(good(a).as_array().empty() ? 1 : good(a).as_array()[0]);
            out.emplace_back("too many", many);
            if (a.item) {
                eng::Array rec = good(a).as_array()[0].as_array();
                rec[0] = eng::Vec3(NAN, 0.0f, 0.0f);
                out.emplace_back("nan inside", eng::Array{rec});
            }
            break;
        }
        case Kind::PACKED:
            out.emplace_back("nan", eng::PackedFloat32Array{1.0f, NAN, 3.0f});
            out.emplace_back("too long", eng::PackedFloat32Array(a.len + 1, 1.0f));
            break;
        case Kind::ANYV: out.emplace_back("nan", NaN); break;
        case Kind::BOOL: out.emplace_back("a number", 1); break;
    }
    return out;
}

class MessageTableTest : public game_test::CoreFixture {
protected:
    // This peer as the receiver the row expects: a client for the host's words, the host for requests.
    void receiver_for(const MessageTable::Row& row) {
        const bool client = row.dir == Dir::HOST_ALL;
        net->in_room = net->active = true;
        net->is_host = !client;
        net->my_id = client ? 2 : 1;
    }
    int sender_for(const MessageTable::Row& row) const { return row.dir == Dir::HOST_ALL ? 1 : 3; }
    // Through the wire as the relay delivers it, where it can be encoded; true when a handler (or Net's own "start") ran.
    bool deliver(int sender, const std::string& type, const eng::Array& args) {
        ran = 0;
        auto bytes = NetWire::packet(sender, type, args);
        if (bytes.empty())
            net->receive(sender, type, args);  // our encoder refuses it (not finite); a peer's need not
        else
            net->handle_packet(bytes.data(), bytes.size());
        return ran > 0;
    }
    int ran = 0;
};

}  // namespace

TEST_F(MessageTableTest, EveryWordHasOneRow) {
    std::set<std::string> words;
    for (const auto& r : MessageTable::rows()) EXPECT_TRUE(words.insert(r.type).second) << r.type;
    EXPECT_EQ(words.size(), 82u);
}

TEST_F(MessageTableTest, BadArgumentsOfEveryTypeAreDroppedAndCounted) {
    net->game_started.connect([this](int64_t) { ++ran; });
    for (const auto& row : MessageTable::rows()) {
        SCOPED_TRACE(row.type);
        net->on(row.type, [this](int, const eng::Array&) { ++ran; });
        receiver_for(row);
        eng::Array ok;
        for (const Arg& a : row.args) ok.push_back(good(a));
        const int s = sender_for(row);
        EXPECT_TRUE(deliver(s, row.type, ok)) << "well formed";
        eng::Array shortest(ok.begin(), ok.begin() + static_cast<long>(row.min_args));
        EXPECT_TRUE(deliver(s, row.type, shortest)) << "optional arguments left out";

        const int dropped_before = net->dropped;
        int expected = 0;
        const auto refused = [&](int from, const eng::Array& args, const std::string& why) {
            ++expected;
            EXPECT_FALSE(deliver(from, row.type, args)) << why;
        };
        if (row.min_args > 0) refused(s, eng::Array(ok.begin(), ok.begin() + static_cast<long>(row.min_args) - 1), "too short");
        if (!row.variadic) {
            eng::Array longer = ok;
            longer.push_back(1);
            refused(s, longer, "too long");
        }
        for (std::size_t i = 0; i < row.args.size(); ++i)
            for (const auto& [why, v] : bad(row.args[i])) {
                eng::Array args = ok;
                args[i] = v;
                refused(s, args, "argument " + std::to_string(i) + ": " + why);
            }
        // Who may send it: the host's words only from peer 1 and never on the host; requests only on the host.
        if (row.dir == Dir::HOST_ALL) {
            refused(3, ok, "host-only from peer 3");
            net->is_host = true;
            net->my_id = 1;
            refused(2, ok, "host-only arriving on the host");
        } else if (row.dir == Dir::REQUEST) {
            net->is_host = false;
            net->my_id = 2;
            refused(1, ok, "a request arriving on a client");
        }
        EXPECT_EQ(net->dropped - dropped_before, expected);
    }
}

TEST_F(MessageTableTest, UnknownWordsAreDropped) {
    networked(2);
    const int before = net->dropped;
    EXPECT_FALSE(net->receive(2, "nope", {}));
    EXPECT_EQ(net->dropped, before + 1);
}
