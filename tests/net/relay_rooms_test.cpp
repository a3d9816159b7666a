// Room control messages against the real relay: each scenario is a script of what the players send
// and what every one of them must receive, in order, and nothing more.
#include "net/relay_process.h"
#include "net/with_relay.h"
#include "net/test_peer.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>

namespace nettest {
namespace {

using nlohmann::json;

// SYNC waits until the relay has handled everything the player sent: the relay orders messages per
// connection only, so a step that must follow another player's unanswered message waits for it.
enum class Op { SEND, GETS, DROP, SYNC };

// `who` minus 'A' indexes the test's array of four peers, so another letter would read outside it.
// DROP and SYNC carry an empty `msg`, which is never parsed because both are handled before the
// parse.
struct Step {
    char who; // 'A'..'D'; every player connects before the script starts
    Op op;
    std::string msg; // JSON; "@ver" is the scenario's version, "@room..." strings name room ids
};

// `name` is also the gtest case name, so it must be unique and hold only letters, digits and
// underscores. The test builds its version from it too, for example "test-full_room", so a list
// answer leaves out rooms that another scenario made on the same relay.
struct Scenario {
    const char* name;
    std::vector<Step> steps;
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

// The usual start: A creates room "r" as "a", then B, C, ... join it in turn as "b", "c", ...; every
// answer is checked.
std::vector<Step> room_of(int members)
{
    // Takes 1 to 4 members: 1 gives just these two steps, and a fifth would exceed both the room's
    // max and the letters up to 'D'. The created answer binds "@room", which the joins below need.
    std::vector<Step> steps{
        {'A', Op::SEND, R"({"t":"create","name":"r","nick":"a","look":[],"ver":"@ver","max":4})"},
        {'A', Op::GETS, R"({"t":"created","room":"@room","info":{"name":"r"}})"}};
    // Grows by one entry per join, because the joined answer lists the members already there and
    // the newcomer, in id order.
    std::string peers = R"({"peer":1,"nick":"a","look":[]})";
    for (int peer = 2; peer <= members; ++peer) {
        const char who = static_cast<char>('A' + peer - 1);
        const std::string nick(1, static_cast<char>('a' + peer - 1)), id = std::to_string(peer);
        steps.push_back({who, Op::SEND, R"({"t":"join","room":"@room","nick":")" + nick + R"(","look":[],"ver":"@ver"})"});
        for (char other = 'A'; other < who; ++other)
            steps.push_back(
                {other, Op::GETS, R"({"t":"peer_joined","peer":)" + id + R"(,"nick":")" + nick + R"(","look":[]})"});
        peers += R"(,{"peer":)" + id + R"(,"nick":")" + nick + R"(","look":[]})";
        // The runner waits for this answer before it sends the next join. Joins from different
        // connections could otherwise be handled in either order, and the ids would not follow the
        // letters.
        steps.push_back({who, Op::GETS,
                         R"({"t":"joined","peer":)" + id +
                             R"(,"room":"@room","info":{"name":"r","state":"lobby"},"peers":[)" + peers + "]}"});
    }
    return steps;
}

// Puts the usual start in front of a scenario's own steps. Step numbers in failure traces count
// from the start of the combined list: room_of gives 2, 5 or 9 steps for 1, 2 or 3 members, so the
// first own step of "kick_and_lowest_free_id" is step 9.
Scenario script(const char* name, int members, std::vector<Step> then)
{
    Scenario sc{name, room_of(members)};
    sc.steps.insert(sc.steps.end(), then.begin(), then.end());
    return sc;
}

const std::vector<Scenario>& scenarios()
{
    // Scenarios that need an unusual create or join, or no room at all, spell out their steps; the
    // others go through script(). Some limits show only in the answers: with "max" 0 the room
    // refuses its second member, and with no "max" the list shows 4. The host's 29-letter nick in
    // "names_cleaned" comes back as its first 20 letters. Text after "@ver" makes a second
    // version: "@ver-d" lists D's room without the other two.
    static const std::vector<Scenario> table = {
        {"create_join_list",
         {{'A', Op::SEND, R"({"t":"create","name":"  Остров\t","nick":"Аня","look":[1,2,3],"ver":"@ver","max":4})"},
          {'A', Op::GETS, R"({"t":"created","room":"@room","info":{"name":"Остров"}})"},
          {'B', Op::SEND, R"({"t":"join","room":"@room","nick":"Боря","look":[0,1,0],"ver":"@ver"})"},
          {'A', Op::GETS, R"({"t":"peer_joined","peer":2,"nick":"Боря","look":[0,1,0]})"},
          {'B', Op::GETS, R"({"t":"joined","peer":2,"room":"@room","info":{"name":"Остров","state":"lobby"},
                           "peers":[{"peer":1,"nick":"Аня","look":[1,2,3]},{"peer":2,"nick":"Боря","look":[0,1,0]}]})"},
          {'C', Op::SEND, R"({"t":"list","ver":"@ver"})"},
          {'C', Op::GETS, R"({"t":"rooms","rooms":[{"id":"@room","name":"Остров","host":"Аня","players":2,"max":4,
                           "state":"lobby","day":0}]})"},
          {'C', Op::SEND, R"({"t":"list","ver":"@ver-other"})"},
          {'C', Op::GETS, R"({"t":"rooms","rooms":[]})"}}},
        {"full_room",
         {{'A', Op::SEND, R"({"t":"create","name":"r","nick":"a","look":[],"ver":"@ver","max":2})"},
          {'A', Op::GETS, R"({"t":"created","room":"@room","info":{"name":"r"}})"},
          {'B', Op::SEND, R"({"t":"join","room":"@room","nick":"b","look":[],"ver":"@ver"})"},
          {'A', Op::GETS, R"({"t":"peer_joined","peer":2,"nick":"b","look":[]})"},
          {'B', Op::GETS, R"({"t":"joined","peer":2,"room":"@room","info":{"name":"r","state":"lobby"},
                           "peers":[{"peer":1,"nick":"a","look":[]},{"peer":2,"nick":"b","look":[]}]})"},
          {'C', Op::SEND, R"({"t":"join","room":"@room","nick":"c","look":[],"ver":"@ver"})"},
          {'C', Op::GETS, R"({"t":"error","msg":"Комната заполнена"})"}}},
        {"max_clamped",
         {{'A', Op::SEND, R"({"t":"create","name":"r","nick":"a","look":[],"ver":"@ver","max":0})"},
          {'A', Op::GETS, R"({"t":"created","room":"@room","info":{"name":"r"}})"},
          {'B', Op::SEND, R"({"t":"create","name":"s","nick":"b","look":[],"ver":"@ver","max":99})"},
          {'B', Op::GETS, R"({"t":"created","room":"@room2","info":{"name":"s"}})"},
          {'C', Op::SEND, R"({"t":"join","room":"@room","nick":"c","look":[],"ver":"@ver"})"},
          {'C', Op::GETS, R"({"t":"error","msg":"Комната заполнена"})"},
          {'D', Op::SEND, R"({"t":"create","name":"d","nick":"d","look":[],"ver":"@ver-d"})"},
          {'D', Op::GETS, R"({"t":"created","room":"@room3","info":{"name":"d"}})"},
          {'C', Op::SEND, R"({"t":"list","ver":"@ver-d"})"},
          {'C', Op::GETS, R"({"t":"rooms","rooms":[{"id":"@room3","name":"d","host":"d","players":1,"max":4,
                           "state":"lobby","day":0}]})"}}},
        script("playing_room_refuses_joins", 1,
               {{'A', Op::SEND, R"({"t":"room_state","state":"playing","day":1})"},
                {'A', Op::SYNC, ""},
                {'B', Op::SEND, R"({"t":"join","room":"@room","nick":"b","look":[],"ver":"@ver"})"},
                {'B', Op::GETS, R"({"t":"error","msg":"Игра уже идёт"})"},
                {'B', Op::SEND, R"({"t":"list","ver":"@ver"})"},
                {'B', Op::GETS, R"({"t":"rooms","rooms":[{"id":"@room","name":"r","host":"a","players":1,"max":4,
                                 "state":"playing","day":1}]})"}}),
        script("version_and_unknown_room", 1,
               {{'B', Op::SEND, R"({"t":"join","room":"@room","nick":"b","look":[],"ver":"@ver-old"})"},
                {'B', Op::GETS, R"({"t":"error","msg":"Другая версия игры"})"},
                {'B', Op::SEND, R"({"t":"join","room":"zzzzzz","nick":"b","look":[],"ver":"@ver"})"},
                {'B', Op::GETS, R"({"t":"error","msg":"Комната не найдена"})"}}),
        script("kick_and_lowest_free_id", 3,
               {{'A', Op::SEND, R"({"t":"kick","peer":1})"},
                {'A', Op::SEND, R"({"t":"kick","peer":7})"},
                {'A', Op::SEND, R"({"t":"kick","peer":2})"},
                {'B', Op::GETS, R"({"t":"kicked"})"},
                {'A', Op::GETS, R"({"t":"peer_left","peer":2})"},
                {'C', Op::GETS, R"({"t":"peer_left","peer":2})"},
                {'B', Op::SEND, R"({"t":"look","look":[1]})"}, // no longer a member: ignored
                {'D', Op::SEND, R"({"t":"join","room":"@room","nick":"d","look":[],"ver":"@ver"})"},
                {'A', Op::GETS, R"({"t":"peer_joined","peer":2,"nick":"d","look":[]})"},
                {'C', Op::GETS, R"({"t":"peer_joined","peer":2,"nick":"d","look":[]})"},
                {'D', Op::GETS, R"({"t":"joined","peer":2,"room":"@room","info":{"name":"r","state":"lobby"},
                                 "peers":[{"peer":1,"nick":"a","look":[]},{"peer":2,"nick":"d","look":[]},
                                          {"peer":3,"nick":"c","look":[]}]})"}}),
        script("member_leaves_then_host_leaves", 3,
               {{'B', Op::SEND, R"({"t":"leave"})"},
                {'A', Op::GETS, R"({"t":"peer_left","peer":2})"},
                {'C', Op::GETS, R"({"t":"peer_left","peer":2})"},
                {'B', Op::GETS, R"({"t":"left"})"},
                {'A', Op::SEND, R"({"t":"leave"})"},
                {'C', Op::GETS, R"({"t":"room_closed","reason":"host_left"})"},
                {'A', Op::GETS, R"({"t":"left"})"},
                {'C', Op::SEND, R"({"t":"leave"})"}, // the room is gone: ignored
                {'C', Op::SEND, R"({"t":"list","ver":"@ver"})"},
                {'C', Op::GETS, R"({"t":"rooms","rooms":[]})"}}),
        script("socket_drops_count_as_leave", 3,
               {{'B', Op::DROP, ""},
                {'A', Op::GETS, R"({"t":"peer_left","peer":2})"},
                {'C', Op::GETS, R"({"t":"peer_left","peer":2})"},
                {'A', Op::DROP, ""},
                {'C', Op::GETS, R"({"t":"room_closed","reason":"host_left"})"},
                {'C', Op::SEND, R"({"t":"list","ver":"@ver"})"},
                {'C', Op::GETS, R"({"t":"rooms","rooms":[]})"}}),
        script("only_the_host_may", 2,
               {{'B', Op::SEND, R"({"t":"kick","peer":1})"},
                {'B', Op::GETS, R"({"t":"error","msg":"Только хост может это сделать"})"},
                {'B', Op::SEND, R"({"t":"room_state","state":"playing","day":3})"},
                {'B', Op::GETS, R"({"t":"error","msg":"Только хост может это сделать"})"},
                {'C', Op::SEND, R"({"t":"kick","peer":2})"}, // in no room: ignored
                {'C', Op::SEND, R"({"t":"list","ver":"@ver"})"},
                {'C', Op::GETS, R"({"t":"rooms","rooms":[{"id":"@room","name":"r","host":"a","players":2,"max":4,
                                 "state":"lobby","day":0}]})"}}),
        {"looks",
         {{'A', Op::SEND, R"({"t":"create","name":"r","nick":"a","look":[1,2,3,4],"ver":"@ver","max":4})"},
          {'A', Op::GETS, R"({"t":"created","room":"@room","info":{"name":"r"}})"},
          {'B', Op::SEND, R"({"t":"join","room":"@room","nick":"b","look":[1,2.5],"ver":"@ver"})"},
          {'A', Op::GETS, R"({"t":"peer_joined","peer":2,"nick":"b","look":[]})"},
          {'B', Op::GETS, R"({"t":"joined","peer":2,"room":"@room","info":{"name":"r","state":"lobby"},
                           "peers":[{"peer":1,"nick":"a","look":[]},{"peer":2,"nick":"b","look":[]}]})"},
          {'B', Op::SEND, R"({"t":"look","look":[5,-1]})"},
          {'A', Op::GETS, R"({"t":"peer_look","peer":2,"look":[5,-1]})"},
          {'A', Op::SEND, R"({"t":"look","look":"red"})"},
          {'B', Op::GETS, R"({"t":"peer_look","peer":1,"look":[]})"},
          {'A', Op::SEND, R"({"t":"look","look":[1,"2",3]})"},
          {'B', Op::GETS, R"({"t":"peer_look","peer":1,"look":[]})"}}},
        {"names_cleaned",
         {{'A', Op::SEND, R"({"t":"create","name":"\u0001 \u0007 ","nick":"Длинноеимякотороенепомещается",
                           "look":[],"ver":"@ver","max":4})"},
          {'A', Op::GETS, R"({"t":"created","room":"@room","info":{"name":"Комната"}})"},
          {'B', Op::SEND, R"({"t":"join","room":"@room","nick":" \tЁ\u0085ж\u007f ","look":[],"ver":"@ver"})"},
          {'A', Op::GETS, R"({"t":"peer_joined","peer":2,"nick":"Ёж","look":[]})"},
          {'B', Op::GETS, R"({"t":"joined","peer":2,"room":"@room","info":{"name":"Комната","state":"lobby"},
                           "peers":[{"peer":1,"nick":"Длинноеимякотороенеп","look":[]},
                                    {"peer":2,"nick":"Ёж","look":[]}]})"},
          {'C', Op::SEND, R"({"t":"join","room":"@room","nick":"   ","ver":"@ver"})"},
          {'A', Op::GETS, R"({"t":"peer_joined","peer":3,"nick":"Игрок","look":[]})"},
          {'B', Op::GETS, R"({"t":"peer_joined","peer":3,"nick":"Игрок","look":[]})"},
          {'C', Op::GETS, R"({"t":"joined","peer":3,"room":"@room","info":{"name":"Комната","state":"lobby"},
                           "peers":[{"peer":1,"nick":"Длинноеимякотороенеп","look":[]},
                                    {"peer":2,"nick":"Ёж","look":[]},{"peer":3,"nick":"Игрок","look":[]}]})"}}},
        script("join_from_a_room_leaves_it", 2,
               {{'C', Op::SEND, R"({"t":"create","name":"s","nick":"c","look":[],"ver":"@ver","max":4})"},
                {'C', Op::GETS, R"({"t":"created","room":"@room2","info":{"name":"s"}})"},
                {'B', Op::SEND, R"({"t":"join","room":"nosuch","nick":"b","look":[],"ver":"@ver"})"},
                {'B', Op::GETS, R"({"t":"error","msg":"Комната не найдена"})"}, // refused: still in the first room
                {'B', Op::SEND, R"({"t":"join","room":"@room2","nick":"b","look":[],"ver":"@ver"})"},
                {'A', Op::GETS, R"({"t":"peer_left","peer":2})"},
                {'C', Op::GETS, R"({"t":"peer_joined","peer":2,"nick":"b","look":[]})"},
                {'B', Op::GETS, R"({"t":"joined","peer":2,"room":"@room2","info":{"name":"s","state":"lobby"},
                                 "peers":[{"peer":1,"nick":"c","look":[]},{"peer":2,"nick":"b","look":[]}]})"},
                {'A', Op::SEND, R"({"t":"create","name":"t","nick":"a","look":[],"ver":"@ver","max":4})"},
                {'A', Op::GETS, R"({"t":"created","room":"@room3","info":{"name":"t"}})"},
                {'D', Op::SEND, R"({"t":"list","ver":"@ver"})"},
                {'D', Op::GETS, R"({"t":"rooms","rooms":[{"id":"@room2","name":"s","host":"c","players":2,"max":4,
                                 "state":"lobby","day":0},{"id":"@room3","name":"t","host":"a","players":1,"max":4,
                                 "state":"lobby","day":0}]})"}}),
        {"ping_echoes_the_id",
         {{'A', Op::SEND, R"({"t":"ping","id":1767143725123})"},
          {'A', Op::GETS, R"({"t":"pong","id":1767143725123})"},
          {'A', Op::SEND, R"({"t":"ping","id":18446744073709551615})"},
          {'A', Op::GETS, R"({"t":"pong","id":18446744073709551615})"}}},
    };
    return table;
}

// Strings starting with "@" in `want` are variables: bound to a 6-character room id on first sight.
bool matches(const json& want, const json& got, std::map<std::string, std::string>& vars)
{
    // with_version has already replaced "@ver", so what still starts with "@" names a room.
    if (want.is_string() && want.get<std::string>().starts_with("@")) {
        // get_ref below throws on a value that is not a string, so a wrong type has to end as a
        // mismatch here.
        if (!got.is_string())
            return false;
        const auto& name = want.get_ref<const std::string&>();
        const auto& value = got.get_ref<const std::string&>();
        // A variable seen before must carry the same id: once the created answer binds "@room" to,
        // say, "k3x9ab", the joined answer and the list must name "k3x9ab" too.
        if (auto it = vars.find(name); it != vars.end())
            return it->second == value;
        if (value.size() != 6 || value.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789") != std::string::npos)
            return false;
        for (const auto& [other, bound] : vars) {
            if (bound == value)
                return false; // two rooms never share an id
        }
        // The binding outlives this message: later SEND steps get the id through substitute. It
        // stays even if another field of the same message then fails to match.
        vars[name] = value;
        return true;
    }
    // Equal sizes plus a lookup of each wanted key mean that an additional field in the answer is
    // a mismatch too, not just a missing one. The type check must hold before `got` is indexed.
    if (want.is_object() || want.is_array()) {
        if (want.type() != got.type() || want.size() != got.size())
            return false;
        // Arrays match by position, so the order is part of the expectation:
        // "join_from_a_room_leaves_it" wants "@room2" listed before "@room3".
        if (want.is_array()) {
            for (std::size_t i = 0; i < want.size(); ++i) {
                if (!matches(want[i], got[i], vars))
                    return false;
            }
            return true;
        }
        for (const auto& [key, value] : want.items()) {
            // contains() goes first because operator[] on a const json object has undefined
            // behaviour for a missing key.
            if (!got.contains(key) || !matches(value, got[key], vars))
                return false;
        }
        return true;
    }
    // Plain strings, numbers, booleans and null end here. nlohmann compares numbers by value
    // across its number types, so 1 equals 1.0.
    return want == got;
}

// Works on its own copy and returns it, so the parsed step stays as it was. Only values are
// replaced; object keys are left alone.
json substitute(json msg, const std::map<std::string, std::string>& vars)
{
    if (msg.is_string()) {
        // The whole string has to be a bound name, so "@room2" is not taken for "@room" followed
        // by a "2". An unbound name is sent as it stands.
        auto it = vars.find(msg.get<std::string>());
        return it != vars.end() ? json(it->second) : msg;
    }
    if (msg.is_structured()) {
        for (auto& v : msg)
            v = substitute(v, vars);
    }
    return msg;
}

// Replaces inside the raw text, before parsing, so a suffix survives: in
// "version_and_unknown_room" the string "@ver-old" becomes "test-version_and_unknown_room-old".
// `ver` goes in unescaped and must not hold quotes or backslashes.
std::string with_version(std::string text, const std::string& ver)
{
    for (auto at = text.find("@ver"); at != std::string::npos; at = text.find("@ver", at + ver.size()))
        text.replace(at, 4, ver);
    return text;
}

class RelayRooms : public WithRelay<::testing::TestWithParam<Scenario>> {};

// Connects four peers, plays the steps in order, then checks that the peers still connected have
// nothing left to receive. ASSERT stops the scenario; EXPECT lets the script go on and show later
// mismatches.
TEST_P(RelayRooms, Script)
{
    ASSERT_TRUE(relay->running());
    const Scenario& sc = GetParam();
    const std::string ver = std::string("test-") + sc.name;
    // All four connect even when the script uses fewer, so the final check also shows that
    // bystanders receive nothing.
    std::array<std::unique_ptr<TestPeer>, 4> peers;
    for (auto& p : peers) {
        p = std::make_unique<TestPeer>();
        ASSERT_TRUE(p->connect(relay->url()));
    }
    std::map<std::string, std::string> vars;
    for (std::size_t i = 0; i < sc.steps.size(); ++i) {
        const Step& step = sc.steps[i];
        SCOPED_TRACE("step " + std::to_string(i) + " by " + step.who);
        auto& peer = peers[static_cast<std::size_t>(step.who - 'A')];
        // A dropped player has a null pointer, so a script that uses it again stops here instead
        // of dereferencing it.
        ASSERT_TRUE(peer);
        if (step.op == Op::DROP) {
            peer.reset(); // no closing handshake: the socket just goes away
            continue;
        }
        // "playing_room_refuses_joins" needs this: A's room_state gets no answer, and without the
        // wait B's join on another connection could be handled first and let B into the lobby.
        if (step.op == Op::SYNC) {
            const auto before = peer->barrier();
            ASSERT_TRUE(before);
            EXPECT_TRUE(before->empty()) << "an answer the script does not expect";
            continue;
        }
        // Must stay below the DROP and SYNC branches, as json::parse throws on their empty text.
        const json msg = json::parse(with_version(step.msg, ver));
        if (step.op == Op::SEND) {
            // Only SEND gets the ids filled in; a GETS message keeps its variables so that matches
            // can bind them. Several SENDs may follow each other without a wait, as A's three
            // kicks do.
            peer->send(substitute(msg, vars));
            continue;
        }
        // Takes the next message of this one player. An unexpected message therefore fails at the
        // step where it turns up, while the order between two players' messages is not checked.
        const auto got = peer->wait_json();
        ASSERT_TRUE(got) << "nothing arrived, wanted " << msg.dump();
        EXPECT_TRUE(matches(msg, *got, vars)) << "wanted " << msg.dump() << "\n   got " << got->dump();
    }
    // `live` and `names` grow together, so one index serves both after drops: when A and B are
    // gone, index 0 is C and `names` is "CD".
    std::vector<TestPeer*> live;
    std::string names;
    for (std::size_t i = 0; i < peers.size(); ++i) {
        if (peers[i]) {
            live.push_back(peers[i].get());
            names += static_cast<char>('A' + i);
        }
    }
    // Returns one list per entry of `live`, in the same order. B's look after the kick in
    // "kick_and_lowest_free_id" has no later GETS for B, so an answer to it would show only here.
    const auto extra = settle(live);
    ASSERT_TRUE(extra) << "relay stopped answering";
    for (std::size_t i = 0; i < live.size(); ++i) {
        for (const auto& m : (*extra)[i])
            ADD_FAILURE() << names[i] << " got more than the script says: " << m.text();
    }
}

// The generator names the cases, so one scenario can be run alone with a filter such as
// Scenarios/RelayRooms.Script/full_room.
INSTANTIATE_TEST_SUITE_P(Scenarios, RelayRooms, ::testing::ValuesIn(scenarios()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace nettest
