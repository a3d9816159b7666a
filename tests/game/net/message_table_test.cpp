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
#include "game/net/msg_build.h"
#include "game/net/msg_creatures.h"
#include "game/net/msg_gather.h"
#include "game/net/msg_voyage.h"
#include "row_shapes.h"
#include "sent.h"

using namespace game;
using Arg = MessageTable::Arg;
using Kind = MessageTable::Kind;
using Dir = MessageTable::Dir;
namespace msg = proto::msg;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// Builds a value that the argument's own row must accept, taken from its limits: the low bound for
// numbers, the first listed word for texts. Using the bound itself also tests that it is
// inclusive. The result depends only on the argument, so two calls give equal values, which bad()
// relies on when it rebuilds a list.
eng::Variant good(const Arg& a) {
    switch (a.kind) {
        // The cast matters: without it the variant would hold a real, and a real is one of the
        // things a whole-number argument is tested to refuse.
        case Kind::WHOLE: return static_cast<int64_t>(a.lo);
        case Kind::REAL: return a.lo;
        case Kind::TEXT: return a.words ? a.words->front() : std::string("a");
        case Kind::BOOL: return true;
        case Kind::POINT: return eng::Vec3(1.0f, 2.0f, 3.0f);
        case Kind::UNIT: return eng::Vec3(0.0f, 1.0f, 0.0f);
        case Kind::MAP:
        case Kind::RECORD: return eng::Dictionary{{"wood", 1}};
        case Kind::COST: return Cost{{"wood", 1}}.to_variant();
        // One record, built by calling good() for each field of the item. With no item description
        // the list stays empty, so callers must check before taking element 0.
        case Kind::LIST: {
            eng::Array l;
            if (a.item) {
                eng::Array rec;
                for (const Arg& i : *a.item) rec.push_back(good(i));
                l.push_back(rec);
            }
            return l;
        }
        // Three floats are read back as a number of records: with an item of three fields, 3 / 3
        // gives one.
        case Kind::PACKED: return eng::PackedFloat32Array{1.0f, 2.0f, 3.0f};
        case Kind::ANYV: return 1;
    }
    return {};
}

// Values that must never pass for this argument: the wrong type, beyond its bounds, not finite.
std::vector<std::pair<std::string, eng::Variant>> bad(const Arg& a) {
    std::vector<std::pair<std::string, eng::Variant>> out;
    // A text gets a number, all other kinds get a text. That includes ANYV, so it too is expected
    // to refuse a string.
    out.emplace_back("wrong type", a.kind == Kind::TEXT ? eng::Variant(5) : eng::Variant(std::string("x")));
    switch (a.kind) {
        case Kind::WHOLE:
            // With bounds 0 to 10 the three cases are 11, -1 and 0.5. The cast comes before the
            // addition, so the step of one is exact integer arithmetic.
            out.emplace_back("above", static_cast<int64_t>(a.hi) + 1);
            out.emplace_back("below", static_cast<int64_t>(a.lo) - 1);
            out.emplace_back("a real", a.lo + 0.5);
            break;
        case Kind::REAL:
            // The step grows with the bound. Adding only 1.0 to a bound such as 1e20 would be lost
            // to rounding and give the bound itself; this gives 2e20. For a bound of 5 it gives
            // 11, for 0 it gives 1.
            out.emplace_back("above", a.hi + 1.0 + std::fabs(a.hi));
            out.emplace_back("below", a.lo - 1.0 - std::fabs(a.lo));
            out.emplace_back("nan", NaN);
            out.emplace_back("inf", INF);
            break;
        case Kind::TEXT:
            // One character past the longest text allowed, so an off-by-one in the length check
            // shows.
            out.emplace_back("too long", std::string(a.len + 1, 'a'));
            if (a.words) out.emplace_back("not one of its words", std::string("zzz"));
            break;
        case Kind::POINT:
            out.emplace_back("far", eng::Vec3(static_cast<float>(a.hi * 2.0), 0.0f, 0.0f));
            // Only one component is bad here; a single non-finite number must be enough to refuse
            // the whole vector.
            out.emplace_back("nan", eng::Vec3(0.0f, NAN, 0.0f));
            out.emplace_back("inf", eng::Vec3(INFINITY, 0.0f, 0.0f));
            break;
        case Kind::UNIT:
            // Finite, but of length 3, so it fails only as a direction.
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
            // The loop runs to a.len inclusive, which makes one element too many: a limit of 4
            // gives 5. Elements are copies of the good record where there is one, so the count is
            // what is wrong with the list.
            for (std::size_t i = 0; i <= a.len; ++i) many.push_back(good(a).as_array().empty() ? 1 : good(a).as_array()[0]);
            out.emplace_back("too many", many);
            if (a.item) {
                // Safe to index because a non-null item makes good() put exactly one record in the
                // list. Its first field becomes a vector holding NaN, which is wrong for that
                // field whatever its kind: either the type or the value does not fit.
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
        // A number is not taken as a flag, not even 1.
        case Kind::BOOL: out.emplace_back("a number", 1); break;
    }
    return out;
}

// One Net plays both ends in turn. receiver_for() and sender_role() overwrite the same role
// fields, and the role stays until the next call, so a test must set the receiver's role again
// after sending and before delivering.
class MessageTableTest : public game_test::CoreFixture {
protected:
    // This peer as the receiver the row expects: a client for the host's words, the host for requests.
    void receiver_for(const MessageTable::Row& row) {
        // Rows that are not HOST_ALL are received by the host. The host has id 1, the client under
        // test id 2.
        const bool client = row.dir == Dir::HOST_ALL;
        net->in_room = net->active = true;
        net->is_host = !client;
        net->my_id = client ? 2 : 1;
    }
    // Peer 3 is neither of the ids this Net takes as receiver, so the message is not mistaken for
    // one of its own.
    int sender_for(const MessageTable::Row& row) const { return row.dir == Dir::HOST_ALL ? 1 : 3; }
    // This peer as a sender the row allows: the host for its own words, a member for the rest.
    void sender_role(const MessageTable::Row& row) {
        net->in_room = net->active = true;
        net->is_host = row.dir == Dir::HOST_ALL;
        net->my_id = net->is_host ? 1 : 2;
    }
    // The message as this peer sends it by name; what went out (nothing when it was refused).
    std::vector<game_test::Sent> send_named(const MessageTable::Row& row, const Fields& fields) {
        // The recorder writes into this local vector for as long as the transport is set, which is
        // why the transport is removed before the function returns.
        std::vector<game_test::Sent> sent;
        game_test::record_sends(*net, sent);
        sender_role(row);
        if (row.dir == Dir::REQUEST)
            net->to_host(row.type, fields);
        else
            net->to_all(row.type, fields);
        // Without this a later send would write to a vector that no longer belongs to this call.
        // The sender's role is left in place.
        net->set_transport(nullptr);
        return sent;
    }
    // Through the wire as the relay delivers it, where it can be encoded; true when a handler (or Net's own "start") ran.
    bool deliver(int sender, const std::string& type, const eng::Array& args) {
        // Reset first, so the answer is about this delivery alone and not about an earlier one.
        ran = 0;
        auto bytes = NetWire::packet(sender, type, args);
        if (bytes.empty())
            net->receive(sender, type, args);  // our encoder refuses it (not finite); a peer's need not
        else
            net->handle_packet(bytes.data(), bytes.size());
        return ran > 0;
    }
    // Raised by the handlers and the signal that the test connects; deliver() only clears and
    // reads it.
    int ran = 0;
};

}  // namespace

TEST_F(MessageTableTest, EveryWordHasOneRow) {
    std::set<std::string> words;
    for (const auto& r : MessageTable::rows()) EXPECT_TRUE(words.insert(r.type).second) << r.type;
    // A fixed total, so adding or removing a row fails here until the number is changed with it.
    EXPECT_EQ(words.size(), 82u);
}

// For each shape the well-formed message goes first, which proves that the handler and the role
// are right. After that a refusal can only come from the one thing spoilt in each case. Both sides
// are counted: what the receiver drops and what the sender will not send.
TEST_F(MessageTableTest, BadArgumentsOfEveryTypeAreDroppedAndCounted) {
    // Net handles the start message itself and announces it by this signal, so the signal stands
    // in for the handler there. It is connected once, before the loop, or ran would rise several
    // times per start.
    net->game_started.connect([this](int64_t) { ++ran; });
    for (const auto& shape : game_test::all_shapes()) {
        const MessageTable::Row& row = *shape.row;
        SCOPED_TRACE(shape.name());
        // A type has one handler, so a second shape of the same row replaces the former one and
        // does not add a second count.
        net->on(row.type, [this](int, const eng::Array&) { ++ran; });
        receiver_for(row);
        eng::Array ok;
        for (const Arg& a : shape.args) ok.push_back(good(a));
        const int s = sender_for(row);
        EXPECT_TRUE(deliver(s, row.type, ok)) << "well formed";
        // With five arguments of which three are required, this keeps the first three. Optional
        // ones can only be left out from the end, since the wire carries positions and not names.
        eng::Array shortest(ok.begin(), ok.begin() + static_cast<long>(shape.min_args));
        EXPECT_TRUE(deliver(s, row.type, shortest)) << "optional arguments left out";

        // Taken after the two good deliveries, so the difference at the end covers refusals alone.
        const int dropped_before = net->dropped;
        int expected = 0;
        // Each call does two things: it demands that no handler ran and adds one to the drops that
        // the check at the end of the shape expects.
        const auto refused = [&](int from, const eng::Array& args, const std::string& why) {
            ++expected;
            EXPECT_FALSE(deliver(from, row.type, args)) << why;
        };
        // The guard keeps begin() - 1 from being formed for a shape with no required argument,
        // which has nothing shorter to send anyway.
        if (shape.min_args > 0)
            refused(s, eng::Array(ok.begin(), ok.begin() + static_cast<long>(shape.min_args) - 1), "too short");
        eng::Array longer = ok;
        longer.push_back(1);
        refused(s, longer, "too long");
        // The same values on the sender's side: not sent, counted.
        const int unsent_before = net->unsent;
        int unsent_expected = 0;
        for (std::size_t i = 0; i < shape.args.size(); ++i)
            for (const auto& [why, v] : bad(shape.args[i])) {
                // Starts from the good values again each time, so exactly one argument is wrong.
                eng::Array args = ok;
                args[i] = v;
                Fields named;
                for (std::size_t k = 0; k < shape.args.size(); ++k) named.add({shape.args[k].name, args[k]});
                ++unsent_expected;
                // This also turns Net into the sender, so the receiver's role has to be restored
                // before the same values are delivered.
                EXPECT_TRUE(send_named(row, named).empty()) << "sent with argument " << i << ": " << why;
                receiver_for(row);
                refused(s, args, "argument " + std::to_string(i) + ": " + why);
            }
        EXPECT_EQ(net->unsent - unsent_before, unsent_expected);
        net->unsent = 0;
        // Who may send it: the host's words only from peer 1 and never on the host; requests only on the host.
        if (row.dir == Dir::HOST_ALL) {
            // Net is still the client here, so the sender's id is the only fault. The next case
            // turns this peer into the host, where the message is wrong whoever sends it.
            refused(3, ok, "host-only from peer 3");
            net->is_host = true;
            net->my_id = 1;
            refused(2, ok, "host-only arriving on the host");
        } else if (row.dir == Dir::REQUEST) {
            if (row.clients_only) {  // the host's own does it at once, never as a request
                // Counted by hand, because this goes straight to receive() and not through
                // refused(). It must still raise the drop count by one.
                ++expected;
                EXPECT_FALSE(net->receive(1, row.type, ok)) << "a client's request from the host";
            }
            net->is_host = false;
            net->my_id = 2;
            refused(1, ok, "a request arriving on a client");
        }
        // Equality catches both a silent drop and one counted twice.
        EXPECT_EQ(net->dropped - dropped_before, expected);
    }
}

TEST_F(MessageTableTest, UnknownWordsAreDropped) {
    networked(2);
    const int before = net->dropped;
    EXPECT_FALSE(net->receive(2, "nope", {}));
    EXPECT_EQ(net->dropped, before + 1);
}

namespace {

// The value the receiver's view reads back, as its kind reads it.
eng::Variant read_back(const Message& m, const Arg& a) {
    switch (a.kind) {
        case Kind::WHOLE: return m.whole(a.name);
        case Kind::REAL: return m.real(a.name);
        case Kind::TEXT: return m.text(a.name);
        case Kind::BOOL: return m.flag(a.name);
        case Kind::POINT:
        case Kind::UNIT: return m.point(a.name);
        case Kind::MAP:
        case Kind::RECORD: return m.map(a.name);
        case Kind::COST: return m.cost(a.name).to_variant();
        case Kind::LIST: return static_cast<int64_t>(m.items(a.name).size());
        case Kind::PACKED: return static_cast<int64_t>(m.records(a.name).size());
        case Kind::ANYV: break;
    }
    return {};
}

eng::Variant expected_back(const Arg& a, const eng::Variant& v) {
    if (a.kind == Kind::LIST) return static_cast<int64_t>(v.as_array().size());
    // Packed values are flat, so records are floats divided by fields: 3 floats with 3 fields make
    // 1. The division needs the item description to be set.
    if (a.kind == Kind::PACKED) return static_cast<int64_t>(v.packed_f32_ptr()->size() / a.item->size());
    if (a.kind == Kind::REAL) return v.as_float();
    return v;
}

}  // namespace

// Every row and event, sent by name: the wire carries the row's order, and the receiver's view reads
// back each value by the same name, with every value and with only the required ones.
TEST_F(MessageTableTest, EveryRowSentByNameReadsBackThroughTheReceiversView) {
    int shapes = 0;
    for (const auto& shape : game_test::all_shapes()) {
        const MessageTable::Row& row = *shape.row;
        SCOPED_TRACE(shape.name());
        ++shapes;
        // Two passes: one with all arguments, one with just the required ones. Where nothing is
        // optional they are the same message twice.
        for (const std::size_t count : {shape.args.size(), shape.min_args}) {
            eng::Array values;
            Fields named;
            for (std::size_t k = 0; k < count; ++k) {
                values.push_back(good(shape.args[k]));
                named.add({shape.args[k].name, values.back()});
            }
            const auto sent = send_named(row, named);
            // Stops the test here on failure, since sent[0] is read below; the message shows the
            // reason Net recorded.
            ASSERT_EQ(sent.size(), 1u) << net->unsent_why;
            // Target 1 is the host, 0 is everyone.
            EXPECT_EQ(sent[0].target, row.dir == Dir::REQUEST ? 1 : 0);
            EXPECT_EQ(sent[0].args, values) << "the row's order";

            int read = 0;
            // Captures this pass's locals by reference, so it may run only within this pass. The
            // next shape of the same type replaces it.
            net->on(row.type, [&](const Message& m) {
                const std::size_t head = row.args.size();
                for (std::size_t k = 0; k < count; ++k) {
                    const Arg& a = shape.args[k];
                    // Arguments beyond the row's own belong to the event and are read from its
                    // view. With one row argument and two event values, index 0 comes from m, 1
                    // and 2 from m.event().
                    const Message view = k < head ? m : m.event();
                    EXPECT_EQ(read_back(view, a), expected_back(a, values[k])) << a.name;
                    ++read;
                }
                // An optional value left out must show as absent, not as a default that a handler
                // could take for a sent one.
                for (std::size_t k = count; k < shape.args.size(); ++k)
                    EXPECT_FALSE((k < row.args.size() ? m : m.event()).has(shape.args[k].name)) << shape.args[k].name;
                return true;
            });
            receiver_for(row);
            // Encodes what the sender really put out, not the values built above, so both halves
            // are tested as one path.
            auto bytes = NetWire::packet(sender_for(row), row.type, sent[0].args);
            ASSERT_FALSE(bytes.empty());
            net->handle_packet(bytes.data(), bytes.size());
            // Net consumes the start message, so the handler's count stays zero and the seed is
            // checked instead. The std::string makes this a comparison of text.
            if (row.type == std::string(msg::START))
                EXPECT_EQ(net->world_seed, values[0].as_int()) << "Net takes the seed itself";
            else
                EXPECT_EQ(read, static_cast<int>(count)) << "the handler read every value sent";
        }
    }
    // A row with events yields a shape for each, so there must be more shapes than rows. This
    // fails if all_shapes() stops expanding events.
    EXPECT_GT(shapes, static_cast<int>(MessageTable::rows().size())) << "the events have rows of their own";
}

// A sender that breaks its row sends nothing, and it is counted with what broke.
TEST_F(MessageTableTest, SenderThatBreaksItsRowIsRefusedAndCounted) {
    // host chooses the role for the case; why is a part of the reason Net must record, so the rest
    // of its wording may change.
    struct Case {
        const char* what;
        const char* type;
        bool host;
        Fields fields;
        const char* why;
    };
    const eng::Vec3 at(1.0f, 2.0f, 3.0f);
    // Each case breaks one rule. In the hit-point case 5.0 and 4.0 are judged against each other,
    // not against fixed bounds. Giving settled without by is refused because positions cannot be
    // skipped on the wire.
    const std::vector<Case> cases = {
        {"a name the row lacks", msg::TREE_GROW, true, {{"tree", 4}}, "no field tree"},
        {"a name twice", msg::TREE_GROW, true, {{"id", 4}, {"id", 5}}, "given twice"},
        {"a required value missing", msg::TREE_FX, true, {{"id", 4}, {"hp", 1.0}, {"from", at}}, "field at missing"},
        {"an optional value before a later one missing",
         msg::TREE_FALL,
         true,
         {{"id", 4}, {"from", at}, {"settled", true}},
         "field by missing"},
        {"a whole number as a real", msg::TREE_GROW, true, {{"id", 4.0}}, "field id outside"},
        {"out of its bound", msg::HURT, true, {{"amount", msg::MAX_HURT + 1.0}, {"from", at}}, "field amount outside"},
        {"no such message", "nope", true, {}, "no row"},
        {"the host's word from a member", msg::TREE_GROW, false, {{"id", 4}}, "the host's message from a member"},
        {"an event without its word", msg::VOYAGE, true, {{"round", 2}}, "no event"},
        {"an event word of no event", msg::VOYAGE, true, {{"event", "dance"}}, "names no event"},
        {"another event's value", msg::VOYAGE, true, {{"event", "round"}, {"side", 1.0}}, "no field side"},
        {"hit points above their maximum",
         msg::ENEMY_SPAWN,
         true,
         {{"id", 3}, {"kind", "crab"}, {"pos", at}, {"yaw", 0.0}, {"max_hp", 4.0}, {"hp", 5.0}},
         "field hp above max_hp"},
        {"an ability's value out of bounds",
         msg::ENEMY_ABILITY,
         true,
         {{"id", 3}, {"ability", "throw"}, {"start", at}, {"land", at}, {"flight", 60.0}},
         "field flight outside"},
    };
    std::vector<game_test::Sent> sent;
    game_test::record_sends(*net, sent);
    int expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set again for each case, as the cases switch between host and member.
        net->in_room = net->active = true;
        net->is_host = c.host;
        net->my_id = c.host ? 1 : 2;
        net->to_all(c.type, c.fields);
        EXPECT_EQ(net->unsent, ++expected);
        EXPECT_NE(net->unsent_why.find(c.why), std::string::npos) << net->unsent_why;
    }
    // A request goes to the host alone.
    net->send(3, msg::RELIGHT, {{"id", 120}});
    // The last case left this peer as the host, so the refusal is about a request being addressed
    // to peer 3.
    EXPECT_EQ(net->unsent, ++expected);
    EXPECT_NE(net->unsent_why.find("request"), std::string::npos) << net->unsent_why;
    // One recorder covers the whole test, so this proves that none of the refused messages slipped
    // out.
    EXPECT_TRUE(sent.empty());
    net->unsent = 0;
}
