// Other players' figures: following snapshots, health, downs, swings, looks, and the "p" / "sw" streams.
#include "game/replication/remote_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "../player/player_fixture.h"
#include "engine/render/label3d.h"
#include "engine/render/mesh_instance3d.h"
#include "game/replication/net_game.h"
#include "game/net/player_looks.h"
#include "engine/audio/audio_player_3d.h"
#include "game/sound/sfx.h"
#include "game/core/game_state.h"
#include "game/net/net.h"
#include "../net/sent.h"

using eng::Vec3;
using game::RemotePlayer;
using game_test::Sent;

namespace {

// Comparisons with NaN are false, so a plain "below minimum or above maximum" test would let it
// through; the bad rows use it to check that finiteness is tested as well.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Gives two ways to a figure: avatar() puts a lone one into the world for tests of the figure
// itself, and run() builds a hosted game whose NetGame makes the figures and handles the streams.
class RemotePlayerTest : public game_test::PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        game_test::record_sends(*net, sent);
    }
    // A networked run: this peer is the host (1) among `members`, with the replication under the world.
    game::NetGame* run(int members) {
        networked(members);
        // Only peer 2 gets a name, and before setup makes the figures, so peer 3 shows the
        // fallback "Игрок".
        net->peers[2].nick = "Маша";
        auto* island = world->add<game_test::FakeIsland>();
        // Flat ground at 0.25 and a fixed spawn point make the start spots computable. Both must
        // be in place before setup, which puts the figures there.
        island->heights.assign(static_cast<size_t>(game::IslandMap::SIDE) * game::IslandMap::SIDE, 0.25f);
        island->spawn_point = Vec3(10.0f, 0.25f, -4.0f);
        gs->set_island(island);
        auto* ng = tree->get_root()->add<game::NetGame>();
        ng->setup(nullptr);
        return ng;
    }
    RemotePlayer* avatar(int peer, const std::vector<int>& look = {}) {
        auto a = std::make_unique<RemotePlayer>();
        a->setup(peer, "Маша");
        // Name and look are set before the figure enters the tree. The world then owns it; the raw
        // pointer is taken before the move and stays good only while the world keeps the node.
        a->look = look;
        RemotePlayer* raw = a.get();
        world->add_child(std::move(a));
        return raw;
    }
    std::vector<Sent> sent;
};

}  // namespace

TEST_F(RemotePlayerTest, FollowsSnapshotsSmoothlyAndJumpsFarOnes) {
    RemotePlayer* rp = avatar(2);
    EXPECT_TRUE(rp->is_in_group("players"));
    const Vec3 a(20.0f, 0.0f, 20.0f);
    rp->apply_state(a, 1.0f, 0.0f, 0, 100.0, false);
    EXPECT_EQ(rp->get_global_position(), a) << "the first snapshot places at once";
    EXPECT_FLOAT_EQ(rp->get_rotation().y, 1.0f);

    // 5.5 m is under the 6 m limit, so the figure glides instead of jumping.
    rp->apply_state(a + Vec3(5.5f, 0.0f, 0.0f), 1.0f, 0.0f, 0, 100.0, false);
    step();
    // Each frame covers the share k of what is left. At 60 frames a second k is about 0.233: 1.28
    // m after one frame, and 5.5 × (1 − 0.767²), about 2.27 m, after two.
    const float k = static_cast<float>(14.0 * DT);
    EXPECT_NEAR(rp->get_global_position().x, a.x + 5.5f * k, 1e-4f);
    step();
    EXPECT_NEAR(rp->get_global_position().x, a.x + 5.5f * (1.0f - (1.0f - k) * (1.0f - k)), 1e-4f);
    const float walking = rp->gait_speed();
    EXPECT_GT(walking, 2.0f);

    // The distance is taken from where the figure is now, not from its last target, so 6.5 m is
    // surely past the limit.
    const Vec3 far = rp->get_global_position() + Vec3(0.0f, 0.0f, 6.5f);
    rp->apply_state(far, 1.0f, 0.0f, 0, 100.0, false);
    step();
    EXPECT_EQ(rp->get_global_position(), far) << "a snapshot beyond 6 m is jumped to";
    EXPECT_LT(rp->gait_speed(), walking) << "the jump adds no speed to the gait";
}

TEST_F(RemotePlayerTest, HealthDownsSwingsAndRevive) {
    networked(2);
    RemotePlayer* rp = avatar(2);
    rp->apply_state(Vec3(60.0f, 0.0f, 60.0f), 0.0f, 0.0f, 0, 100.0, false);
    step(30);
    EXPECT_FLOAT_EQ(rp->bar_opacity(), 0.0f) << "far and not aimed at: no bar";
    // Passing the reported position back keeps the figure in place, so only health changes from
    // one snapshot to the next.
    rp->apply_state(rp->reported_position(), 0.0f, 0.0f, 0, 99.6, false);
    EXPECT_FLOAT_EQ(rp->hurt_flash(), 0.0f) << "0.4 below is rounding, not a hit";
    // Now 0.6 below the last value, which counts as a hit: the flash starts at full strength and
    // the time is noted.
    rp->apply_state(rp->reported_position(), 0.0f, 0.0f, 0, 99.0, false);
    EXPECT_FLOAT_EQ(rp->hurt_flash(), 1.0f);
    EXPECT_DOUBLE_EQ(rp->hurt_seen(), game::GameState::now());
    seconds(1.0);
    EXPECT_FLOAT_EQ(rp->bar_opacity(), 1.0f) << "a hit shows the bar";
    EXPECT_LT(rp->model().cloth()->emission_energy, 0.01f) << "the flash is over";
    // 3.5 seconds after the hit in all; the bar has faded again because nothing renewed it.
    seconds(2.5);
    EXPECT_LT(rp->bar_opacity(), 0.1f) << "three seconds on the bar goes";

    // The host does not take the health off the figure itself here: the blow is passed on to the
    // peer that owns it, with amount and position unchanged.
    gs->damage_node(rp, 12.0, Vec3(1.0f, 2.0f, 3.0f));  // a creature of the host strikes the figure
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].target, 2);
    EXPECT_EQ(sent[0].type, "hurt");
    EXPECT_EQ(sent[0].args, (eng::Array{12.0, Vec3(1.0f, 2.0f, 3.0f)}));

    rp->play_swing(true);
    // Progress starts at 0 with the swing; −1 means that no swing is running.
    EXPECT_DOUBLE_EQ(rp->swing_progress(), 0.0);
    step();
    rp->apply_state(rp->reported_position(), 0.0f, 0.0f, 0, 0.0, true);
    EXPECT_DOUBLE_EQ(rp->swing_progress(), -1.0) << "going down cancels the swing";
    EXPECT_EQ(rp->name_label()->get_text(), "Маша\n(упал)");
    // A downed figure refuses a new swing, so a late "sw" message cannot animate it.
    rp->play_swing(false);
    EXPECT_DOUBLE_EQ(rp->swing_progress(), -1.0);
    sent.clear();
    rp->remote_hurt(5.0, Vec3(0.0f));
    EXPECT_TRUE(sent.empty()) << "nothing to pass on while down";
    // The fall is blended, so time must pass before the label and head heights are those of a
    // lying figure.
    seconds(0.8);
    EXPECT_NEAR(rp->down_weight(), 1.0f, 1e-4f);
    EXPECT_NEAR(rp->name_label()->get_position().y, 0.93f, 1e-4f);
    EXPECT_NEAR(rp->head_position().y - rp->get_global_position().y, 0.4f, 1e-4f);
    // The one left is the local player.
    EXPECT_EQ(gs->alive_players().size(), 1u) << "creatures leave a downed avatar alone";

    // Progress has to be sent again and again: 0.6 still stands after 0.2 s but is back to 0 after
    // 0.5 s without renewal, so a helper who walks off leaves no stuck bar.
    rp->set_revive_progress(0.6);
    seconds(0.2);
    EXPECT_DOUBLE_EQ(rp->revive_pct, 0.6);
    seconds(0.3);
    EXPECT_DOUBLE_EQ(rp->revive_pct, 0.0) << "progress that is not renewed lapses";

    // A snapshot with down = false raises the figure again. The blend runs back to 0, and the
    // label loses its second line.
    rp->apply_state(rp->reported_position(), 0.0f, 0.0f, 0, 100.0, false);
    seconds(0.7);
    EXPECT_NEAR(rp->down_weight(), 0.0f, 1e-4f);
    EXPECT_EQ(rp->name_label()->get_text(), "Маша");
}

TEST_F(RemotePlayerTest, LooksHatsRolesAndToolLevels) {
    // −1 leaves colour and hat unset, so both are chosen by peer number; the avatar below gets no
    // look of its own and falls back to this entry.
    net->peers[3] = {"", {-1, -1, 0}};
    RemotePlayer* green = avatar(3);
    EXPECT_EQ(green->model().cloth()->albedo_color, game::looks::COLORS[2]);
    EXPECT_EQ(RemotePlayer::color_for(3), game::looks::COLORS[2]);
    EXPECT_EQ(green->model().hat(), 2) << "peer 3 unset: the cap";
    EXPECT_EQ(green->model().role(), "");

    // Values beyond the lists are brought into range, not refused: colour 13 becomes 3, hat 13
    // becomes 6 and role 7 becomes none. In the third row −1 gives peer 2 its own colour, 9, while
    // the chosen hat and role stay.
    struct Case {
        std::vector<int> look;
        int color, hat;
        const char* role;
        int surfaces;  // matte, metal (the buckle, a helmet), clothing, the axe's head, a glowing lamp
    } cases[] = {
        {{13, 13, 7}, 3, 6, "", 4},
        {{1, 3, 1}, 1, 3, "lumber", 4},
        {{-1, 4, 3}, 9, 4, "hunter", 4},
        {{0, 0, 4}, 0, 0, "miner", 5},
    };
    for (const Case& c : cases) {
        RemotePlayer* rp = avatar(2, c.look);
        EXPECT_EQ(rp->look_used()[0], c.color);
        EXPECT_EQ(rp->model().cloth()->albedo_color, game::looks::COLORS[static_cast<size_t>(c.color)]);
        EXPECT_EQ(rp->model().hat(), c.hat);
        EXPECT_EQ(rp->model().role(), c.role);
        EXPECT_EQ(rp->model().surface_count(), c.surfaces);
    }
    // No hat and no prop add nothing to the bare figure; a hat or a prop adds parts.
    const size_t bare = avatar(2, {0, 6, 0})->model().vertex_count();
    // Hat 13 and role 7 end up as no hat and no prop, so the mesh must match the bare figure to
    // the vertex.
    EXPECT_EQ(avatar(2, {0, 13, 7})->model().vertex_count(), bare);
    EXPECT_GT(avatar(2, {0, 2, 0})->model().vertex_count(), bare);
    EXPECT_GT(avatar(2, {0, 6, 2})->model().vertex_count(), bare);

    RemotePlayer* rp = avatar(2, {0, 0, 0});
    // Kept as a reference across the level change below: the material is altered in place, so the
    // same object has to show the new colour and glow.
    const auto& axe = *rp->model().tool_head(0);
    EXPECT_EQ(axe.albedo_color, game::AXES[0].head);
    EXPECT_FALSE(axe.emission_enabled);
    EXPECT_FLOAT_EQ(axe.metallic, 0.0f);
    EXPECT_TRUE(rp->model().tool(0)->is_visible());
    const size_t with_axe = rp->model().vertex_count();
    // Tool 2 is the pick, at level 3. The level reaches both heads, so the axe changes its look as
    // well although it is no longer in hand.
    rp->apply_state(Vec3(0.0f), 0.0f, 0.0f, 2, 100.0, false, 3);
    step();
    EXPECT_NE(rp->model().vertex_count(), with_axe) << "the pick's parts in the mesh instead of the axe's";
    EXPECT_EQ(rp->tool_lv, 3);
    EXPECT_EQ(axe.albedo_color, eng::Color(0.35f, 0.75f, 0.95f));
    EXPECT_TRUE(axe.emission_enabled);
    EXPECT_EQ(axe.emission, eng::Color(0.75f, 0.95f, 1.0f));
    EXPECT_EQ(rp->model().tool_head(2)->albedo_color, game::PICKS[3].head);
    EXPECT_FALSE(rp->model().tool(0)->is_visible());
    EXPECT_TRUE(rp->model().tool(2)->is_visible());
    rp->apply_state(Vec3(0.0f), 0.0f, 0.0f, 2, 100.0, false);  // no level: kept
    EXPECT_EQ(rp->tool_lv, 3);
}

TEST_F(RemotePlayerTest, SetupMakesAvatarsAtTheMembersStartSpots) {
    // This peer is the host and has its own player, so a run of three makes two figures.
    game::NetGame* ng = run(3);
    ASSERT_EQ(ng->puppets.size(), 2u);
    for (int peer : {2, 3}) {
        RemotePlayer* rp = ng->puppets[peer].get();
        ASSERT_NE(rp, nullptr);
        EXPECT_EQ(rp->peer_id, peer);
        // Members stand side by side, 0.9 m apart: peer 2 at x = 10 + 1.8 − 2 = 9.8 and peer 3 at
        // 10.7, both 2.6 m from the spawn point along z.
        EXPECT_LT(glm::length(rp->get_global_position() - Vec3(10.0f + peer * 0.9f - 2.0f, 0.25f, -1.4f)), 1e-5f);
        EXPECT_EQ(ng->player_node(peer), rp);
        EXPECT_EQ(game::Net::peer_of(rp), peer);
    }
    EXPECT_EQ(ng->puppets[2]->nick, "Маша");
    EXPECT_EQ(ng->puppets[3]->nick, "Игрок");
    // Peer 1 leads to the local player rather than a figure. The lookup goes both ways, and what
    // belongs to no peer gives nullptr or 0.
    EXPECT_EQ(ng->player_node(1), player);
    EXPECT_EQ(game::Net::peer_of(player), 1);
    EXPECT_EQ(ng->player_node(4), nullptr);
    EXPECT_EQ(game::Net::peer_of(world), 0);
    EXPECT_EQ(game::Net::peer_of(nullptr), 0);

    // Removal returns the name for whoever wants to announce it. A second removal finds no figure
    // and falls back to the default name.
    EXPECT_EQ(ng->remove_avatar(2), "Маша");
    EXPECT_EQ(ng->remove_avatar(2), "Игрок");
    EXPECT_EQ(ng->player_node(2), nullptr);
    // Runs a frame after the removal before counting; the local player and peer 3 remain.
    step();
    EXPECT_EQ(tree->get_nodes_in_group("players").size(), 2u);
}

TEST_F(RemotePlayerTest, PlayerStateAndSwingBounds) {
    game::NetGame* ng = run(3);
    // Peer 3 stays a member but loses its figure, which the end of the test needs.
    ng->remove_avatar(3);
    step();
    RemotePlayer* rp = ng->puppets[2].get();
    const Vec3 at(1.0f, 2.0f, 3.0f);
    // The state every bad message must leave standing. The order is position, yaw, pitch, tool,
    // health, down and, optionally, tool level.
    net->receive(2, "p", {at, 0.5, 0.2, 1, 80.0, false, 2});
    ASSERT_EQ(rp->reported_position(), at);
    ASSERT_EQ(rp->tool_lv, 2);

    // Differs from the state above in position, angles, tool, health and level, so a message
    // applied only in part would show up.
    const eng::Array good{Vec3(4.0f, 2.0f, 3.0f), 0.7, 0.1, 2, 70.0, false, 1};
    // Works on a copy with one value replaced, so each row fails for exactly one reason.
    auto with = [&](size_t i, eng::Variant v) {
        eng::Array a = good;
        a[i] = v;
        return a;
    };
    // Types count as well as ranges: tool 1.0 is refused for being a float and down = 1 for not
    // being a bool. In the last two rows the values are good and the sender is what rules them
    // out.
    struct Case {
        const char* name;
        int sender;
        eng::Array args;
    } bad[] = {
        {"five values", 2, {at, 0.5, 0.2, 1, 80.0}},
        {"position not a point", 2, with(0, eng::Vec2(1.0f, 2.0f))},
        {"position not finite", 2, with(0, Vec3(static_cast<float>(NaN), 0.0f, 0.0f))},
        {"position off the world", 2, with(0, Vec3(0.0f, 0.0f, 1e6f))},
        {"yaw not finite", 2, with(1, NaN)},
        {"yaw out of range", 2, with(1, 1000.0)},
        {"pitch infinite", 2, with(2, std::numeric_limits<double>::infinity())},
        {"pitch out of range", 2, with(2, -200.0)},
        {"tool 3", 2, with(3, 3)},
        {"tool -1", 2, with(3, -1)},
        {"tool not whole", 2, with(3, 1.0)},
        {"health negative", 2, with(4, -1.0)},
        {"health too high", 2, with(4, 1e9)},
        {"health not finite", 2, with(4, NaN)},
        {"down not a flag", 2, with(5, 1)},
        {"level 4", 2, with(6, 4)},
        {"level as text", 2, with(6, "2")},
        {"from this peer", 1, good},
        {"from a non-member", 7, good},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.name);
        net->receive(c.sender, "p", c.args);
        EXPECT_EQ(rp->reported_position(), at);
        EXPECT_EQ(rp->tool, 1);
        EXPECT_EQ(rp->tool_lv, 2);
        EXPECT_DOUBLE_EQ(rp->hp, 80.0);
        // Still one entry: neither this peer's own number nor the stranger's 7 may get a figure.
        EXPECT_EQ(ng->puppets.size(), 1u);
    }
    net->receive(2, "p", {at, 0.5, 0.2, 0, 80.0, false});
    EXPECT_EQ(rp->tool, 0);
    EXPECT_EQ(rp->tool_lv, 2) << "six values keep the level";

    // No value, a number and a text: "sw" takes a bool and nothing else.
    for (const eng::Array& a : {eng::Array{}, eng::Array{1}, eng::Array{"yes"}}) {
        net->receive(2, "sw", a);
        EXPECT_DOUBLE_EQ(rp->swing_progress(), -1.0);
    }
    net->receive(3, "sw", {true});  // a member without an avatar: nothing made
    // Looked up with count, because indexing a standard map would itself create the entry whose
    // absence is being checked.
    EXPECT_EQ(ng->puppets.count(3), 0u);
    net->receive(2, "sw", {true});
    EXPECT_DOUBLE_EQ(rp->swing_progress(), 0.0);

    // Unlike a swing, a state message says where the figure stands, so it is enough to make one.
    // As the first snapshot it places the figure at once.
    net->receive(3, "p", good);  // a member without an avatar gets one
    ASSERT_TRUE(ng->puppets[3].get());
    EXPECT_EQ(ng->puppets[3]->get_global_position(), Vec3(4.0f, 2.0f, 3.0f));
}

TEST_F(RemotePlayerTest, SendsTheOwnStateAndSwings) {
    game::NetGame* ng = run(2);
    sent.clear();
    gs->tool = 2;
    gs->pick_level = 3;
    gs->hp = 64.0;
    // Yaw is read from the body and pitch from the head, so each gets its own angle to tell the
    // two apart.
    player->set_rotation(Vec3(0.0f, 0.4f, 0.0f));
    player->head()->set_rotation(Vec3(-0.3f, 0.0f, 0.0f));
    ng->set_waiting(false);  // the run has started
    // The first frame lasts a whole send period and triggers one state; the 0.02 s after it is too
    // short for a second.
    tree->step_frame(game::NetGame::SEND_PLAYER);
    tree->step_frame(0.02);
    std::vector<Sent> states;
    // Other messages may be recorded in the same frames, so only the "p" ones are counted.
    for (const Sent& s : sent)
        if (s.type == "p") states.push_back(s);
    ASSERT_EQ(states.size(), 1u) << "one state per period";
    EXPECT_EQ(states[0].target, 0);
    const eng::Array& a = states[0].args;
    ASSERT_EQ(a.size(), 7u);
    // Sent in the first frame: the player settles and heals a little in the second.
    EXPECT_LT(glm::length(a[0].as_vec3() - player->get_global_position()), 1e-3f);
    EXPECT_NEAR(a[1].as_float(), 0.4, 1e-5);
    EXPECT_NEAR(a[2].as_float(), -0.3, 1e-5);
    EXPECT_EQ(a[3], eng::Variant(2));
    EXPECT_NEAR(a[4].as_float(), 64.0, 0.5);
    EXPECT_EQ(a[5], eng::Variant(false));
    // The level sent belongs to the tool in hand: tool 2 goes with pick_level, which is 3.
    EXPECT_EQ(a[6], eng::Variant(3));
    sent.clear();
    // Called directly for a player going down: the pitch is sent as 0 whatever the head does, and
    // without a level the receivers keep the one they have.
    ng->send_player(true);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].args.size(), 6u) << "going down: no level";
    EXPECT_EQ(sent[0].args[2], eng::Variant(0.0));
    EXPECT_EQ(sent[0].args[5], eng::Variant(true));

    sent.clear();
    press("attack");
    step();
    release("attack");
    step();
    // Makes sure a swing really started, or the count below would blame the network for a missed
    // key press.
    ASSERT_TRUE(player->is_swinging());
    std::vector<Sent> swings;
    for (const Sent& s : sent)
        if (s.type == "sw") swings.push_back(s);
    // The swing spans both frames but is announced once, when it begins.
    ASSERT_EQ(swings.size(), 1u);
    EXPECT_EQ(swings[0].target, 0);
    EXPECT_EQ(swings[0].args, (eng::Array{false}));
}

TEST_F(RemotePlayerTest, SpeechBubbleAndPreview) {
    RemotePlayer* rp = avatar(2);
    rp->apply_state(Vec3(3.0f, 0.0f, 0.0f), 0.0f, 0.0f, 0, 100.0, false);
    rp->say("Сюда!");
    step();
    ASSERT_TRUE(rp->bubble_label()->is_visible());
    EXPECT_EQ(rp->bubble_label()->get_text(), "Сюда!");
    EXPECT_NEAR(rp->bubble_label()->get_position().y, 2.55f, 1e-4f);
    // The bubble lasts about 3.5 s and fades from 3.0 on, so at 3.25 s it is half transparent and
    // 0.3 s later it is gone.
    seconds(3.25);
    EXPECT_NEAR(rp->bubble_label()->modulate.a, 0.5f, 0.05f) << "fading over the last half second";
    seconds(0.3);
    EXPECT_FALSE(rp->bubble_label()->is_visible());

    auto p = std::make_unique<RemotePlayer>();
    // Set before the figure enters the tree, since a preview must not join the "players" group,
    // where it would count as a member.
    p->preview = true;
    p->look = {4, 5, 2};
    RemotePlayer* prev = p.get();
    world->add_child(std::move(p));
    step();
    EXPECT_FALSE(prev->is_in_group("players"));
    EXPECT_FALSE(prev->name_label()->is_visible());
    EXPECT_EQ(prev->model().cloth()->albedo_color, game::looks::COLORS[4]);
    prev->apply_state(Vec3(9.0f), 0.0f, 0.0f, 1, 10.0, true);
    step(30);
    EXPECT_EQ(prev->get_global_position(), Vec3(0.0f)) << "snapshots are ignored";
    EXPECT_FALSE(prev->down);
    // One frame before the snapshot and thirty after it make 31: 0.7 rad/s × 31/60 s is about 0.36
    // rad.
    EXPECT_NEAR(prev->get_rotation().y, 0.7f * 31.0f * static_cast<float>(DT), 1e-3f) << "it turns";
}

TEST_F(RemotePlayerTest, FootstepsFollowTheGait) {
    // The footsteps are heard through this singleton, so it has to exist before the figure walks.
    tree->add_singleton<game::Sfx>();
    auto* island = world->add<game_test::FakeIsland>();
    const size_t cells = static_cast<size_t>(game::IslandMap::SIDE) * game::IslandMap::SIDE;
    island->heights.assign(cells, 0.0f);
    // All height maps are equal, the swamp is empty and the sea lies 5 m below, so the figure
    // walks on dry, level ground the whole way and only its speed changes the sound.
    island->orig_heights = island->base_heights = island->heights;
    island->swamp.assign(cells, 0.0f);
    island->set_highland(0.0f);
    island->sea_level = -5.0f;
    gs->set_island(island);
    RemotePlayer* rp = avatar(2);
    // Walks (or runs) along x at a steady speed for two seconds, 6 m ahead of the camera; the steps heard.
    auto steps = [&](float speed) {
        std::vector<float> heard;
        std::vector<const eng::Node*> seen;
        Vec3 p(-4.0f, 0.0f, -6.0f);
        rp->apply_state(p, 0.0f, 0.0f, 0, 100.0, false);
        // 120 frames are two seconds. A fresh snapshot each frame keeps the figure moving
        // steadily, for instance 8 m at a speed of 4.
        for (int i = 0; i < 120; ++i) {
            p.x += speed * static_cast<float>(DT);
            rp->apply_state(p, 0.0f, 0.0f, 0, 100.0, false);
            step();
            for (int c = 0; c < world->get_child_count(); ++c)
                if (auto* a = dynamic_cast<eng::AudioPlayer3D*>(world->get_child(c));
                    a && std::find(seen.begin(), seen.end(), a) == seen.end()) {
                    seen.push_back(a);
                    heard.push_back(a->get_volume_db());
                }
        }
        return heard;
    };
    const std::vector<float> slow = steps(1.0f);
    EXPECT_TRUE(slow.empty()) << "a shuffle makes no sound";
    const std::vector<float> walk = steps(4.0f);
    ASSERT_GE(walk.size(), 3u);
    for (float db : walk) EXPECT_FLOAT_EQ(db, -6.0f);
    // A negative speed runs back along x; the volume depends on how fast the figure goes, not on
    // the direction.
    const std::vector<float> run = steps(-7.0f);
    ASSERT_GE(run.size(), 4u);
    // Only the last step is checked, when the gait has had the whole run to settle at the new
    // speed.
    EXPECT_FLOAT_EQ(run.back(), -3.0f) << "running is louder";
}
