// The view model: tool switching, the trail's clock and looks, tier decorations.
#include <gtest/gtest.h>

#include "engine/input/input_event.h"
#include "engine/render/mesh_instance3d.h"
#include "game/player/player_fp.h"
#include "game/net/player_looks.h"
#include "game/core/game_state.h"
#include "game/net/net.h"
#include "player_fixture.h"

using eng::Color;
using eng::Vec3;
using game::PlayerFP;

namespace {

class ViewTest : public game_test::PlayerFixture {
public:
    // The press goes through the input singleton and the tree, so the player's own input handling
    // picks the tool; calling switch_tool here would skip the wheel's direction and wrapping.
    void wheel(eng::MouseButton b) {
        eng::InputEventMouseButton e(b, true);
        eng::Input::get().parse_input_event(e, tree.get());
    }
    // Counts direct children named "Decor" over the three tool pivots. A decoration already queued
    // for deletion is left out, since it may stay in the tree until the frame ends and would be
    // counted beside its replacement.
    int decorations() const {
        int n = 0;
        for (int t = 0; t < 3; ++t)
            for (const auto& c : player->tool_pivot(t)->children())
                if (c->get_name() == "Decor" && !c->is_queued_for_deletion()) ++n;
        return n;
    }
};

}  // namespace

TEST_F(ViewTest, SwitchToolLowersChangesAndRaises) {
    player->switch_tool(0);
    EXPECT_FALSE(player->is_switching()) << "already held";

    player->switch_tool(1);
    EXPECT_TRUE(player->is_switching());
    // Set by hand to a non-zero value, so that the zero expected after the change shows that
    // changing the tool drops the progress.
    player->dig_progress = 0.5;
    seconds(0.08);
    EXPECT_EQ(gs->tool, 0) << "still lowering";
    player->switch_tool(2);  // refused while switching
    // At 0.18 s in all, the change is past but the raise is not; the further 0.25 s completes it.
    seconds(0.1);
    EXPECT_EQ(gs->tool, 1);
    EXPECT_DOUBLE_EQ(player->dig_progress, 0.0);
    EXPECT_FALSE(player->tool_pivot(0)->is_visible());
    EXPECT_TRUE(player->tool_pivot(1)->is_visible());
    EXPECT_FALSE(player->tool_pivot(2)->is_visible());
    EXPECT_TRUE(player->is_switching()) << "raising";
    seconds(0.25);
    EXPECT_FALSE(player->is_switching());
    EXPECT_EQ(gs->tool, 1) << "the refused switch stays refused";

    // the wheel: down is the next tool, up the previous, wrapping
    struct Case {
        int from;
        eng::MouseButton b;
        int to;
    } cases[] = {{1, eng::MouseButton::WHEEL_DOWN, 2}, {2, eng::MouseButton::WHEEL_DOWN, 0},
                 {0, eng::MouseButton::WHEEL_UP, 2}, {2, eng::MouseButton::WHEEL_UP, 1}};
    // Each case starts from the tool the one before left in hand, 1, 2, 0, 2 and at last 1, so the
    // rows can't be reordered. Half a second per turn covers lowering and raising, which together
    // ended within 0.43 s above.
    for (const Case& c : cases) {
        ASSERT_EQ(gs->tool, c.from);
        wheel(c.b);
        seconds(0.5);
        EXPECT_EQ(gs->tool, c.to);
    }

    // not during a swing
    press("attack");
    step();
    release("attack");
    step();
    ASSERT_TRUE(player->is_swinging());
    player->switch_tool(0);
    EXPECT_FALSE(player->is_switching());
}

// The trail lives in real seconds: hit stop slows the swing, not the fading.
TEST_F(ViewTest, TrailFadesInRealTimeUnderHitStop) {
    press("attack");
    step();
    release("attack");
    // The trail begins some frames into the swing. The bound of 60 steps makes a trail that never
    // starts fail the assertion instead of looping forever.
    for (int i = 0; i < 60 && !player->trail_on(); ++i) step();
    ASSERT_TRUE(player->trail_on());
    tree->set_time_scale(0.03);
    // At a scale of 0.03, 40 steps advance the game by only 1.2 frames, so samples dropped by now
    // were aged by real time.
    step(40);  // the strike is all but frozen: the trail would grow without bound on game time
    ASSERT_TRUE(player->trail_on());
    // The cast rounds down to whole frames; the bounds of one either way allow for the sample
    // right at the end of its life.
    const int life_frames = static_cast<int>(PlayerFP::TRAIL_LIFE / DT);
    EXPECT_GE(player->trail_samples(), life_frames - 1);
    EXPECT_LE(player->trail_samples(), life_frames + 1);
    ASSERT_TRUE(player->trail()->mesh);
    EXPECT_EQ(player->trail()->mesh->get_surface_count(), 1);
    tree->set_time_scale(1.0);
    seconds(1.0);
    EXPECT_FALSE(player->trail_on());
    EXPECT_EQ(player->trail_samples(), 0) << "faded out after the swing";
    // The mesh object stays once the trail has faded, and only its surfaces go.
    EXPECT_EQ(player->trail()->mesh->get_surface_count(), 0);
}

TEST_F(ViewTest, TrailLooksByTier) {
    const Color edge(0.6f, 0.4f, 0.2f);
    // Levels 0 and 1 keep the edge colour. Level 2 moves it 30% towards white, for red 0.6 + 0.3 *
    // 0.4 = 0.72. Level 3 has a colour of its own. A heavy swing lasts 1.4 times as long, 0.13 *
    // 1.4 = 0.182.
    struct Case {
        int level;
        bool heavy;
        Color color;
        float peak;
        double life;
    } cases[] = {
        {0, false, edge, 0.55f, 0.13},
        {1, true, edge, 0.9f, 0.182},
        {2, false, Color(0.72f, 0.58f, 0.44f), 0.75f, 0.13},
        {3, false, Color(0.35f, 0.85f, 1.0f), 0.85f, 0.13},
        {3, true, Color(0.35f, 0.85f, 1.0f), 1.1f, 0.182},
    };
    for (const Case& c : cases) {
        const Color got = PlayerFP::trail_color(edge, c.level);
        EXPECT_NEAR(got.r, c.color.r, 1e-5f) << c.level;
        EXPECT_NEAR(got.g, c.color.g, 1e-5f) << c.level;
        EXPECT_NEAR(got.b, c.color.b, 1e-5f) << c.level;
        EXPECT_NEAR(PlayerFP::trail_peak(c.level, c.heavy), c.peak, 1e-5f) << c.level;
        EXPECT_NEAR(PlayerFP::trail_life(c.heavy), c.life, 1e-9) << c.level;
    }
}

// Every upgrade rebuilds the decorations of all three tools from their levels.
TEST_F(ViewTest, UpgradesRebuildDecorations) {
    EXPECT_EQ(decorations(), 0) << "wooden tools have none";
    gs->axe_level = 1;
    gs->upgraded.emit("axe");
    EXPECT_EQ(decorations(), 1);
    // The shovel's level changes too, but only "pick" is announced. A count of 3 therefore needs
    // the rebuild to read all levels, not just that of the tool named in the signal.
    gs->shovel_level = 2;
    gs->pick_level = 3;
    gs->upgraded.emit("pick");
    EXPECT_EQ(decorations(), 3);
    EXPECT_TRUE(player->tool_pivot(2)->find_child("Glow")) << "crystal tools glow";
}

// The sleeves wear the player's colour: the look's in a team, the chosen one alone, else the default.
TEST_F(ViewTest, SleevesInThePlayersColour) {
    EXPECT_EQ(player->sleeve(), PlayerFP::DEFAULT_SLEEVE) << "no colour chosen";
    struct Case {
        int setting;
        bool networked;
        int index;  // -1: the default sleeve
    } cases[] = {
        {-1, false, -1},
        {3, false, 3},
        {13, false, 3},
        {-1, true, 1},  // peer 2 without a choice wears blue
        {6, true, 6},
    };
    for (const Case& c : cases) {
        settings->set_v("color", c.setting);
        if (c.networked) networked(2, true);
        net->active = c.networked;
        // Palette colours are worn 8% darker, while the default sleeve is used as it is. Settings
        // 3 and 13 both land on entry 3.
        const Color want = c.index < 0 ? PlayerFP::DEFAULT_SLEEVE : game::looks::COLORS[static_cast<size_t>(c.index)].darkened(0.08f);
        EXPECT_EQ(PlayerFP::sleeve_color(), want) << c.setting << (c.networked ? " in a team" : " alone");
    }
}
