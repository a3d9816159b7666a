// A networked run through the real relay: this process plays one member with the whole game scene
// (GameScene and its NetGame, as a player reaches them); the other members are bare Nets that the
// tests drive message by message.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/scene/node3d.h"
#include "game/build/build_mode.h"
#include "game/build/camp.h"
#include "game/build/turret.h"
#include "game/core/capabilities.h"
#include "game/core/core_fixture.h"
#include "game/core/game_state.h"
#include "game/creatures/enemy.h"
#include "game/creatures/enemy_spawner.h"
#include "game/creatures/gull_colony.h"
#include "game/creatures/wildlife.h"
#include "game/gather/forage.h"
#include "game/gather/forage_service.h"
#include "game/gather/log3d.h"
#include "game/gather/rock3d.h"
#include "game/gather/tree3d.h"
#include "game/net/net.h"
#include "game/replication/net_game.h"
#include "game/net/protocol.h"
#include "game/net/msg_build.h"
#include "game/net/msg_creatures.h"
#include "game/net/msg_gather.h"
#include "game/net/msg_trade.h"
#include "game/net/msg_world.h"
#include "game/replication/remote_player.h"
#include "game/scenes/game_scene.h"
#include "game/trade/merchant.h"
#include "game/trade/merchant_boat.h"
#include "game/world/day_cycle.h"
#include "game/world/island3d.h"
#include "net/relay_process.h"
#include "net/with_relay.h"

using eng::Array;
using eng::Vec3;
using game::Cost;
using game::GameScene;
using game::Net;
using game::NetGame;
namespace msg = game::proto::msg;

namespace {

// Another member: a Net of its own and every game message it heard.
struct Member {
    std::unique_ptr<Net> net = std::make_unique<Net>();
    struct Heard {
        int from;
        std::string type;
        Array args;
    };
    std::vector<Heard> heard;
    explicit Member(std::initializer_list<const char*> types = {}) { listen(types); }
    void listen(std::initializer_list<const char*> types) {
        for (const char* t : types) {
            std::string type = t;
            net->on(type, [this, type](int s, const Array& a) { heard.push_back({s, type, a}); });
        }
    }
    int count(const std::string& type) const {
        int n = 0;
        for (const auto& h : heard) n += h.type == type;
        return n;
    }
    const Heard* last(const std::string& type) const {
        for (auto it = heard.rbegin(); it != heard.rend(); ++it)
            if (it->type == type) return &*it;
        return nullptr;
    }
};

// What the host sends that the tests listen for.
const std::initializer_list<const char*> FROM_HOST = {msg::GO, msg::OVER, msg::PLAYER, msg::STRUCT_HP, msg::CLOCK,
                                                      msg::TREE_FX, msg::TREE_FALL, msg::STRUCT_SPAWN, msg::REFUND,
                                                      msg::TURRET_LEVEL, msg::STRUCT_REPAIRED, msg::CAMP_LEVEL};
const std::initializer_list<const char*> FROM_CLIENT = {msg::LOADED, msg::DOWN, msg::UP, msg::PLAYER};

class NetGameRunTest : public nettest::WithRelay<game_test::CoreFixture> {
protected:
    void SetUp() override {
        CoreFixture::SetUp();
        ASSERT_TRUE(relay && relay->running());
        use_relay(relay->url());
        tree->register_scene("game", [] { return std::make_unique<GameScene>(); });
        tree->register_scene("main_menu", [] { return std::make_unique<eng::Node>("MainMenu"); });
    }
    void use_relay(const std::string& url) { settings->set_v("server", url); }

    // Frames of the whole tree (this member) and the others' Nets until `done` or `limit_s` real seconds.
    // The limit is generous: under a sanitizer on a busy machine a whole run's frame can take a tenth of a
    // second, and the relay is real, so only real time can bound the wait.
    // With `real_time` set, no frame starts sooner than 1/60 s after the last.
    bool pump(const std::vector<Member*>& others, const std::function<bool()>& done, double limit_s = 20.0) {
        using Clock = std::chrono::steady_clock;
        const auto end = Clock::now() + std::chrono::duration<double>(limit_s);
        const auto step = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60.0));
        auto due = Clock::now();
        while (Clock::now() < end) {
            tree->step_frame(1.0 / 60.0);
            for (Member* m : others) m->net->_process(1.0 / 60.0);
            if (done()) return true;
            if (real_time) {
                due = std::max(due + step, Clock::now());
                std::this_thread::sleep_until(due);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return false;
    }
    // The relay's handshake and answers take real time, and a connection that has not opened within
    // CONNECT_TIMEOUT game seconds is given up: a room is met in frames no faster than real time, as
    // in the game.
    struct RealTime {
        bool& on;
        bool was;
        explicit RealTime(bool& flag) : on(flag), was(flag) { on = true; }
        ~RealTime() { on = was; }
    };
    bool real_time = false;
    // `n` frames at most, also when nothing is awaited.
    void frames(const std::vector<Member*>& others, int n) {
        int left = n;
        pump(others, [&] { return --left <= 0; }, 60.0);
    }
    std::string scene_name() const { return tree->get_current_scene() ? tree->get_current_scene()->get_name() : ""; }

    // Until this process and `members` are in one room and each sees all of them. The host hearing of
    // a member is not enough: the member hears its own "joined" on its own connection, which the relay
    // may serve later, and a Net outside a room sends nothing.
    bool all_in_room(const std::vector<Member*>& members) {
        return pump(members, [&] {
            const size_t n = members.size() + 1;
            if (!net->in_room || net->peers.size() != n) return false;
            for (Member* m : members)
                if (!m->net->in_room || m->net->peers.size() != n) return false;
            return true;
        });
    }
    // This process hosts a room that `members` join; the run starts and the game scene is entered.
    bool host_with(const std::vector<Member*>& members, bool enter = true) {
        const RealTime meeting(real_time);
        net->create_room("Остров");
        if (!pump(members, [&] { return net->in_room; })) return false;
        for (Member* m : members) m->net->join_room(net->room_id);
        if (!all_in_room(members)) return false;
        net->start_game();
        return !enter || enter_game(members);
    }
    // `host` hosts a room that this process joins; the run starts.
    bool join(Member& host, const std::vector<Member*>& others = {}, bool enter = true) {
        std::vector<Member*> all{&host};
        all.insert(all.end(), others.begin(), others.end());
        const RealTime meeting(real_time);
        host.net->create_room("Чужой");
        if (!pump(all, [&] { return host.net->in_room; })) return false;
        net->join_room(host.net->room_id);
        for (Member* m : others) m->net->join_room(host.net->room_id);
        if (!all_in_room(all)) return false;
        int64_t seed = -1;
        net->game_started.connect([&seed](int64_t s) { seed = s; }, eng::CONNECT_ONE_SHOT);
        host.net->start_game();
        if (!pump(all, [&] { return seed >= 0; })) return false;
        return !enter || enter_game(all);
    }
    // The game scene as a player enters it: built a step a frame. Its first steps run; it is not built.
    GameScene* enter_building() {
        tree->register_scene("game", [] {
            auto s = std::make_unique<GameScene>();
            s->build_over_frames = true;
            return s;
        });
        tree->change_scene("game");
        for (int i = 0; i < 3; ++i) tree->step_frame(1.0 / 60.0);
        auto* scene = dynamic_cast<GameScene*>(tree->get_current_scene());
        return scene && !scene->built() && !NetGame::inst ? scene : nullptr;
    }
    // Only the Nets run (the scene's build stays where it is) until `done`, or 20 real seconds. Their
    // frames keep to real time: a Net's frame is cheap, and unpaced its 1/60 s steps ran many times
    // faster than the clock, so a relay that answered a little late on a busy machine counted as silent
    // for the Nets' 30 s and the connection was given up with what it carried.
    bool nets_until(const std::vector<Member*>& others, const std::function<bool()>& done) {
        using Clock = std::chrono::steady_clock;
        const auto step = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60.0));
        const auto end = Clock::now() + std::chrono::seconds(20);
        auto due = Clock::now();
        while (Clock::now() < end) {
            for (Member* m : others) m->net->_process(1.0 / 60.0);
            net->_process(1.0 / 60.0);
            if (done()) return true;
            due = std::max(due + step, Clock::now());
            std::this_thread::sleep_until(due);
        }
        return false;
    }
    // Until this one holds `n` messages.
    bool hold_until(const std::vector<Member*>& others, size_t n) {
        return nets_until(others, [&] { return net->held() + static_cast<size_t>(net->dropped) >= n; });
    }
    // What the lobby does on "start": the game scene, which builds the run and its NetGame.
    bool enter_game(const std::vector<Member*>& others) {
        tree->change_scene("game");
        if (!pump(others, [] { return NetGame::inst != nullptr; })) return false;
        frames(others, 1);  // its first frame draws the overlay
        return true;
    }
    bool started(Member& client) {
        client.net->send(1, msg::LOADED);
        return pump({&client}, [&] { return NetGame::inst && !NetGame::inst->waiting && client.count(msg::GO) > 0; });
    }
};

}  // namespace

TEST_F(NetGameRunTest, HostWaitsForLoadedAnswersALateOneAndRestarts) {
    Member b(FROM_HOST);
    ASSERT_TRUE(host_with({&b}));
    NetGame* ng = NetGame::inst;
    EXPECT_TRUE(ng->waiting);
    EXPECT_TRUE(net->active);
    EXPECT_EQ(ng->notice_text(), "Ждём игроков… 1 / 2");
    frames({&b}, 90);
    EXPECT_TRUE(ng->waiting) << "the host waits for every member";
    EXPECT_EQ(b.count(msg::CLOCK), 0) << "no streams while waiting";

    // The host's greeting as it starts: it is gone again before a far member hears "go".
    b.net->send(1, msg::LOADED);
    ASSERT_TRUE(pump({&b}, [&] { return !ng->waiting; }));
    EXPECT_EQ(ng->toast_text(), "Все на острове — удачи!");
    EXPECT_EQ(ng->notice_text(), "");
    ASSERT_TRUE(started(b));
    EXPECT_EQ(b.last(msg::GO)->from, 1);
    // The streams begin: the clock and the structures' hit points once a second.
    ASSERT_TRUE(pump({&b}, [&] { return b.count(msg::CLOCK) > 0 && b.count(msg::STRUCT_HP) > 0; }));

    // A "loaded" after the start is answered with "go" to that member alone.
    const int gos = b.count(msg::GO);
    b.net->send(1, msg::LOADED);
    ASSERT_TRUE(pump({&b}, [&] { return b.count(msg::GO) > gos; }));

    // A restart reloads the scene with a fresh replication that waits again.
    b.listen({msg::START});
    net->start_game();
    ASSERT_TRUE(pump({&b}, [&] { return NetGame::inst && NetGame::inst->waiting && NetGame::inst->loaded().size() == 1; }));
    EXPECT_EQ(scene_name(), "GameScene");
    ASSERT_TRUE(started(b));
}

TEST_F(NetGameRunTest, ClientWaitsForGoAndSaysLoadedAgain) {
    Member h(FROM_CLIENT);
    ASSERT_TRUE(join(h));
    NetGame* ng = NetGame::inst;
    EXPECT_TRUE(ng->waiting);
    EXPECT_EQ(ng->notice_text(), "Ждём игроков…");
    // Its first word may reach a host still building; it repeats itself until "go".
    ASSERT_TRUE(pump({&h}, [&] { return h.count(msg::LOADED) >= 2; }));
    EXPECT_TRUE(ng->waiting) << "a client never starts by itself";
    h.net->to_all(msg::GO);
    ASSERT_TRUE(pump({&h}, [&] { return !ng->waiting; }));
    // What it said before it heard "go" may still be on its way: its first state, sent after, comes after it.
    ASSERT_TRUE(pump({&h}, [&] { return h.count(msg::PLAYER) > 0; }));
    const int said = h.count(msg::LOADED);
    frames({&h}, 240);
    EXPECT_EQ(h.count(msg::LOADED), said) << "quiet once started";
}

// A guest's run built over frames hears what the host said meanwhile once its handlers exist, in the
// order it was said: a tree felled and regrown, another felled, a rock broken, the clock three times,
// the host's place and its "go".
TEST_F(NetGameRunTest, AGuestBuiltOverFramesTakesWhatTheHostSaidMeanwhileInOrder) {
    Member h(FROM_CLIENT);
    ASSERT_TRUE(join(h, {}, false));
    GameScene* scene = enter_building();
    ASSERT_TRUE(scene);
    EXPECT_TRUE(net->holding());
    const Vec3 far(1000.0f, 0.0f, 0.0f);
    h.net->to_all(msg::TREE_FALL, {{"id", 0}, {"from", far}, {"by", 1}, {"settled", true}});
    h.net->to_all(msg::TREE_GROW, {{"id", 0}});
    h.net->to_all(msg::TREE_FALL, {{"id", 1}, {"from", far}, {"by", 1}, {"settled", true}});
    h.net->to_all(msg::ROCK_BREAK, {{"id", 0}, {"by", 1}, {"settled", true}});
    for (double t : {5.0, 7.0, 9.0}) h.net->to_all(msg::CLOCK, {{"phase", 0}, {"t", t}, {"day", 1}});
    const Vec3 at(3.0f, 40.0f, -2.0f);
    h.net->to_all(msg::PLAYER, {{"pos", at}, {"yaw", 0.5}, {"pitch", 0.0}, {"tool", 0}, {"hp", 80.0}, {"down", false}});
    h.net->to_all(msg::GO);
    ASSERT_TRUE(hold_until({&h}, 9));
    EXPECT_FALSE(scene->built()) << "held while the run is built";

    ASSERT_TRUE(pump({&h}, [&] { return NetGame::inst && !NetGame::inst->waiting; }));
    NetGame* ng = NetGame::inst;
    EXPECT_FALSE(net->holding());
    EXPECT_EQ(net->held(), 0u);
    EXPECT_EQ(net->dropped, 0);
    EXPECT_NE(ng->objects.trees[0]->state, game::Tree3D::STUMP) << "regrown after its fall";
    EXPECT_EQ(ng->objects.trees[1]->state, game::Tree3D::STUMP);
    EXPECT_EQ(ng->objects.rocks[0]->state, game::Rock3D::BROKEN);
    ASSERT_TRUE(scene->cycle());
    EXPECT_NEAR(scene->cycle()->t, 9.0, 0.5) << "the last clock";
    ASSERT_TRUE(ng->puppets.count(1) && ng->puppets[1].get());
    EXPECT_LT(glm::length(ng->puppets[1]->reported_position() - at), 0.01f);
    // The guest's "loaded" goes through the relay after its run stands: on a busy machine it may
    // still be on its way when the held "go" has already started the run.
    EXPECT_TRUE(pump({&h}, [&] { return h.count(msg::LOADED) >= 1; })) << "the guest's \"loaded\" never came";
}

// The host's half: a guest's "loaded" that came while the host's run was being built starts the run
// as soon as it stands.
TEST_F(NetGameRunTest, AHostBuiltOverFramesStartsOnALoadedThatCameMeanwhile) {
    Member b(FROM_HOST);
    ASSERT_TRUE(host_with({&b}, false));
    ASSERT_TRUE(enter_building());
    b.net->send(1, msg::LOADED);
    ASSERT_TRUE(hold_until({&b}, 1));
    // The member never says it again: only the held word can start the run.
    ASSERT_TRUE(pump({&b}, [&] { return NetGame::inst && !NetGame::inst->waiting && b.count(msg::GO) == 1; }));
}

// More than the hold takes: the run cannot go on in step with the others, so it says why, leaves the
// room and returns to the menu instead of playing on without what it missed.
TEST_F(NetGameRunTest, AGuestWhoseHoldOverflowsLeavesTheRoomAndSaysWhy) {
    Member h(FROM_CLIENT);
    ASSERT_TRUE(join(h, {}, false));
    net->hold_max_messages = 3;
    ASSERT_TRUE(enter_building());
    for (double t : {1.0, 2.0, 3.0, 4.0, 5.0}) h.net->to_all(msg::CLOCK, {{"phase", 0}, {"t", t}, {"day", 1}});
    ASSERT_TRUE(hold_until({&h}, 5));
    EXPECT_EQ(net->dropped, 2) << "those past the bound";
    ASSERT_TRUE(pump({&h}, [&] { return NetGame::inst != nullptr; }));
    EXPECT_EQ(net->dropped, 5) << "and what was held, never handled";
    EXPECT_EQ(NetGame::inst->notice_text(), "Слишком много сообщений за время загрузки\nВозвращаемся в меню…");
    EXPECT_FALSE(net->in_room);
    EXPECT_FALSE(net->active);
    ASSERT_TRUE(pump({&h}, [&] { return h.net->peers.size() == 1; })) << "the host sees the member leave";
    ASSERT_TRUE(pump({&h}, [&] { return scene_name() == "MainMenu"; }));
    EXPECT_EQ(net->farewell, "Слишком много сообщений за время загрузки");
}

// The room closed while the run was being built: once built, it says so and returns to the menu, as a
// run that stands does, instead of waiting for a host that is gone.
TEST_F(NetGameRunTest, AGuestWhoseRoomClosedWhileItWasBuiltSaysSo) {
    Member h(FROM_CLIENT);
    ASSERT_TRUE(join(h, {}, false));
    ASSERT_TRUE(enter_building());
    h.net->leave_room();
    ASSERT_TRUE(nets_until({}, [&] { return !net->in_room; }));
    ASSERT_TRUE(pump({}, [&] { return NetGame::inst != nullptr; }));
    EXPECT_EQ(NetGame::inst->notice_text(), "Хост закрыл комнату\nВозвращаемся в меню…");
    ASSERT_TRUE(pump({}, [&] { return scene_name() == "MainMenu"; }));
}

TEST_F(NetGameRunTest, ClientRequestsGoThroughTheHostAndRefusalsReturnWhatTheyCarried) {
    Member b(FROM_HOST);
    ASSERT_TRUE(host_with({&b}));
    ASSERT_TRUE(started(b));
    NetGame* ng = NetGame::inst;

    // A tree felled by the client's blows: no "tfx" back to it, "tf" naming it to everyone.
    ASSERT_FALSE(ng->objects.trees.empty());
    game::Tree3D* t = ng->objects.trees[0].get();
    const Vec3 at = t->get_global_position();
    for (int i = 0; i < 40 && b.count(msg::TREE_FALL) == 0; ++i) {
        b.net->send(1, msg::TREE_HIT,
                    {{"id", 0}, {"damage", 50.0}, {"from", at + Vec3(1.0f, 1.0f, 0.0f)}, {"at", at + Vec3(0.3f, 1.0f, 0.0f)}});
        pump({&b}, [&] { return b.count(msg::TREE_FALL) > 0; }, 0.2);
    }
    ASSERT_EQ(b.count(msg::TREE_FALL), 1);
    EXPECT_EQ(b.last(msg::TREE_FALL)->args[0].as_int(), 0);
    EXPECT_EQ(b.last(msg::TREE_FALL)->args[2].as_int(), 2) << "the logs are the feller's";
    EXPECT_EQ(b.count(msg::TREE_FX), 0) << "the hitter already showed its hits";

    // Building: a refused place gives back what the request carried.
    game::Island3D* island = dynamic_cast<game::Island3D*>(gs->island_link());
    ASSERT_TRUE(island);
    const Cost claimed{{"coins", 900}};
    b.net->send(1, msg::BUILD,
                {{"kind", "turret"}, {"pos", Vec3(400.0f, 1.0f, 0.0f)}, {"yaw", 0.0}, {"paid", claimed.to_variant()}});
    ASSERT_TRUE(pump({&b}, [&] { return b.count(msg::REFUND) == 1; }));
    Cost back;
    ASSERT_TRUE(Cost::from_variant(b.last(msg::REFUND)->args[0], back));
    EXPECT_EQ(back, claimed);
    EXPECT_EQ(b.last(msg::REFUND)->from, 1);

    // A turret of the client's, built through the host, announced with its owner.
    game::Turret* mine = nullptr;
    const Vec3 camp = gs->camp_node() ? dynamic_cast<eng::Node3D*>(gs->camp_node())->get_global_position() : Vec3(0);
    for (float r = 7.0f; r < 30.0f && !mine; r += 1.5f)
        for (int k = 0; k < 12 && !mine; ++k) {
            const float a = static_cast<float>(k) * 0.52f;
            Vec3 p = camp + Vec3(std::cos(a) * r, 0.0f, std::sin(a) * r);
            p.y = island->height_at(p);
            const int spawned = b.count(msg::STRUCT_SPAWN), refunds = b.count(msg::REFUND);
            b.net->send(1, msg::BUILD, {{"kind", "turret"}, {"pos", p}, {"yaw", 0.0}, {"paid", claimed.to_variant()}});
            pump({&b}, [&] { return b.count(msg::STRUCT_SPAWN) > spawned || b.count(msg::REFUND) > refunds; }, 2.0);
            if (b.count(msg::STRUCT_SPAWN) > spawned)
                for (eng::Node* n : tree->get_nodes_in_group("turrets"))
                    if (auto* tu = dynamic_cast<game::Turret*>(n); tu && tu->owner_peer == 2) mine = tu;
        }
    ASSERT_TRUE(mine) << "some place near the camp takes a turret";
    const auto* ss = b.last(msg::STRUCT_SPAWN);
    EXPECT_EQ(ss->args[0].as_int(), mine->net_id);
    EXPECT_EQ(ss->args[1].as_string(), "turret");
    EXPECT_EQ(ss->args[4].as_int(), 2);

    // Repair: a whole turret is refunded the payment; a damaged one is repaired for all.
    const int refunds = b.count(msg::REFUND);
    b.net->send(1, msg::TURRET_REPAIR, {{"id", mine->net_id}, {"fraction", 0.25}, {"paid", Cost{{"wood", 50}}.to_variant()}});
    ASSERT_TRUE(pump({&b}, [&] { return b.count(msg::REFUND) > refunds; }));
    EXPECT_EQ(b.last(msg::REFUND)->args[0], (Cost{{"wood", 50}}.to_variant()));
    mine->hp = mine->max_hp * 0.3;
    // More than half the maximum at once is past the row: dropped and counted, nothing repaired.
    const int dropped = net->dropped;
    b.net->send_unchecked(1, msg::TURRET_REPAIR, Array{mine->net_id, 0.9, Cost{{"wood", 2}}.to_variant()});
    ASSERT_TRUE(pump({&b}, [&] { return net->dropped > dropped; }));
    EXPECT_NEAR(mine->hp, mine->max_hp * 0.3, 1e-6);
    b.net->send(1, msg::TURRET_REPAIR, {{"id", mine->net_id}, {"fraction", 0.5}, {"paid", Cost{{"wood", 2}}.to_variant()}});
    ASSERT_TRUE(pump({&b}, [&] { return b.count(msg::STRUCT_REPAIRED) == 1; }));
    EXPECT_NEAR(mine->hp, mine->max_hp * 0.8, 1e-6) << "at most half the maximum at once";

    // Upgrade: the first buyer of a level gets it, the second its payment back.
    b.net->send(1, msg::TURRET_UPGRADE, {{"level", 0}, {"spec", ""}, {"paid", Cost{{"coins", 40}, {"stone", 16}}.to_variant()}});
    ASSERT_TRUE(pump({&b}, [&] { return b.count(msg::TURRET_LEVEL) == 1; }));
    EXPECT_EQ(gs->turret_level, 1);
    const int earned = gs->coins_earned;
    b.net->send(1, msg::TURRET_UPGRADE, {{"level", 0}, {"spec", ""}, {"paid", Cost{{"coins", 999}}.to_variant()}});
    ASSERT_TRUE(pump({&b}, [&] { return b.count(msg::REFUND) > refunds + 1; }));
    EXPECT_EQ(b.last(msg::REFUND)->args, (Array{Cost{{"coins", 999}}.to_variant(), "Турели уже улучшили"}));
    EXPECT_EQ(gs->coins_earned, earned);
}

TEST_F(NetGameRunTest, DownsAndTheLossOfTheWholeTeam) {
    Member b(FROM_HOST), c(FROM_HOST);
    ASSERT_TRUE(host_with({&b, &c}));
    c.net->send(1, msg::LOADED);
    ASSERT_TRUE(started(b));
    NetGame* ng = NetGame::inst;

    b.net->send(1, msg::DOWN);
    c.net->send(1, msg::DOWN);
    ASSERT_TRUE(pump({&b, &c}, [&] { return ng->down_peers.size() == 2; }));
    c.net->send(1, msg::UP);
    ASSERT_TRUE(pump({&b, &c}, [&] { return ng->down_peers == std::set<int>{b.net->my_id}; }));

    // The host's own down: its explanatory toast only, the six-element state to all, no loss yet.
    gs->damage_player(1000.0, Vec3(0), false);
    ASSERT_TRUE(gs->dead);
    EXPECT_EQ(ng->toast_text(), "Ты упал! Товарищ может поднять тебя, иначе встанешь на рассвете");
    const auto short_state = [&]() -> const Member::Heard* {
        for (const auto& h : b.heard)
            if (h.type == msg::PLAYER && h.args.size() == 6) return &h;
        return nullptr;
    };
    ASSERT_TRUE(pump({&b, &c}, [&] { return short_state() != nullptr; }));
    EXPECT_EQ(short_state()->args[4], eng::Variant(0.0));
    EXPECT_EQ(short_state()->args[5], eng::Variant(true));
    EXPECT_FALSE(gs->game_over);
    EXPECT_EQ(ng->notice_text().rfind("Ты упал\nВстанешь на рассвете: ", 0), 0u) << ng->notice_text();

    // The last one standing goes down: every member is down, the run is lost for all.
    c.net->send(1, msg::DOWN);
    ASSERT_TRUE(pump({&b, &c}, [&] { return c.count(msg::OVER) > 0; }));
    EXPECT_TRUE(gs->game_over);
    EXPECT_EQ(gs->lose_reason, "player");
    EXPECT_EQ(c.last(msg::OVER)->args, (Array{"player"}));
}

TEST_F(NetGameRunTest, ClientTakesTheHostsEndOfTheRun) {
    Member h(FROM_CLIENT);
    ASSERT_TRUE(join(h));
    h.net->to_all(msg::GO);
    ASSERT_TRUE(pump({&h}, [&] { return !NetGame::inst->waiting; }));
    h.net->send_unchecked(0, msg::OVER, {"kraken?"});  // not a reason: ignored
    h.net->to_all(msg::OVER, {{"reason", "win"}});
    ASSERT_TRUE(pump({&h}, [&] { return gs->game_over; }));
    EXPECT_TRUE(gs->won);
    // The host plays on: so does this member, with nobody counted down any more.
    NetGame::inst->down_peers = {1};
    h.net->to_all(msg::ENDLESS);
    ASSERT_TRUE(pump({&h}, [&] { return gs->endless; }));
    EXPECT_FALSE(gs->game_over);
    EXPECT_TRUE(NetGame::inst->down_peers.empty());
}

TEST_F(NetGameRunTest, AMemberLeavingMidRunIsNamedAndMayEndTheRun) {
    Member b(FROM_HOST);
    ASSERT_TRUE(host_with({&b}));
    ASSERT_TRUE(started(b));
    NetGame* ng = NetGame::inst;
    // Every member has an avatar from the start; its nick is the one the member showed.
    ASSERT_EQ(ng->puppets.count(2), 1u);
    game::RemotePlayer* avatar = ng->puppets[2].get();
    ASSERT_TRUE(avatar);
    avatar->nick = "Боб";
    eng::Handle<game::RemotePlayer> gone(avatar);

    // The host is down; the only one up leaves, so the rest are all down.
    gs->damage_player(1000.0, Vec3(0), false);
    frames({&b}, 5);
    EXPECT_FALSE(gs->game_over);
    b.net->leave_room();
    ASSERT_TRUE(pump({&b}, [&] { return net->peers.size() == 1; }));
    frames({&b}, 2);
    EXPECT_EQ(ng->toast_text(), "Боб покинул остров") << "named from the avatar, which outlives the member";
    EXPECT_FALSE(gone.get()) << "the avatar is gone";
    EXPECT_TRUE(ng->puppets.empty());
    EXPECT_TRUE(gs->game_over);
    EXPECT_EQ(gs->lose_reason, "player");
}

TEST_F(NetGameRunTest, TheRoomClosingReturnsToTheMenu) {
    struct Case {
        const char* how;
        const char* notice;
    };
    // The lost connection first: this Net is not yet online with the shared relay.
    const Case cases[] = {
        {"connection lost", "Связь с сервером потеряна\nВозвращаемся в меню…"},
        {"host leaves", "Хост закрыл комнату\nВозвращаемся в меню…"},
        {"kicked", "Тебя исключили\nВозвращаемся в меню…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const std::string how = c.how;
        std::unique_ptr<nettest::RelayProcess> own;
        if (how == "connection lost") {
            own = std::make_unique<nettest::RelayProcess>();
            ASSERT_TRUE(own->running());
            use_relay(own->url());
        }
        Member h(FROM_CLIENT);
        ASSERT_TRUE(join(h));
        h.net->to_all(msg::GO);
        ASSERT_TRUE(pump({&h}, [&] { return NetGame::inst && !NetGame::inst->waiting; }));
        if (how == "host leaves")
            h.net->leave_room();
        else if (how == "kicked")
            h.net->kick(net->my_id);
        else
            own.reset();
        ASSERT_TRUE(pump({&h}, [&] { return NetGame::inst && NetGame::inst->leaving(); }, 20.0));
        EXPECT_EQ(NetGame::inst->notice_text(), c.notice);
        EXPECT_FALSE(net->active);
        frames({&h}, 60);
        EXPECT_EQ(scene_name(), "GameScene") << "the notice stays a moment";
        ASSERT_TRUE(pump({&h}, [&] { return scene_name() == "MainMenu"; }));
        EXPECT_EQ(NetGame::inst, nullptr);
        if (net->in_room) net->leave_room();
        use_relay(relay->url());
    }
}

namespace {
// Every tree's and rock's network id with where it stands.
std::vector<std::pair<int, Vec3>> numbering(const NetGame& ng) {
    std::vector<std::pair<int, Vec3>> out;
    for (const auto& t : ng.objects.trees) out.emplace_back(t.get()->net_id, t.get()->get_global_position());
    for (const auto& r : ng.objects.rocks) out.emplace_back(100000 + r.get()->net_id, r.get()->get_global_position());
    return out;
}
}  // namespace

TEST_F(NetGameRunTest, NumberingIsTheSameOnEveryPeerForOneSeed) {
    Member b(FROM_HOST);
    ASSERT_TRUE(host_with({&b}));
    const auto as_host = numbering(*NetGame::inst);
    ASSERT_GT(as_host.size(), 50u);
    EXPECT_EQ(as_host[0].first, 0);
    EXPECT_EQ(as_host[1].first, 1);
    const int64_t seed = net->world_seed;
    net->leave_room();
    tree->change_scene("main_menu");
    frames({&b}, 2);
    // The same island as a client with another id: the same ids on the same trees and rocks.
    net->in_room = true;
    net->my_id = 3;
    net->world_seed = seed;
    ASSERT_TRUE(enter_game({&b}));
    EXPECT_TRUE(net->is_client());
    EXPECT_EQ(numbering(*NetGame::inst), as_host);
}

TEST_F(NetGameRunTest, HostStartsWithoutAMemberThatNeverLoads) {
    Member b(FROM_HOST), c(FROM_HOST);
    ASSERT_TRUE(host_with({&b, &c}));
    NetGame* ng = NetGame::inst;
    b.net->send(1, msg::LOADED);
    ASSERT_TRUE(pump({&b, &c}, [&] { return ng->loaded().size() == 2; }));
    frames({&b, &c}, 1);
    EXPECT_EQ(ng->notice_text(), "Ждём игроков… 2 / 3");
    EXPECT_TRUE(ng->waiting);
    ng->_process(NetGame::LOAD_TIMEOUT + 0.1);  // a long frame past the wait
    EXPECT_FALSE(ng->waiting);
    ASSERT_TRUE(pump({&b, &c}, [&] { return b.count(msg::GO) == 1 && c.count(msg::GO) == 1; }));
}

// A member that loads after the start hears the world as it stands before its "go": the felled tree
// and the broken rock settled, the structures, the camp's walls and the creatures; a member that
// loaded in time hears none of it again.
TEST_F(NetGameRunTest, ALateMemberHearsWhatChangedBeforeItCame) {
    Member b(FROM_HOST), c(FROM_HOST);
    c.listen({msg::ROCK_BREAK, msg::ENEMY_SPAWN, msg::FORAGED, msg::TRADE, msg::COLONY_MOVED});
    ASSERT_TRUE(host_with({&b, &c}));
    NetGame* ng = NetGame::inst;
    b.net->send(1, msg::LOADED);
    ASSERT_TRUE(pump({&b, &c}, [&] { return ng->loaded().size() == 2; }));
    ng->_process(NetGame::LOAD_TIMEOUT + 0.1);
    ASSERT_FALSE(ng->waiting);

    game::Tree3D* t = ng->objects.trees[0].get();
    t->apply_hit(1000.0, t->get_global_position() + Vec3(1.0f, 1.0f, 0.0f), t->get_global_position(), 1);
    ASSERT_NE(t->state, game::Tree3D::ALIVE);
    game::Rock3D* r = ng->objects.rocks[0].get();
    r->apply_hit(1000.0, r->get_global_position() + Vec3(1.0f, 1.0f, 0.0f), r->get_global_position(), 1);
    ASSERT_EQ(r->state, game::Rock3D::BROKEN);
    auto* camp = game::Camp::of(gs);
    ASSERT_TRUE(camp);
    camp->upgrade_walls();
    game::Island3D* island = dynamic_cast<game::Island3D*>(gs->island_link());
    const Vec3 near = camp->get_global_position();
    int built = 0;
    for (float a = 0.0f; a < 6.2f && !built; a += 0.4f) {
        Vec3 p = near + Vec3(std::cos(a) * 9.0f, 0.0f, std::sin(a) * 9.0f);
        p.y = island->height_at(p);
        built += game::BuildMode::host_build(1, "torch", p, 0.0f).empty();
    }
    ASSERT_EQ(built, 1);
    game::Enemy* crab = game::EnemySpawner::inst->spawn_kind("crab", near + Vec3(20.0f, 0.0f, 0.0f));
    ASSERT_TRUE(crab && crab->net_id > 0);
    // A spot emptied on day 2, and the trader moored at his shore.
    game::ForageService* fs = game::ForageService::inst.get();
    ASSERT_TRUE(fs && fs->forage.size() > 1);
    gs->day = 2;
    ASSERT_TRUE(fs->host_forage(1, 1));
    gs->day = 1;
    game::Merchant* trader = game::Merchant::inst.get();
    ASSERT_TRUE(trader);
    trader->arrive();
    ASSERT_TRUE(trader->present && trader->boat.get()) << "a mooring on this island";
    trader->boat->_process(game::Merchant::SAIL_TIME + 0.1);
    ASSERT_TRUE(trader->boat->docked());
    frames({&b, &c}, 30);
    // Nothing the host said so far is still on its way to b and c: a word it sends after all of it
    // has come (the relay keeps each sender's order).
    for (Member* m : {&b, &c}) m->listen({msg::ENDLESS});
    net->send(0, msg::ENDLESS);
    ASSERT_TRUE(pump({&b, &c}, [&] { return b.count(msg::ENDLESS) > 0 && c.count(msg::ENDLESS) > 0; }));
    const int b_falls = b.count(msg::TREE_FALL), b_spawns = b.count(msg::STRUCT_SPAWN);

    // The start's "go" went to everyone; the late one's own comes after what it missed.
    const size_t from = c.heard.size();
    const int gos = c.count(msg::GO);
    c.net->send(1, msg::LOADED);
    ASSERT_TRUE(pump({&b, &c}, [&] { return c.count(msg::GO) > gos; }));
    auto settled_before_go = [&](const std::string& type, int id) {
        bool seen = false;
        for (size_t i = from; i < c.heard.size(); ++i) {
            const auto& h = c.heard[i];
            if (h.type == msg::GO) return seen;
            if (h.type == type && h.args[0].as_int() == id)
                seen = h.args.back().is(eng::Variant::Type::BOOL) && h.args.back().as_bool();
        }
        return false;
    };
    EXPECT_TRUE(settled_before_go(msg::TREE_FALL, 0));
    EXPECT_TRUE(settled_before_go(msg::ROCK_BREAK, 0));
    ASSERT_TRUE(c.last(msg::TRADE));
    EXPECT_TRUE(c.last(msg::TRADE)->args.front().as_bool());
    EXPECT_TRUE(c.last(msg::TRADE)->args.back().as_bool()) << "moored";
    // Of one type (and one id, when given).
    auto before_go = [&](const std::string& type, int id = -1) {
        int n = 0;
        for (size_t i = from; i < c.heard.size(); ++i) {
            const auto& h = c.heard[i];
            if (h.type == msg::GO) break;
            n += h.type == type && (id < 0 || h.args[0].as_int() == id);
        }
        return n;
    };
    EXPECT_EQ(before_go(msg::STRUCT_SPAWN), 1) << "the torch";
    EXPECT_EQ(before_go(msg::FORAGED, 1), 1);
    // Every colony's place but one the sea took, before any spot: a move here fills its nests again.
    ASSERT_TRUE(game::Wildlife::inst.get());
    int dry = 0;
    for (const game::GullColony* col : game::Wildlife::inst->colonies)
        dry += std::none_of(col->nests.begin(), col->nests.end(), [](const auto& h) { return !h.get() || h->drowned; });
    EXPECT_EQ(before_go(msg::COLONY_MOVED), dry);
    size_t last_colony = 0, first_spot = c.heard.size();
    for (size_t i = from; i < c.heard.size(); ++i) {
        if (c.heard[i].type == msg::COLONY_MOVED) last_colony = i;
        if (c.heard[i].type == msg::FORAGED) first_spot = std::min(first_spot, i);
    }
    EXPECT_LT(last_colony, first_spot);
    EXPECT_EQ(c.last(msg::FORAGED)->args, (Array{1, -1, true, 2})) << "settled, taken on day 2";
    EXPECT_EQ(c.last(msg::CAMP_LEVEL)->args[0].as_int(), 1);
    // The island's own creatures (the queen asleep in a lair near the camp) may come too.
    EXPECT_EQ(before_go(msg::ENEMY_SPAWN, crab->net_id), 1) << "the crab";
    frames({&b, &c}, 10);
    EXPECT_EQ(b.count(msg::TREE_FALL), b_falls);
    EXPECT_EQ(b.count(msg::STRUCT_SPAWN), b_spawns) << "nothing again for a member that was there";
}

// The client's half: what fell before it came is taken as it stands, with no pickups to fly.
TEST_F(NetGameRunTest, ALateClientTakesTheFelledAndBrokenAsTheyStand) {
    Member h(FROM_CLIENT);
    ASSERT_TRUE(join(h));
    NetGame* ng = NetGame::inst;
    game::Tree3D* t = ng->objects.trees[0].get();
    game::Rock3D* r = ng->objects.rocks[0].get();
    h.net->to_all(msg::TREE_FALL,
                  {{"id", 0}, {"from", t->get_global_position() + Vec3(1.0f, 0.0f, 0.0f)}, {"by", 1}, {"settled", true}});
    h.net->to_all(msg::ROCK_BREAK, {{"id", 0}, {"by", 1}, {"settled", true}});
    h.net->to_all(msg::FORAGED, {{"id", 0}, {"by", -1}, {"settled", true}, {"day", 2}});
    game::Merchant* trader = game::Merchant::inst.get();
    ASSERT_TRUE(trader);
    h.net->to_all(msg::TRADE, {{"present", true},
                               {"pos", t->get_global_position() + Vec3(40.0f, 0.0f, 0.0f)},
                               {"yaw", 0.0},
                               {"stock", trader->stock.to_variant()},
                               {"powder", 0},
                               {"planks", 0},
                               {"visit", 3},
                               {"moored", true}});
    h.net->to_all(msg::GO);
    ASSERT_TRUE(pump({&h}, [&] { return !ng->waiting; }));
    frames({&h}, 5);
    EXPECT_EQ(t->state, game::Tree3D::STUMP);
    EXPECT_EQ(r->state, game::Rock3D::BROKEN);
    EXPECT_TRUE(tree->get_nodes_in_group(game::Log3D::GROUP).empty()) << "nothing thrown for anyone";
    const game::Forage* spot = game::ForageService::inst->spot(0);
    ASSERT_TRUE(spot);
    EXPECT_FALSE(spot->full);
    EXPECT_EQ(spot->taken_day, 2) << "its refill counts from the host's day";
    ASSERT_TRUE(trader->present && trader->boat.get());
    EXPECT_TRUE(trader->boat->docked()) << "moored as the host sees it, not sailing in";
}

TEST_F(NetGameRunTest, ADownedClientGetsUpAtDawn) {
    Member h(FROM_CLIENT);
    ASSERT_TRUE(join(h));
    h.net->to_all(msg::GO);
    ASSERT_TRUE(pump({&h}, [&] { return !NetGame::inst->waiting; }));
    NetGame* ng = NetGame::inst;
    gs->damage_player(1000.0, Vec3(0), false);
    ASSERT_TRUE(pump({&h}, [&] { return h.count(msg::DOWN) == 1; }));
    EXPECT_EQ(ng->notice_text().rfind("Ты упал\n", 0), 0u);
    EXPECT_NE(ng->notice_text().find("Попроси товарищей поднять тебя — T, 1"), std::string::npos);
    // The host's clock reaches dawn: up at full health, and the host is told.
    h.net->to_all(msg::PHASE, {{"phase", static_cast<int>(game::RunState::DAWN)}, {"day", 1}});
    ASSERT_TRUE(pump({&h}, [&] { return !gs->dead; }));
    EXPECT_DOUBLE_EQ(gs->hp, game::RunState::MAX_HP);
    EXPECT_EQ(ng->toast_text(), "Рассвет — ты снова на ногах");  // gone again before a far host hears
    ASSERT_TRUE(pump({&h}, [&] { return h.count(msg::UP) == 1; }));
    frames({&h}, 1);
    EXPECT_EQ(ng->notice_text(), "");
    const std::vector<std::string> rows = ng->team_rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], "Игрок (хост)");
    EXPECT_EQ(rows[1], "Игрок — ты");
}
