// Team play on one peer, headless, with its messages recorded: acting, reviving on the test clock,
// giving, phrases, pings, edge arrows and the stats exchange.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../core/core_fixture.h"
#include "../net/sent.h"
#include "engine/input/input.h"
#include "engine/input/input_event.h"
#include "engine/render/camera3d.h"
#include "engine/render/label3d.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/label3d.h"
#include "game/creatures/enemy.h"
#include "game/replication/net_game.h"
#include "game/replication/remote_player.h"
#include "game/replication/team_play.h"
#include "game/core/game_state.h"
#include "game/net/net.h"

using namespace game;
using eng::Vec2;
using eng::Vec3;
using game_test::Sent;

namespace {

constexpr double DT = 1.0 / 60.0;

class TeamPlayTest : public game_test::CoreFixture {
public:
    TeamPlayTest() : CoreFixture(make_options()) {}
    static game_test::GameOptions make_options() {
        game_test::GameOptions o;
        o.role = game_test::GameOptions::HOST;
        o.members = 3;
        o.world = true;
        return o;
    }

    void SetUp() override {
        CoreFixture::SetUp();
        net->peers[2].nick = "Аня";
        net->peers[3].nick = "Боря";
        player = world->add<game_test::FakePlayer>();
        gs->set_player(player);
        ng = add_node<NetGame>();
        ng->register_handlers();
        ng->toasted.connect([this](std::string t) { toasts.push_back(t); });
        for (int peer : {2, 3}) ng->make_avatar(peer);
        team = ng->add<TeamPlay>();
        team->setup(ng);
        ng->team = team;
        ng->set_waiting(false);
        game_test::record_sends(*net, sent);
        eng::Input::get().set_mouse_mode(eng::MouseMode::CAPTURED);
        place(2, Vec3(30.0f, 0.0f, 0.0f), false);
        place(3, Vec3(-30.0f, 0.0f, 0.0f), false);
    }
    void TearDown() override {
        eng::Input::get().action_release("interact");
        eng::Input::get().set_mouse_mode(eng::MouseMode::VISIBLE);
        CoreFixture::TearDown();
    }
    RemotePlayer* avatar(int peer) { return ng->puppets.at(peer).get(); }
    void place(int peer, const Vec3& at, bool down) {
        avatar(peer)->apply_state(at, 0.0f, 0.0f, 0, down ? 0.0 : 100.0, down);
        avatar(peer)->set_global_position(at);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) tree->step_frame(DT);
    }
    std::vector<Sent> of(const std::string& type) const {
        std::vector<Sent> out;
        for (const Sent& s : sent)
            if (s.type == type) out.push_back(s);
        return out;
    }
    void key(eng::Key k) {
        eng::InputEventKey down(k, true);
        eng::Input::get().parse_input_event(down, tree.get());
        eng::InputEventKey up(k, false);
        eng::Input::get().parse_input_event(up, tree.get());
    }

    game_test::FakePlayer* player = nullptr;
    NetGame* ng = nullptr;
    TeamPlay* team = nullptr;
    std::vector<Sent> sent;
    std::vector<std::string> toasts;
};

}  // namespace

TEST_F(TeamPlayTest, MayActOnlyWithAFreeLivingPlayerAfterTheWait) {
    struct Case {
        const char* what;
        std::function<void(TeamPlayTest&)> set;
    };
    const std::vector<Case> cases = {
        {"down", [](TeamPlayTest& t) { t.gs->dead = true; }},
        {"run over", [](TeamPlayTest& t) { t.gs->game_over = true; }},
        {"menu open", [](TeamPlayTest& t) { t.gs->menu_open = true; }},
        {"building", [](TeamPlayTest& t) { t.gs->building = true; }},
        {"pointer free", [](TeamPlayTest&) { eng::Input::get().set_mouse_mode(eng::MouseMode::VISIBLE); }},
        {"waiting", [](TeamPlayTest& t) { t.ng->waiting = true; }},
        {"no player", [](TeamPlayTest& t) { t.gs->clear_player(); }},
    };
    // A teammate in view: the prompt to give shows only while the player may act.
    auto* cam = world->add<eng::Camera3D>();
    cam->set_global_position(Vec3(0.0f, 1.7f, 0.0f));  // looks along −z
    place(2, Vec3(0.0f, 0.0f, -3.0f), false);
    frames(1);
    EXPECT_EQ(team->give_focus(), 2);
    for (const Case& c : cases) {
        const RunState saved = gs->run();
        c.set(*this);
        frames(1);
        EXPECT_EQ(team->give_focus(), 0) << c.what;
        EXPECT_EQ(team->prompt_text(), "") << c.what;
        static_cast<RunState&>(*gs) = saved;
        gs->set_player(player);
        ng->waiting = false;
        eng::Input::get().set_mouse_mode(eng::MouseMode::CAPTURED);
        frames(1);
        EXPECT_EQ(team->give_focus(), 2) << "after " << c.what;
    }
}

TEST_F(TeamPlayTest, AHoldStartsOnlyNearerThanTheReach) {
    for (const auto& [dist, starts] : std::vector<std::pair<float, bool>>{{2.39f, true}, {2.41f, false}}) {
        place(2, Vec3(dist, 0.0f, 0.0f), true);
        eng::Input::get().action_press("interact");
        frames(1);
        EXPECT_EQ(team->rev_target(), starts ? 2 : 0) << dist;
        EXPECT_EQ(team->prompt_text().empty(), !starts) << dist;
        eng::Input::get().action_release("interact");
        frames(1);
    }
}

TEST_F(TeamPlayTest, ReviveTimelineOnTheTestClock) {
    place(2, Vec3(1.5f, 0.0f, 0.0f), true);
    EXPECT_EQ(team->downed_near(), avatar(2));
    EXPECT_TRUE(ReplicationLink::interact_taken());  // the key is the revive's
    EXPECT_EQ(team->prompt_text(), "");              // not before the first frame
    frames(1);
    EXPECT_EQ(team->prompt_text(), "Держи [E] — поднять Аня");

    // Held: progress goes out at once and then every 0.2 s, and shows on the avatar.
    eng::Input::get().action_press("interact");
    frames(1);
    ASSERT_EQ(of("rv").size(), 1u);
    EXPECT_EQ(of("rv")[0].target, 0);
    EXPECT_EQ(of("rv")[0].args[0].as_int(), 2);
    frames(59);  // one second
    EXPECT_EQ(of("rv").size(), 5u);
    EXPECT_NEAR(avatar(2)->revive_pct, 1.0 / 3.0, 0.01);
    EXPECT_NEAR(team->revive_bar(), 100.0f / 3.0f, 0.5f);

    // A hit of 0.5 leaves it, 0.6 starts it again from 0 with the toast.
    gs->hp -= 0.5;
    frames(1);
    EXPECT_GT(team->rev_time(), 1.0);
    gs->hp -= 0.6;
    frames(1);
    EXPECT_LT(team->rev_time(), 0.02);
    EXPECT_EQ(toasts.back(), "Тебя ударили — подъём сбит");

    // Letting go at 2.9 s sends 0.0 once; the next hold starts from 0.
    frames(173);
    EXPECT_NEAR(team->rev_time(), 2.9, 0.02);
    eng::Input::get().action_release("interact");
    frames(1);
    EXPECT_EQ(team->rev_target(), 0);
    EXPECT_DOUBLE_EQ(of("rv").back().args[1].as_float(), 0.0);
    const size_t stops = of("rv").size();

    // Another downed teammate coming nearer cancels the hold; it goes on with that one from 0.
    eng::Input::get().action_press("interact");
    frames(30);
    place(3, Vec3(0.5f, 0.0f, 0.0f), true);
    frames(1);
    EXPECT_EQ(of("rv")[of("rv").size() - 1].args[0].as_int(), 2);
    EXPECT_DOUBLE_EQ(of("rv").back().args[1].as_float(), 0.0);
    frames(1);
    EXPECT_EQ(team->rev_target(), 3);
    EXPECT_GT(of("rv").size(), stops);

    // Completion: "revive" to that peer alone, and no stray 0.0 after it.
    sent.clear();
    frames(180);
    const auto revive = of("revive");
    ASSERT_EQ(revive.size(), 1u);
    EXPECT_EQ(revive[0].target, 3);
    EXPECT_EQ(revive[0].args[0].as_int(), 1);
    EXPECT_EQ(team->rev_target(), 0);
    const size_t after = of("rv").size();
    place(3, Vec3(0.5f, 0.0f, 0.0f), false);
    place(2, Vec3(30.0f, 0.0f, 0.0f), false);
    frames(10);
    EXPECT_EQ(of("rv").size(), after);
    EXPECT_GT(of("rv").back().args[1].as_float(), 0.9);
}

TEST_F(TeamPlayTest, HoldingDoesNothingWhileThePlayerMayNotAct) {
    place(2, Vec3(1.0f, 0.0f, 0.0f), true);
    eng::Input::get().action_press("interact");
    for (auto set : std::vector<std::function<void()>>{[&] { gs->menu_open = true; }, [&] { gs->building = true; },
                                                       [&] { ng->waiting = true; }, [&] { gs->dead = true; }}) {
        set();
        frames(5);
        EXPECT_EQ(team->rev_target(), 0);
        EXPECT_EQ(team->prompt_text(), "");
        gs->menu_open = gs->building = gs->dead = false;
        ng->waiting = false;
    }
    EXPECT_TRUE(of("rv").empty());
}

TEST_F(TeamPlayTest, TheDownedPlayerHearsItsReviverAndGetsUpOnlyFromOneBesideIt) {
    gs->dead = true;
    gs->hp = 0.0;
    net->receive(2, "rv", {1, 0.456});
    EXPECT_EQ(team->revive_status_text(), "Аня поднимает тебя… 46%");
    frames(31);  // the note lapses half a second after the last word
    EXPECT_EQ(team->revive_status_text(), "");
    net->receive(2, "rv", {1, 0.5});
    net->receive(2, "rv", {1, 0.0});
    EXPECT_EQ(team->revive_status_text(), "");

    // A "revive" from a member whose figure is far from this player here is refused.
    place(2, Vec3(20.0f, 0.0f, 0.0f), false);
    const int dropped = net->dropped;
    net->receive(2, "revive", {2});
    EXPECT_TRUE(gs->dead);
    EXPECT_EQ(net->dropped, dropped + 1);

    place(2, Vec3(2.0f, 0.0f, 0.0f), false);
    net->receive(2, "revive", {2});
    EXPECT_FALSE(gs->dead);
    EXPECT_DOUBLE_EQ(gs->hp, TeamPlay::REVIVE_HP);
    EXPECT_TRUE(gs->revive_in_place);
    ASSERT_EQ(of("revived").size(), 1u);
    EXPECT_EQ(of("revived")[0].args[0].as_int(), 2);
    EXPECT_FALSE(of("p").empty()) << "the figure stands up at once everywhere";
    EXPECT_EQ(toasts.back(), "Аня поднял тебя!");
    // A second reviver's word finds this player up.
    net->receive(3, "revive", {3});
    EXPECT_EQ(of("revived").size(), 1u);
}

TEST_F(TeamPlayTest, RevivedCreditsTheReviverAndTellsTheOthers) {
    net->receive(2, "revived", {1});
    EXPECT_DOUBLE_EQ(gs->stat("revives"), 1.0);
    EXPECT_EQ(toasts.back(), "Ты поднял Аня!");
    net->receive(3, "revived", {2});
    EXPECT_DOUBLE_EQ(gs->stat("revives"), 1.0);
    EXPECT_EQ(toasts.back(), "Аня поднял Боря");
}

TEST_F(TeamPlayTest, GiftsArePaidOnlyWhatTheReceiverTakes) {
    gs->add_resource("wood", 37);
    EXPECT_EQ(team->give_buttons("wood"), (std::vector<bool>{true, true, true, true}));
    gs->spend(Cost{{"wood", 30}});
    EXPECT_EQ(team->give_buttons("wood"), (std::vector<bool>{true, true, false, true}));
    EXPECT_EQ(team->give_buttons("sand"), (std::vector<bool>{false, false, false, false}));

    // Lowered to what is held; never above what one gift may carry.
    EXPECT_TRUE(team->give(2, "wood", 100));
    EXPECT_EQ(gs->wood, 0);
    gs->add_resource("stone", 20000);
    EXPECT_TRUE(team->give(3, "stone", 20000));
    EXPECT_EQ(gs->stone, 20000 - TeamPlay::GIFT_MAX);
    const auto gifts = of("give");
    ASSERT_EQ(gifts.size(), 2u);
    EXPECT_EQ(gifts[0].target, 2);
    EXPECT_EQ(gifts[0].args, (eng::Array{"wood", 7}));
    EXPECT_EQ(gifts[1].args, (eng::Array{"stone", TeamPlay::GIFT_MAX}));
    EXPECT_DOUBLE_EQ(gs->stat("gifts"), 7.0 + TeamPlay::GIFT_MAX);
    EXPECT_EQ(toasts.front(), "Аня: −7 дерево");

    // Nothing held, or a teammate who left: nothing paid or sent.
    EXPECT_FALSE(team->give(2, "sand", 5));
    net->peers.erase(3);
    EXPECT_FALSE(team->give(3, "stone", 5));
    EXPECT_EQ(of("give").size(), 2u);
}

TEST_F(TeamPlayTest, AGiftItsReceiverNeverConfirmedComesBackWhenItLeaves) {
    gs->add_resource("wood", 20);
    ASSERT_TRUE(team->give(2, "wood", 5));
    ASSERT_TRUE(team->give(3, "wood", 4));
    ASSERT_TRUE(team->give(3, "wood", 1));
    ASSERT_TRUE(team->give(3, "wood", 2));
    EXPECT_EQ(gs->wood, 8);

    // Each confirmation settles one gift of its sender; one that matches none is refused.
    const int dropped = net->dropped;
    net->receive(2, "gok", {"wood", 5});
    net->receive(2, "gok", {"wood", 5});
    net->receive(3, "gok", {"stone", 4});
    net->receive(3, "gok", {"wood", 1});
    EXPECT_EQ(net->dropped, dropped + 2);
    EXPECT_EQ(team->unconfirmed_gifts(2), 0u);
    EXPECT_EQ(team->unconfirmed_gifts(3), 2u);

    // Both lost gifts come back in one line.
    net->peers.erase(3);
    net->peer_left.emit(3);
    EXPECT_EQ(gs->wood, 14);
    EXPECT_DOUBLE_EQ(gs->stat("gifts"), 6.0);
    EXPECT_EQ(toasts.back(), "Подарок не дошёл — возвращено: 6 дерево");
    EXPECT_EQ(team->unconfirmed_gifts(3), 0u);
    // A confirmed gift stays given when its receiver leaves.
    net->peers.erase(2);
    net->peer_left.emit(2);
    EXPECT_EQ(gs->wood, 14);
}

TEST_F(TeamPlayTest, AReceivedGiftIsConfirmedToItsGiver) {
    net->receive(2, "give", {"stone", 7});
    const auto oks = of("gok");
    ASSERT_EQ(oks.size(), 1u);
    EXPECT_EQ(oks[0].target, 2);
    EXPECT_EQ(oks[0].args, (eng::Array{"stone", 7}));
    net->receive(2, "give", {"stone", 10000});
    EXPECT_EQ(of("gok").size(), 1u);
}

TEST_F(TeamPlayTest, ReceivedGiftsAreCheckedAndCoinsAreNotEarned) {
    net->receive(2, "give", {"coins", 12});
    EXPECT_EQ(gs->coins, 12);
    EXPECT_EQ(gs->coins_earned, 0);
    EXPECT_EQ(toasts.back(), "Аня передал тебе: 12 монеты");
    net->receive(2, "give", {"honey", 3});
    EXPECT_EQ(gs->get_resource("honey"), 3);
    const int dropped = net->dropped;
    net->receive(2, "give", {"stone", 10000});
    net->receive(2, "give", {"gold", 5});
    net->receive(2, "give", {"wood", 0});
    EXPECT_EQ(gs->stone, 0);
    EXPECT_EQ(gs->wood, 0);
    EXPECT_EQ(net->dropped, dropped + 3);
}

TEST_F(TeamPlayTest, ThePanelOpensForTheTeammateInViewAndClosesWithItsKey) {
    auto* cam = world->add<eng::Camera3D>();
    cam->set_global_position(Vec3(0.0f, 1.7f, 0.0f));  // looks along −z
    place(2, Vec3(0.0f, 0.0f, -3.0f), false);
    frames(1);
    EXPECT_EQ(team->give_focus(), 2);
    EXPECT_EQ(team->prompt_text(), "[G] Передать ресурсы — Аня");
    key(eng::Key::G);
    EXPECT_TRUE(team->give_open());
    EXPECT_TRUE(gs->menu_open);
    key(eng::Key::G);
    EXPECT_FALSE(team->give_open());
    EXPECT_FALSE(gs->menu_open);
    // Farther than 4 m, or off to the side: nobody.
    place(2, Vec3(0.0f, 0.0f, -5.0f), false);
    frames(1);
    EXPECT_EQ(team->give_focus(), 0);
    place(2, Vec3(2.5f, 0.0f, -2.0f), false);
    frames(1);
    EXPECT_EQ(team->give_focus(), 0);
    // The open panel closes itself once its teammate is gone.
    place(2, Vec3(0.0f, 0.0f, -3.0f), false);
    frames(1);
    team->open_give(2);
    ng->remove_avatar(2);
    frames(2);
    EXPECT_FALSE(team->give_open());
}

TEST_F(TeamPlayTest, PhrasesGoToTheFeedAndTheFirstPlacesAHelpPing) {
    key(eng::Key::T);
    EXPECT_TRUE(team->phrases_open());
    gs->tool = 0;
    key(eng::Key::K1);
    EXPECT_FALSE(team->phrases_open());
    ASSERT_EQ(of("say").size(), 1u);
    EXPECT_EQ(of("say")[0].args, (eng::Array{0}));
    EXPECT_EQ(team->feed_lines().back(), "Ты: Помогите!");
    ASSERT_EQ(team->pings().count(1), 1u);
    EXPECT_EQ(team->pings().at(1).kind, "help");
    EXPECT_TRUE(team->pings().at(1).following);

    // Another's phrase: the feed, the bubble over its figure, and its own ping replaced.
    net->receive(2, "say", {3});
    net->receive(2, "say", {0});
    EXPECT_EQ(team->feed_lines().back(), "Аня: Помогите!");
    EXPECT_EQ(avatar(2)->bubble_label()->get_text(), "Помогите!");
    EXPECT_EQ(team->pings().at(2).kind, "help");
    EXPECT_EQ(team->pings().size(), 2u);
    const int dropped = net->dropped;
    net->receive(2, "say", {5});
    EXPECT_EQ(net->dropped, dropped + 1);

    // The panel hides itself after 5 s; a seventh line pushes out the oldest.
    key(eng::Key::T);
    frames(301);
    EXPECT_FALSE(team->phrases_open());
    for (int i = 0; i < 7; ++i) team->feed("строка " + std::to_string(i));
    ASSERT_EQ(team->feed_lines().size(), TeamPlay::FEED_MAX);
    EXPECT_EQ(team->feed_lines().front(), "строка 1");
}

// A teammate's call for help hangs its cone above the figure's name and speech bubble and its text above
// the cone, near and far (the labels keep their size on screen, so they reach higher the farther they
// stand); one's own call is not drawn into one's own eyes, nor given an arrow.
TEST_F(TeamPlayTest, ACallForHelpStandsClearOfTheCallersLabelsAndNotInOnesOwnFace) {
    auto* cam = world->add<eng::Camera3D>();
    // The lower and upper edge of a label in the world.
    const auto bottom = [](eng::Label3D* l) { return l->get_global_position().y - 0.5f * l->get_size().y * l->get_scale().y; };
    const auto top = [](eng::Label3D* l) { return l->get_global_position().y + 0.5f * l->get_size().y * l->get_scale().y; };
    for (float dist : {4.0f, 12.0f, 30.0f}) {
        SCOPED_TRACE(dist);
        place(2, Vec3(0.0f, 0.0f, -dist), false);
        cam->set_global_position(Vec3(0.0f, 1.7f, 0.0f));
        net->receive(2, "say", {0});
        frames(3);
        ASSERT_EQ(team->pings().count(2), 1u);
        const TeamPlay::Ping& p = team->pings().at(2);
        ASSERT_TRUE(p.marker->is_visible());
        RemotePlayer* rp = avatar(2);
        ASSERT_TRUE(rp->bubble_label()->is_visible());
        const float cone_bottom = p.cone->get_global_position().y - 0.25f;
        const float cone_top = p.cone->get_global_position().y + 0.25f;
        EXPECT_GT(cone_bottom, top(rp->bubble_label()));
        EXPECT_GT(cone_bottom, top(rp->name_label()));
        EXPECT_GT(bottom(p.text), cone_top);
    }
    key(eng::Key::T);
    key(eng::Key::K1);
    frames(2);
    ASSERT_EQ(team->pings().count(1), 1u);
    EXPECT_FALSE(team->pings().at(1).marker->is_visible());
    ASSERT_EQ(team->feed_lines().back(), "Ты: Помогите!");
    for (const auto& a : team->arrows()) EXPECT_NE(a.text, "Помогите!") << "an arrow to one's own call";
    EXPECT_TRUE(team->pings().at(2).marker->is_visible());
}

TEST_F(TeamPlayTest, PingsReplaceFollowAndExpire) {
    // Kinds: titles and colours.
    EXPECT_EQ(TeamPlay::ping_title("enemy"), "Враг!");
    EXPECT_EQ(TeamPlay::ping_title("here"), "Сюда");
    EXPECT_EQ(TeamPlay::ping_title("res"), "Нужны ресурсы");
    EXPECT_EQ(TeamPlay::ping_title("wave"), "Сюда");
    EXPECT_EQ(team->ping_color(2, "here"), RemotePlayer::color_for(2).lightened(0.3f));

    // An "enemy" ping follows its creature while it lives, then stays where it was.
    auto* e = world->add<Enemy>();
    e->set_global_position(Vec3(5.0f, 0.0f, 5.0f));
    ng->creatures.enemies[7] = e;
    e->net_id = 7;
    net->receive(2, "ping", {"enemy", Vec3(0.0f), 7});
    const TeamPlay::Ping& p = team->pings().at(2);
    EXPECT_TRUE(p.following);
    e->set_global_position(Vec3(8.0f, 0.0f, 5.0f));
    frames(1);
    EXPECT_LT(glm::length(p.marker->get_global_position() - Vec3(8.0f, 0.3f, 5.0f)), 1e-4f);
    e->state = Enemy::DEAD;
    e->set_global_position(Vec3(9.0f, 0.0f, 5.0f));
    frames(1);
    EXPECT_LT(glm::length(team->pings().at(2).marker->get_global_position() - Vec3(8.0f, 0.3f, 5.0f)), 1e-4f);

    // A newer ping of the same peer replaces it; an unknown creature pins it to the sent point.
    net->receive(2, "ping", {"enemy", Vec3(1.0f, 2.0f, 3.0f), 99});
    EXPECT_FALSE(team->pings().at(2).following);
    EXPECT_EQ(team->pings().at(2).marker->get_global_position(), Vec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(team->pings().size(), 1u);

    // It fades in its last second and is gone at 10 s.
    frames(541);
    ASSERT_EQ(team->pings().count(2), 1u);
    EXPECT_LT(team->pings().at(2).mat->albedo_color.a, 1.0f);
    frames(60);
    EXPECT_EQ(team->pings().count(2), 0u);

    // A malformed ping is dropped.
    const int dropped = net->dropped;
    net->receive(2, "ping", {"here", 5, 0});
    net->receive(2, "ping", {"here"});
    EXPECT_EQ(net->dropped, dropped + 2);
    EXPECT_TRUE(team->pings().empty());
}

TEST_F(TeamPlayTest, OwnPingsGoToEveryoneAndWaitOutTheCooldown) {
    // Aiming at nothing places nothing and starts no cooldown.
    world->add<eng::Camera3D>();
    team->ping_aim();
    EXPECT_TRUE(of("ping").empty());
    EXPECT_DOUBLE_EQ(team->ping_cooldown(), 0.0);
    team->send_ping("here", Vec3(4.0f, 1.0f, 4.0f));
    ASSERT_EQ(of("ping").size(), 1u);
    EXPECT_EQ(of("ping")[0].target, 0);
    EXPECT_EQ(of("ping")[0].args, (eng::Array{"here", Vec3(4.0f, 1.0f, 4.0f), 0}));
    EXPECT_EQ(team->pings().at(1).kind, "here");
    EXPECT_GT(team->ping_cooldown(), 0.0);
    frames(25);
    EXPECT_DOUBLE_EQ(team->ping_cooldown(), 0.0);
}

TEST_F(TeamPlayTest, EdgeArrowsSitOnTheInsetBorder) {
    // A camera at the origin looking along −z, 75° high, on a 1280 × 720 layer.
    const eng::Transform3D cam;
    const Vec2 view(1280.0f, 720.0f);
    struct Case {
        const char* what;
        Vec3 point;
        bool shown;
        Vec2 base;
    };
    const std::vector<Case> cases = {
        {"in view", {0.0f, 0.0f, -10.0f}, false, {}},
        {"straight behind", {0.0f, 0.0f, 10.0f}, true, {640.0f, 720.0f - 48.0f}},
        {"far right", {100.0f, 0.0f, -10.0f}, true, {1280.0f - 48.0f, 360.0f}},
        {"high above", {0.0f, 100.0f, -1.0f}, true, {640.0f, 48.0f}},
        {"behind, left", {-10.0f, 0.0f, 10.0f}, true, {48.0f, 360.0f}},
    };
    for (const Case& c : cases) {
        TeamPlay::Arrow a;
        ASSERT_EQ(TeamPlay::edge_arrow(cam, 75.0f, view, c.point, a), c.shown) << c.what;
        if (!c.shown) continue;
        EXPECT_NEAR(a.base.x, c.base.x, 0.5f) << c.what;
        EXPECT_NEAR(a.base.y, c.base.y, 0.5f) << c.what;
        EXPECT_NEAR(a.dist, glm::length(c.point), 1e-3f) << c.what;
    }
    // Just inside the inset: no arrow; just outside: one.
    const float f = 360.0f / std::tan(eng::deg_to_rad(37.5f));
    TeamPlay::Arrow a;
    EXPECT_FALSE(TeamPlay::edge_arrow(cam, 75.0f, view, Vec3((640.0f - 49.0f) / f * 10.0f, 0.0f, -10.0f), a));
    EXPECT_TRUE(TeamPlay::edge_arrow(cam, 75.0f, view, Vec3((640.0f - 47.0f) / f * 10.0f, 0.0f, -10.0f), a));
}

TEST_F(TeamPlayTest, ADownedTeammateOutOfViewGetsAnUrgentArrow) {
    auto* cam = world->add<eng::Camera3D>();
    cam->set_global_position(Vec3(0.0f, 1.7f, 0.0f));
    place(2, Vec3(0.0f, 0.0f, 20.0f), true);  // behind
    frames(1);
    ASSERT_FALSE(team->arrows().empty());
    const auto& a = team->arrows().front();
    EXPECT_EQ(a.text, "! Аня");
    EXPECT_FLOAT_EQ(a.scale, 1.0f);
    EXPECT_GT(a.arrow.base.y, a.arrow.base.x * 0.0f + 600.0f) << "at the lower border";
}

TEST_F(TeamPlayTest, RecordsArriveBeforeAndAfterTheLocalEndAndKeepTheirPlace) {
    int updates = 0;
    team->stats_updated.connect([&] { ++updates; });
    eng::Dictionary early;
    early.set("kills", 5);
    net->receive(3, "stats", {early});
    EXPECT_EQ(team->team_stats.size(), 1u);
    gs->kills = 2;
    gs->lose("camp");
    ASSERT_EQ(team->team_stats.size(), 2u);
    EXPECT_EQ(team->team_stats.list()[1].first, 1);
    ASSERT_EQ(of("stats").size(), 1u);
    EXPECT_EQ(of("stats")[0].args[0].as_dict().get("kills", 0).as_int(), 2);
    // A newer record of a member keeps its slot.
    early.set("kills", 6);
    net->receive(3, "stats", {early});
    EXPECT_EQ(team->team_stats.list()[0].first, 3);
    EXPECT_EQ(team->team_stats.find(3)->get("kills", 0).as_int(), 6);
    EXPECT_EQ(updates, 3);
    const int dropped = net->dropped;
    net->receive(2, "stats", {5});
    EXPECT_EQ(net->dropped, dropped + 1);
}
