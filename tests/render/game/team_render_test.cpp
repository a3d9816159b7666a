// Team play drawn for real over a plain background: a revive in progress (the bar under the
// crosshair and the prompt), edge arrows toward a downed teammate behind and a ping off to the side,
// and the end-of-run screen's team table with its awards.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "engine/input/input.h"
#include "engine/render/camera3d.h"
#include "game/core/core_fixture.h"
#include "game/core/game_state.h"
#include "game/net/net.h"
#include "game/replication/net_game.h"
#include "game/replication/remote_player.h"
#include "game/replication/team_play.h"
#include "game/ui/game_over.h"
#include "game/ui/team_summary.h"
#include "render/game/canvas_fixture.h"

using namespace eng;

namespace {

class TeamRenderTest : public render_test::CanvasFixture {
protected:
    void SetUp() override {
        CanvasFixture::SetUp();
        if (skipped()) return;
        gs->world = tree->get_root()->add<Node3D>();
        net->in_room = net->active = net->is_host = true;
        net->my_id = 1;
        net->peers[1] = {"Хост", {0, 1, 1}};
        net->peers[2] = {"Аня", {1, 2, 2}};
        net->peers[3] = {"Боря", {2, 3, 3}};
        net->set_transport([](int, const std::string&, const Array&) {});
        player = gs->world.get()->add<game_test::FakePlayer>();
        gs->set_player(player);
        cam = gs->world.get()->add<Camera3D>();
        cam->set_global_position(Vec3(0.0f, 1.7f, 0.0f));  // looking along −z
        ng = tree->get_root()->add<game::NetGame>();
        ng->setup(nullptr);
        ng->set_waiting(false);
        team = ng->team.get();
        Input::get().set_mouse_mode(MouseMode::CAPTURED);
    }
    void TearDown() override {
        Input::get().action_release("interact");
        Input::get().set_mouse_mode(MouseMode::VISIBLE);
        CanvasFixture::TearDown();
    }
    void place(int peer, const Vec3& at, bool down) {
        game::RemotePlayer* rp = ng->puppets.at(peer).get();
        rp->apply_state(at, 0.0f, 0.0f, 0, down ? 0.0 : 100.0, down);
        rp->set_global_position(at);
    }
    // Pixels of a rectangle for which `f` holds.
    template <class F>
    int count(int x0, int y0, int w, int h, F f) const {
        int n = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) n += f(img.get_pixel(x, y));
        return n;
    }
    static bool green(const Color& c) { return c.g > 0.75f && c.r < 0.55f && c.b < 0.6f; }

    game_test::FakePlayer* player = nullptr;
    Camera3D* cam = nullptr;
    game::NetGame* ng = nullptr;
    game::TeamPlay* team = nullptr;
};

}  // namespace

TEST_F(TeamRenderTest, ReviveInProgress) {
    place(2, Vec3(0.0f, 0.0f, -1.5f), true);
    Input::get().action_press("interact");
    frames(45);  // a second and a half of the three
    render("team_revive_half");
    ASSERT_NEAR(team->revive_bar(), 50.0f, 2.0f);
    // The bar under the crosshair: green on its left half, dark on the right.
    const int bx = W / 2 - 110, by = H / 2 + 24;
    EXPECT_GT(count(bx + 4, by + 3, 100, 8, green), 600);
    EXPECT_EQ(count(bx + 120, by + 3, 96, 8, green), 0);
    EXPECT_LT(render_test::brightness(mean(bx + 120, by + 3, 96, 8)), 0.4f);
    // The prompt above it in the accent colour: "Держи [E] — поднять Аня".
    EXPECT_GT(count(W / 2 - 250, H / 2 + 46, 500, 30, [](const Color& c) { return c.r > 0.9f && c.g > 0.65f && c.b < 0.6f; }),
              100);
}

TEST_F(TeamRenderTest, EdgeArrowsTowardADownedTeammateAndAPing) {
    place(3, Vec3(0.0f, 0.0f, 20.0f), true);                           // straight behind
    place(2, Vec3(-40.0f, 0.0f, 0.0f), false);                         // off to the left
    net->receive(2, "ping", {"here", Vec3(100.0f, 0.0f, -10.0f), 0});  // far to the right
    frames(2);
    render("team_edge_arrows");
    ASSERT_EQ(team->arrows().size(), 3u);
    // The downed one's full-size arrow at the middle of the lower border, red to white.
    const auto reddish = [](const Color& c) { return c.r > 0.9f && c.g < 0.95f && (c.r - c.b > 0.05f || c.g > 0.9f); };
    EXPECT_GT(count(W / 2 - 14, H - 62, 28, 28, reddish), 60);
    // The ping's arrow on the right border in the guest's colour lightened, and the teammate's on the left.
    const Color ping = team->pings().at(2).color;
    const auto like = [ping](const Color& c) {
        return std::fabs(c.r - ping.r) < 0.08f && std::fabs(c.g - ping.g) < 0.08f && std::fabs(c.b - ping.b) < 0.08f;
    };
    EXPECT_GT(count(W - 64, H / 2 - 20, 32, 40, like), 40);
    const Color mate = game::RemotePlayer::color_for(2).lightened(0.25f);
    EXPECT_GT(count(32, H / 2 - 20, 32, 40,
                    [mate](const Color& c) {
                        return std::fabs(c.r - mate.r) < 0.08f && std::fabs(c.g - mate.g) < 0.08f &&
                               std::fabs(c.b - mate.b) < 0.08f;
                    }),
              20);
    // Nothing drawn in the middle of the view.
    EXPECT_EQ(count(W / 2 - 200, H / 2 - 150, 400, 120, reddish), 0);
}

TEST_F(TeamRenderTest, TeamTableWithAwardsOnTheEndScreen) {
    auto rec = [](int kills, int wood, int downs) {
        Dictionary d;
        d.set("kills", kills);
        d.set("wood", wood);
        d.set("downs", downs);
        d.set("role", std::string("lumber"));
        return d;
    };
    net->receive(2, "stats", {rec(7, 40, 1)});
    net->receive(3, "stats", {rec(3, 90, 2)});
    auto* go = tree->get_root()->add<game::GameOver>();
    frames(1);
    gs->lose("camp");  // the own record joins the others
    go->show_screen();
    frames(50);
    render("team_summary");
    ASSERT_EQ(team->team_stats.size(), 3u);
    // Award lines in gold under the table.
    const auto gold = [](const Color& c) { return c.r > 0.9f && c.g > 0.7f && c.g < 0.92f && c.b < 0.5f; };
    EXPECT_GT(count(W / 2 - 300, 150, 600, H - 300, gold), 800);
    const game::TeamSummary* sum = nullptr;
    std::function<void(Node*)> find = [&](Node* n) {
        if (auto* s = dynamic_cast<game::TeamSummary*>(n)) sum = s;
        for (int i = 0; i < n->get_child_count(); ++i) find(n->get_child(i));
    };
    find(tree->get_root());
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(sum->rows().size(), 4u);
    EXPECT_GE(sum->award_lines().size(), 3u);
}

TEST_F(TeamRenderTest, PhrasePanelAtTheLeftEdge) {
    team->toggle_phrases();
    frames(2);
    render("team_phrases");
    ASSERT_TRUE(team->phrases_open());
    // The dark panel with its accent border and five light lines, at the middle of the left edge.
    EXPECT_LT(render_test::brightness(mean(24, H / 2 - 4, 8, 8)), 0.2f);
    EXPECT_GT(count(30, H / 2 - 110, 260, 220, [](const Color& c) { return c.r > 0.85f && c.g > 0.85f && c.b > 0.75f; }), 400);
    EXPECT_EQ(count(W / 2 + 100, H / 2 - 110, 260, 220, [](const Color& c) { return c.r > 0.85f && c.g > 0.85f; }), 0);
}
