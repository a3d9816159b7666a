/*
 * Drives a single Net without a socket: the relay's answers go in as JSON through handle_control,
 * other peers' messages as bytes through handle_packet. What Net sends is caught by two recorders,
 * one for game messages and one for control messages, and what it tells the game is counted in
 * Heard. Tests therefore check three things together: the room state, the signals and the outgoing
 * traffic. Tests that need a room enter it first and then clear the counts, so that only the step
 * under test is seen.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../core/core_fixture.h"
#include "sent.h"
#include "engine/io/json.h"
#include "engine/io/message_codec.h"
#include "game/net/net.h"
#include "game/net/net_wire.h"
#include "game/net/protocol.h"
#include "game/net/msg_team.h"
#include "game/core/game_state.h"
#include "protocol/relay_protocol.h"

using namespace game;

namespace {

using game_test::Sent;

// What Net tells the rest of the game, counted.
struct Heard {
    // One counter per signal, raised by the connections made in SetUp.
    int status = 0, rooms = 0, lobby = 0, joined = 0, left = 0, looks = 0, started = 0;
    std::vector<std::string> errors, closed;
    // Starts at -1, which no valid start can deliver, since negative seeds are refused.
    int64_t seed = -1;
    // Zero means that Net told the game nothing at all. The seed is left out because it is a value
    // and not a count.
    int total() const {
        return status + rooms + lobby + joined + left + looks + started + static_cast<int>(errors.size() + closed.size());
    }
};

// The recorders and counters are members because the callbacks write to them throughout the test.
class NetMessagesTest : public game_test::CoreFixture {
protected:
    // The base set-up goes first, because the lines after it already use net.
    void SetUp() override {
        CoreFixture::SetUp();
        game_test::record_sends(*net, sent);
        // Parsed back into a dictionary so that tests compare fields and do not depend on key
        // order or spacing. The result is dereferenced unchecked, so Net must send valid JSON.
        net->set_control_transport([this](const std::string& j) { control.push_back(eng::parse_json_variant(j)->as_dict()); });
        net->status_changed.connect([this] { ++heard.status; });
        net->rooms_updated.connect([this](const std::vector<Net::Room>&) { ++heard.rooms; });
        net->lobby_changed.connect([this] { ++heard.lobby; });
        net->peer_joined.connect([this](int) { ++heard.joined; });
        net->peer_left.connect([this](int) { ++heard.left; });
        net->look_changed.connect([this](int) { ++heard.looks; });
        net->game_started.connect([this](int64_t s) {
            ++heard.started;
            heard.seed = s;
        });
        net->error_msg.connect([this](std::string e) { heard.errors.push_back(e); });
        net->room_closed.connect([this](std::string r) { heard.closed.push_back(r); });
    }
    // A client (peer 2) in room "abc123" with the host, as the relay tells it.
    void join_as_client() {
        // The answer lists both members, and peer 2 is this one. The host's look, 4, 2, 1, is what
        // later tests compare against to see that nothing overwrote it.
        net->handle_control(
            R"({"t":"joined","peer":2,"room":"abc123","info":{"name":"Остров","state":"lobby"},)"
            R"("peers":[{"peer":1,"nick":"Хост","look":[4,2,1]},{"peer":2,"nick":"Я","look":[]}]})");
        ASSERT_TRUE(net->in_room);
        // Joining raises signals of its own; clearing them lets the tests expect exact counts
        // afterwards.
        heard = {};
    }
    // Takes the byte route, so a message has to pass the packet checks before the checks of its
    // row.
    void packet(int32_t sender, const std::string& type, const eng::Array& args) {
        auto p = NetWire::packet(sender, type, args);
        net->handle_packet(p.data(), p.size());
    }

    std::vector<Sent> sent;
    std::vector<eng::Dictionary> control;
    Heard heard;
};

}  // namespace

// Follows one room from creation to being kicked. The steps build on each other: the signal counts
// are totals since SetUp, so a step added in between changes the later expectations.
TEST_F(NetMessagesTest, RelayAnswersSetTheRoom) {
    settings->set_v("nick", "  Маша ");
    settings->set_v("color", 5);
    // The relay sends neither a peer id nor a state here. The creator is host and peer 1 by
    // definition, and the room starts in the lobby.
    net->handle_control(R"({"t":"created","room":"zz9","info":{"name":"Лагерь"}})");
    EXPECT_TRUE(net->in_room);
    EXPECT_TRUE(net->is_host);
    EXPECT_EQ(net->my_id, 1);
    EXPECT_EQ(net->room_id, "zz9");
    EXPECT_EQ(net->room_name, "Лагерь");
    EXPECT_EQ(net->room_state, "lobby");
    ASSERT_EQ(net->peers.size(), 1u);
    EXPECT_EQ(net->peers[1].nick, "Маша");
    // Only the colour is in the settings, so the hat is -1, not chosen, and the role 0.
    EXPECT_EQ(net->peers[1].look, (std::vector<int>{5, -1, 0}));

    // Bad look values from another member are taken as not chosen; a missing one stays empty.
    net->handle_control(R"({"t":"peer_joined","peer":3,"nick":"Гость","look":[2,1e12,"x",4]})");
    // Each position is judged alone: 2 is kept, 1e12 is out of range and becomes -1, the text
    // becomes role 0, and the fourth value is cut off.
    EXPECT_EQ(net->peers[3].look, (std::vector<int>{2, -1, 0}));
    net->handle_control(R"({"t":"peer_look","peer":3,"look":[7,6,9]})");
    // Here colour and hat pass and role 9 falls back to 0.
    EXPECT_EQ(net->peers[3].look, (std::vector<int>{7, 6, 0}));
    net->handle_control(R"({"t":"peer_left","peer":3})");
    EXPECT_EQ(net->peers.count(3), 0u);
    // One each for the creation, the join, the new look and the departure.
    EXPECT_EQ(heard.lobby, 4);
    EXPECT_EQ(heard.joined + heard.looks + heard.left, 3);

    net->handle_control(R"({"t":"rooms","rooms":[{"id":"r1","name":"А","host":"Б","players":2,"max":4,"state":"playing","day":3},)"
                        R"({"name":"no id"},7,{"id":"r2","players":1e30,"max":-2}]})");
    // Four entries went in. The one without an id and the bare number are skipped, and the rest of
    // the list is still used.
    ASSERT_EQ(net->rooms.size(), 2u);
    EXPECT_EQ(net->rooms[0].state, "playing");
    EXPECT_EQ(net->rooms[0].day, 3);
    // Numbers that make no sense do not cost the room its place in the list: 1e30 players reads as
    // 0, and a maximum of -2 as the normal limit.
    EXPECT_EQ(net->rooms[1].players, 0);
    EXPECT_EQ(net->rooms[1].max, Net::MAX_PLAYERS);
    EXPECT_EQ(heard.rooms, 1);
    // A missing list counts as an empty one, unlike a list of the wrong type, which is ignored.
    net->handle_control(R"({"t":"rooms"})");
    EXPECT_TRUE(net->rooms.empty());

    net->handle_control(R"({"t":"error"})");
    net->handle_control(R"({"t":"error","msg":"Комната заполнена"})");
    // An error without text still reaches the player, with a general message in its place.
    EXPECT_EQ(heard.errors, (std::vector<std::string>{"Ошибка", "Комната заполнена"}));

    // Being kicked clears the id and the members as well, so nothing of the old room is left for
    // the next one.
    net->handle_control(R"({"t":"kicked"})");
    EXPECT_FALSE(net->in_room);
    EXPECT_EQ(net->my_id, 0);
    EXPECT_TRUE(net->peers.empty());
    EXPECT_EQ(heard.closed, std::vector<std::string>{"kicked"});
}

// A message is taken whole or not at all. All checks run after every case, so the trace names the
// text that did the damage.
TEST_F(NetMessagesTest, MalformedControlMessagesChangeNothing) {
    join_as_client();
    const auto peers_before = net->peers.size();
    // Most cases are complete but for one value. A joined answer may not give id 1, since that is
    // the host's, nor 0, a negative, a huge or a text id. A peer_joined naming peer 2 is about
    // ourselves, and looks or departures of peer 3 concern someone who is not in the room.
    const char* cases[] = {
        "not json",
        "[1,2]",
        R"("joined")",
        R"({"t":5})",
        R"({"t":"whatever","peer":3})",
        R"({"peer":3,"nick":"x","look":[]})",
        R"({"t":"joined","room":"abc123","info":{"name":"a","state":"lobby"},"peers":[]})",
        R"({"t":"joined","peer":1,"room":"r","info":{"name":"a","state":"lobby"},"peers":[]})",
        R"({"t":"joined","peer":0,"room":"r","info":{"name":"a","state":"lobby"},"peers":[]})",
        R"({"t":"joined","peer":-4,"room":"r","info":{"name":"a","state":"lobby"},"peers":[]})",
        R"({"t":"joined","peer":1e15,"room":"r","info":{"name":"a","state":"lobby"},"peers":[]})",
        R"({"t":"joined","peer":"3","room":"r","info":{"name":"a","state":"lobby"},"peers":[]})",
        R"({"t":"joined","peer":3,"room":"a b","info":{"name":"a","state":"lobby"},"peers":[]})",
        R"({"t":"joined","peer":3,"room":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","info":{"name":"a","state":"lobby"},"peers":[]})",
        R"({"t":"joined","peer":3,"room":"r","info":"a","peers":[]})",
        R"({"t":"joined","peer":3,"room":"r","info":{"name":"a"},"peers":[]})",
        R"({"t":"joined","peer":3,"room":"r","info":{"name":"a","state":"lobby"},"peers":{}})",
        R"({"t":"created","room":"r","info":{}})",
        R"({"t":"created","room":7,"info":{"name":"a"}})",
        R"({"t":"peer_joined","peer":3,"look":[]})",
        R"({"t":"peer_joined","peer":3,"nick":"x"})",
        R"({"t":"peer_joined","peer":2,"nick":"me again","look":[]})",
        R"({"t":"peer_joined","peer":5000,"nick":"x","look":[]})",
        R"({"t":"peer_joined","peer":3.5e40,"nick":"x","look":[]})",
        R"({"t":"peer_look","peer":3,"look":[1,1,1]})",
        R"({"t":"peer_look","peer":1})",
        R"({"t":"peer_left","peer":3})",
        R"({"t":"peer_left","peer":2})",
        R"({"t":"peer_left"})",
        R"({"t":"rooms","rooms":"many"})",
        R"({"t":"pong","id":"abc"})",
        R"({"t":"pong","id":99999999999999})",
        R"({"t":"room_closed","reason":7})",
        R"({"t":"error","msg":["x"]})",
        R"({"t":"left"})",
    };
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        net->handle_control(c);
        EXPECT_TRUE(net->in_room);
        EXPECT_EQ(net->my_id, 2);
        EXPECT_EQ(net->room_id, "abc123");
        EXPECT_EQ(net->peers.size(), peers_before);
        // Guards against a malformed look message emptying the host's look.
        EXPECT_EQ(net->peers[1].look, (std::vector<int>{4, 2, 1}));
        // Stays -1 as long as no pong has been accepted.
        EXPECT_EQ(net->ping_ms, -1);
        EXPECT_TRUE(net->rooms.empty());
        // Not even an error may be shown for a message that is ignored.
        EXPECT_EQ(heard.total(), 0);
    }
}

TEST_F(NetMessagesTest, WordsAboutARoomWeLeftAreIgnored) {
    join_as_client();
    net->leave_room();
    // Leaving sends exactly one message; the relay may still have older ones on the way, which the
    // rest of the test plays.
    ASSERT_EQ(control.size(), 1u);
    EXPECT_EQ(control[0].get("t", ""), eng::Variant("leave"));
    // Leaving itself signals, so the counts are cleared before the late messages arrive.
    heard = {};
    net->handle_control(R"({"t":"peer_joined","peer":3,"nick":"x","look":[]})");
    net->handle_control(R"({"t":"room_closed","reason":"host_left"})");
    // Sender and seed would be good inside a room, so it is only having left that stops it.
    packet(1, "start", {5});
    EXPECT_TRUE(net->peers.empty());
    EXPECT_EQ(heard.total(), 0);
}

TEST_F(NetMessagesTest, PongGivesTheRoundTrip) {
    const auto now = static_cast<int64_t>(eng::Clock::ticks_msec());
    // The id is the sending time coming back, so a pong marked 37 ms ago must read as a ping of
    // 37.
    net->handle_control(R"({"t":"pong","id":)" + std::to_string(now - 37) + "}");
    EXPECT_EQ(net->ping_ms, 37);
}

TEST_F(NetMessagesTest, StartComesOnlyFromTheHostWithAValidSeed) {
    join_as_client();
    struct Case {
        const char* name;
        int32_t sender;
        eng::Array args;
    };
    // The largest seed is 4294967295, so 4294967296 is the first one too big. The text "77" is not
    // converted to a number.
    const Case bad[] = {
        {"from peer 3", 3, {123}},
        {"no argument", 1, {}},
        {"negative", 1, {-1}},
        {"past 32 bits", 1, {int64_t{4294967296}}},
        {"text", 1, {"77"}},
        {"real out of range", 1, {1e20}},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        packet(c.sender, "start", c.args);
        // A refused start must leave no half-started game: no signal, no seed, and the room still
        // in the lobby.
        EXPECT_EQ(heard.started, 0);
        EXPECT_EQ(net->world_seed, 0);
        EXPECT_EQ(net->room_state, "lobby");
    }
    // The upper bound itself passes. Kept in a signed 32-bit number it would turn into -1, so this
    // also proves the width of the seed all the way through.
    packet(1, "start", {int64_t{4294967295}});
    EXPECT_EQ(heard.started, 1);
    EXPECT_EQ(heard.seed, 4294967295);
    EXPECT_EQ(net->room_state, "playing");
}

TEST_F(NetMessagesTest, MalformedPacketsAreDropped) {
    join_as_client();
    int calls = 0;
    int from = 0;
    eng::Array got;
    // Registered before the bad packets, so that a packet wrongly let through would be seen in
    // calls.
    net->on("fill", [&](int s, const eng::Array& a) {
        ++calls;
        from = s;
        got = a;
    });
    auto good = NetWire::packet(3, "fill", {eng::Vec3(1, 2, 3), 0.5});
    // In order: nothing at all, a sender with no message, a sender with one meaningless byte, a
    // message cut by one byte, one with a byte too many, and then intact messages whose sender
    // cannot be right.
    std::vector<std::vector<uint8_t>> bad = {
        {},
        {3, 0, 0, 0},
        {3, 0, 0, 0, 0xFF},
        std::vector<uint8_t>(good.begin(), good.end() - 1),
        good,  // trailing byte below
        NetWire::packet(0, "fill", {eng::Vec3(1, 2, 3), 0.5}),
        NetWire::packet(-1, "fill", {eng::Vec3(1, 2, 3), 0.5}),
        NetWire::packet(2, "fill", {eng::Vec3(1, 2, 3), 0.5}),  // "from" ourselves
        NetWire::packet(NetWire::MAX_PEER_ID + 1, "fill", {eng::Vec3(1, 2, 3), 0.5}),
    };
    // Depends on the position in the list above: index 4 is the intact copy, and a case inserted
    // before it would shift it.
    bad[4].push_back(0);
    for (size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(i);
        net->handle_packet(bad[i].data(), bad[i].size());
    }
    packet(3, "unregistered", {1});
    EXPECT_EQ(calls, 0);
    // The intact packet comes last and gets through, which shows that the others failed by their
    // own fault and not for want of a handler.
    net->handle_packet(good.data(), good.size());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(from, 3);
    EXPECT_EQ(got, (eng::Array{eng::Vec3(1, 2, 3), 0.5}));
}

TEST_F(NetMessagesTest, PacketLayout) {
    auto p = NetWire::packet(-3, "p", {2.5});
    ASSERT_GE(p.size(), 5u);
    // The sender is a signed 32-bit number, low byte first: -3 is 0xFFFFFFFD, so the bytes run FD
    // FF FF FF.
    EXPECT_EQ((std::vector<uint8_t>(p.begin(), p.begin() + 4)), (std::vector<uint8_t>{0xFD, 0xFF, 0xFF, 0xFF}));
    std::string word;
    eng::Array args;
    // Everything after the first four bytes is the codec's own format, with nothing in between.
    ASSERT_TRUE(eng::MessageCodec::decode(p.data() + 4, p.size() - 4, word, args));
    EXPECT_EQ(word, "p");
    EXPECT_EQ(args, eng::Array{2.5});
    // A type name that cannot be encoded gives an empty packet, which callers must take as a
    // refusal.
    EXPECT_TRUE(NetWire::packet(0, std::string(100, 'x'), {}).empty());
}

// Sends the same three messages from four roles and compares where they went. The order of the
// calls is the order of the expected targets.
TEST_F(NetMessagesTest, RoutingTargets) {
    struct Case {
        const char* name;
        bool in_room, active, host;
        int local_calls, local_sender;
        std::vector<int> targets;  // of to_all, send(3), to_host
    };
    // In the lobby to_host still runs the local handler, as sender 1, because no game is active
    // yet. Once it is, a client's request goes out to peer 1 and nothing runs locally, while the
    // host handles its own at once.
    const Case cases[] = {
        {"single player", false, false, false, 1, 1, {}},
        {"lobby client", true, false, false, 1, 1, {0, 3}},
        {"game client", true, true, false, 0, 0, {0, 3, 1}},
        {"game host", true, true, true, 1, 1, {0, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        net->in_room = c.in_room;
        net->active = c.active;
        net->is_host = c.host;
        // Outside a room the id is 0, the host is 1 and the client 2.
        net->my_id = !c.in_room ? 0 : c.host ? 1 : 2;
        sent.clear();
        int calls = 0, sender = 0;
        // Replaces the handler of the previous case, whose counters no longer exist.
        net->on(proto::msg::SAY, [&](int s, const eng::Array&) {
            ++calls;
            sender = s;
        });
        net->to_all(proto::msg::SAY, {{"phrase", 1}});
        net->send(3, proto::msg::SAY, {{"phrase", 2}});
        net->to_host(proto::msg::SAY, {{"phrase", 3}});
        EXPECT_EQ(calls, c.local_calls);
        EXPECT_EQ(sender, c.local_sender);
        std::vector<int> targets;
        for (const auto& s : sent) targets.push_back(s.target);
        EXPECT_EQ(targets, c.targets);
    }
}

TEST_F(NetMessagesTest, OfflineSendGoesNowhere) {
    // Takes away the recorder that SetUp installed. The room flags are then set so that the
    // missing connection is the only reason for not sending.
    net->set_transport(nullptr);
    net->in_room = net->active = true;
    net->send(0, proto::msg::SAY, {{"phrase", 1}});  // no socket, no transport: dropped, no connection started
    EXPECT_FALSE(net->has_socket());
    EXPECT_EQ(net->status, Net::St::OFFLINE);
}

TEST_F(NetMessagesTest, HandlersAreOnePerTypeUntilLeave) {
    std::vector<std::string> calls;
    net->on("sw", [&](int, const eng::Array&) { calls.push_back("first"); });
    // The second registration replaces the first, so "first" must never appear in the calls.
    net->on("sw", [&](int, const eng::Array&) { calls.push_back("second"); });
    net->on("dig", [&](int, const eng::Array&) {
        calls.push_back("b");
        // The handler that is running must stay alive until it returns, although its place is
        // already taken. The first "dig" therefore gives "b" and only the next one "b2".
        net->on("dig", [&](int, const eng::Array&) { calls.push_back("b2"); });  // replaced while running
    });
    EXPECT_TRUE(net->receive(2, "sw", {true}));
    EXPECT_TRUE(net->receive(2, "dig", {eng::Vec3(0), 1.0}));
    EXPECT_TRUE(net->receive(2, "dig", {eng::Vec3(0), 1.0}));
    // The message is valid, but nobody registered for it, so receive() reports false.
    EXPECT_FALSE(net->receive(2, "say", {1}));
    EXPECT_EQ(calls, (std::vector<std::string>{"second", "b", "b2"}));
    net->clear_handlers();
    EXPECT_FALSE(net->receive(2, "sw", {true}));

    // Leaving outside a room still clears everything and tells the lobby, but sends nothing.
    net->on("sw", [](int, const eng::Array&) {});
    // Set without being in a room, to show that leaving also clears a flag left over from play.
    net->active = true;
    net->leave_room();
    EXPECT_FALSE(net->has_handler("sw"));
    EXPECT_FALSE(net->active);
    EXPECT_TRUE(control.empty());
    EXPECT_EQ(heard.lobby, 1);
}

// Membership and play are separate: with two members in the lobby the count is still 1 and this
// peer decides for itself. Only when the game is active do the members count and the host takes
// over.
TEST_F(NetMessagesTest, PlayerCountAndAuthority) {
    join_as_client();
    EXPECT_EQ(net->player_count(), 1);  // the lobby
    EXPECT_TRUE(net->is_authority());
    net->active = true;
    EXPECT_EQ(net->player_count(), 2);
    EXPECT_TRUE(net->is_client());
    EXPECT_FALSE(net->is_authority());
    net->handle_control(R"({"t":"peer_joined","peer":3,"nick":"x","look":[]})");
    EXPECT_EQ(net->player_count(), 3);
}

// A colour or hat not chosen falls back to the peer's id minus one, so members differ without
// choosing. A role has no such fallback and stays 0, with an empty name.
TEST_F(NetMessagesTest, LookFallbacks) {
    join_as_client();
    net->handle_control(R"({"t":"peer_joined","peer":4,"nick":"x","look":[-1]})");
    net->handle_control(R"({"t":"peer_joined","peer":3,"nick":"y","look":[6,-1,3]})");
    settings->set_v("color", 2);
    settings->set_v("hat", -1);
    settings->set_v("role", 4);
    struct Case {
        int peer;
        Net::Look look;
        std::string role;
    };
    // Peer 3 chose no hat and gets 2, peer 4 chose nothing and gets 3, 3. Peer 9 is not in the
    // room at all and still gets 8, 8. Our own hat is -1 in the settings and becomes 1.
    const Case cases[] = {
        {1, {4, 2, 1}, "lumber"}, {2, {2, 1, 4}, "miner"},  // own look from the settings
        {3, {6, 2, 3}, "hunter"}, {4, {3, 3, 0}, ""},       {9, {8, 8, 0}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.peer);
        EXPECT_EQ(net->look_of(c.peer), c.look);
        EXPECT_EQ(net->role_of(c.peer), c.role);
    }
    net->leave_room();
    EXPECT_EQ(net->look_of(1), (Net::Look{0, 0, 0}));
    // After leaving, our own id is 0. The look still comes from the settings, and the hat falls
    // back to 0, not to -1.
    EXPECT_EQ(net->look_of(0), (Net::Look{2, 0, 4}));
}

TEST_F(NetMessagesTest, ControlMessagesSent) {
    // A nick of nothing but spaces is trimmed away, so the default one is sent.
    settings->set_v("nick", "   ");
    net->create_room("Мой остров");
    ASSERT_EQ(control.size(), 1u);
    const eng::Dictionary& c = control[0];
    EXPECT_EQ(c.get("t", ""), eng::Variant("create"));
    EXPECT_EQ(c.get("name", ""), eng::Variant("Мой остров"));
    EXPECT_EQ(c.get("nick", ""), eng::Variant("Игрок"));
    // Goes out as not chosen; the fallback by peer id is applied only when a look is read.
    EXPECT_EQ(c.get("look", {}), (eng::Variant(eng::Array{-1, -1, 0})));
    EXPECT_EQ(c.get("ver", ""), eng::Variant(game::proto::VERSION));
    EXPECT_EQ(c.get("max", 0), eng::Variant(4));

    net->kick(2);  // not the host: nothing
    net->set_room_state("x");
    EXPECT_EQ(control.size(), 1u);

    net->handle_control(R"({"t":"created","room":"zz9","info":{"name":"Лагерь"}})");
    net->handle_control(R"({"t":"peer_joined","peer":2,"nick":"Гость","look":[]})");
    // From here on the indexes in control count from the look change.
    control.clear();
    heard = {};
    net->set_look(3, 6, 2);
    // One call changes three places: the settings, our own entry among the members, and the relay,
    // which gets the message checked below.
    EXPECT_EQ(settings->get_v("role").as_int(), 2);
    EXPECT_EQ(net->peers[1].look, (std::vector<int>{3, 6, 2}));
    EXPECT_EQ(heard.lobby, 1);
    net->start_game();
    // The first comes from set_look, the second from start_game, which tells the relay that the
    // room is now playing.
    ASSERT_EQ(control.size(), 2u);
    EXPECT_EQ(control[0].get("look", {}), (eng::Variant(eng::Array{3, 6, 2})));
    EXPECT_EQ(control[1].get("t", ""), eng::Variant("room_state"));
    EXPECT_EQ(control[1].get("state", ""), eng::Variant("playing"));
    EXPECT_EQ(control[1].get("day", 0), eng::Variant(1));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].target, 0);
    EXPECT_EQ(sent[0].type, "start");
    EXPECT_EQ(sent[0].args, eng::Array{net->world_seed});
    EXPECT_GE(net->world_seed, 0);
    EXPECT_LE(net->world_seed, proto::msg::MAX_SEED);
    // The host hears of the start without a packet coming back to it, and with the same seed that
    // it sent to the others.
    EXPECT_EQ(heard.seed, net->world_seed);
    EXPECT_EQ(net->room_state, "playing");
}

TEST_F(NetMessagesTest, ServerSetting) {
    EXPECT_EQ(Net::server_url(), "ws://127.0.0.1:7777");
    settings->set_v("server", "ws://10.0.0.2:9000/");
    EXPECT_EQ(Net::server_url(), "ws://10.0.0.2:9000/");
}

TEST_F(NetMessagesTest, UnusableServerFailsAtOnce) {
    // With the recorder gone, create_room has to take the real path to a connection.
    net->set_control_transport(nullptr);
    settings->set_v("server", "http://nowhere");
    net->create_room("a");
    EXPECT_EQ(net->status, Net::St::OFFLINE);
    // An address that cannot be used leaves no socket behind and never counts as connecting, so
    // the player sees the error and no change of status.
    EXPECT_FALSE(net->has_socket());
    EXPECT_EQ(heard.errors, std::vector<std::string>{"Не удалось подключиться к серверу"});
    EXPECT_EQ(heard.status, 0);
}

// A relay's text too long, too deep or with more values than any answer it owes is dropped before
// it is parsed; the relay's full list still passes.
TEST_F(NetMessagesTest, HugeOrDeepControlTextsAreDroppedUnparsed) {
    // The object, the list and nine more brackets make eleven levels. Like the next two texts, it
    // is a rooms answer with valid JSON, so heard.rooms would rise if it were processed.
    const std::string deep = R"({"t":"rooms","rooms":[)" + std::string(9, '[') + std::string(9, ']') + "]}";
    // The padding alone is as long as the cap, so the text around it takes the total over.
    std::string huge = R"({"t":"rooms","rooms":[],"pad":")" + std::string(game::proto::SERVER_TEXT_MAX_BYTES, 'x') + "\"}";
    std::string many = R"({"t":"rooms","rooms":[0)";  // well under the byte cap, far over the values
    // Each round adds two bytes and one value: about 200 kB in the end, holding 100,001 numbers.
    for (int i = 0; i < 100'000; ++i) many += ",0";
    net->handle_control(deep);
    net->handle_control(huge);
    net->handle_control(many + "]}");
    EXPECT_EQ(heard.rooms, 0);
    // A list as the relay sends it passes, also a full one with the longest names.
    const std::string room = R"({"id":"a1","name":")" + std::string(proto::NAME_MAX_CHARS, 'x') + R"(","host":")" +
                             std::string(proto::NICK_MAX_CHARS, 'y') + R"(","players":1,"max":4,"state":"lobby","day":1})";
    net->handle_control(R"({"t":"rooms","rooms":[)" + room + "]}");
    EXPECT_EQ(heard.rooms, 1);
    EXPECT_EQ(net->rooms.size(), 1u);
    std::string full = R"({"t":"rooms","rooms":[)" + room;
    // Starts at 1 because the text already holds the first room, which gives exactly
    // MAX_ROOMS_LISTED of them. If the limits on size, depth or values were tightened too far,
    // this list would stop passing.
    for (size_t i = 1; i < proto::MAX_ROOMS_LISTED; ++i) full += "," + room;
    net->handle_control(full + "]}");
    EXPECT_EQ(heard.rooms, 2);
    EXPECT_EQ(net->rooms.size(), proto::MAX_ROOMS_LISTED);
}
