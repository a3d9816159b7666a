// The networked run's overlay drawn for real over a plain background: the team list beside the
// resource column (a dot in each member's colour, the name, a red health bar), the centre notice while
// waiting, and a downed team dimmed with empty bars.
#include <gtest/gtest.h>

#include <string>

#include "render/game/canvas_fixture.h"
#include "game/core/game_state.h"
#include "game/core/settings.h"
#include "game/net/net.h"
#include "game/replication/net_game.h"
#include "game/net/player_looks.h"
#include "game/net/protocol.h"
#include "game/replication/remote_player.h"
#include "game/ui/hud.h"

using namespace eng;

namespace {

class NetOverlayRenderTest : public render_test::CanvasFixture {
protected:
    void SetUp() override {
        CanvasFixture::SetUp();
        if (skipped()) return;
        gs->world = tree->get_root()->add<Node3D>();
        // A room of two hosted here, in the middle of the load handshake.
        net->in_room = net->active = net->is_host = true;
        net->my_id = 1;
        net->peers[1] = {"Хост", {0, 1, 1}};
        net->peers[2] = {"Гость", {3, 2, 2}};
        ng = tree->get_root()->add<game::NetGame>();
        ng->setup(nullptr);
    }
    // Pixels in a band whose r + g + b passes `above`: light text is near 2.7, the background 1.5.
    int bright(int x0, int y0, int w, int h, float above = 2.5f) const {
        int n = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                const Color c = img.get_pixel(x, y);
                n += c.r + c.g + c.b > above;
            }
        return n;
    }

    // Where the list stands and how its rows are laid out.
    static constexpr int LIST_X = 150, LIST_Y = 16, ROW = 54, BAR_X = LIST_X + 16, BAR_Y = 40, BAR_W = 130;
    game::NetGame* ng = nullptr;
};

}  // namespace

TEST_F(NetOverlayRenderTest, WaitingTeamListAndNotice) {
    frames(3);
    render("net_overlay_waiting");
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        const int y = LIST_Y + row * ROW;
        // The member's dot in its colour.
        const Color want = game::looks::color_for(row + 1), dot = mean(LIST_X + 2, y + 8, 6, 6);
        EXPECT_NEAR(dot.r, want.r, 0.06f);
        EXPECT_NEAR(dot.g, want.g, 0.06f);
        EXPECT_NEAR(dot.b, want.b, 0.06f);
        // Its name in light text, and a full red health bar under it.
        EXPECT_GT(bright(BAR_X, y, 120, 20), 20);
        const Color bar = mean(BAR_X + 4, y + BAR_Y + 1, BAR_W - 8, 4);
        EXPECT_GT(bar.r, bar.g + 0.4f) << "a red bar";
    }
    // "Ждём игроков… 1 / 2" just above the middle of the screen; nothing there of the toast yet.
    EXPECT_GT(bright(W / 2 - 200, H / 2 - 80, 400, 60), 150);
    EXPECT_EQ(bright(W / 2 - 300, 166, 600, 34), 0);
}

TEST_F(NetOverlayRenderTest, DownedMembersAreDimmedWithEmptyBars) {
    net->receive(2, game::proto::msg::LOADED, {});
    frames(2);  // the run starts: the toast shows, the notice goes
    gs->dead = true;
    if (game::RemotePlayer* rp = ng->puppets[2].get()) rp->down = true;
    frames(2);
    render("net_overlay_down");
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        const int y = LIST_Y + row * ROW;
        const Color bar = mean(BAR_X + 4, y + BAR_Y + 1, BAR_W - 8, 4);
        EXPECT_LT(bar.r, bar.g + 0.05f) << "no red left in the bar";
        // The name at half opacity: still lighter than the background, never near white.
        EXPECT_EQ(bright(BAR_X, y, 120, 20), 0);
        EXPECT_GT(bright(BAR_X, y, 120, 20, 1.7f), 20);
    }
    // The own down: "Ты упал" and the dawn line in the middle; the start's toast near the top.
    EXPECT_GT(bright(W / 2 - 250, H / 2 - 120, 500, 160), 150);
    EXPECT_GT(bright(W / 2 - 300, 166, 600, 34), 50);
}

// The run's start comes while the first day's banner is up: the start's toast stands under the banner's
// lines, not across them.
TEST_F(NetOverlayRenderTest, StartToastKeepsUnderTheDayBanner) {
    tree->get_root()->add<game::Hud>();
    frames(20);  // the day's banner is fading in
    net->receive(2, game::proto::msg::LOADED, {});
    frames(30);
    render("net_overlay_start_under_banner");
    // The toast's warm text (blue a little lower against red than the banner's white).
    auto toast_px = [this](int y0, int h) {
        int n = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = W / 2 - 300; x < W / 2 + 300; ++x) {
                const Color c = img.get_pixel(x, y);
                n += c.r > 0.9f && c.g > 0.8f && c.b / c.r > 0.6f && c.b / c.r < 0.77f;
            }
        return n;
    };
    EXPECT_GT(bright(W / 2 - 200, 170, 400, 60), 200) << "the banner's title shows";
    EXPECT_EQ(toast_px(150, 134), 0) << "no toast across the banner";
    EXPECT_GT(toast_px(284, 60), 30) << "the toast under it";
}
