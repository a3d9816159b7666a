/*
 * Checks the end screen, from the choice of its title to its layout. Most tests add a GameOver to
 * the tree, prepare the run's numbers with play_run() and end it with gs->lose() or gs->win(). The
 * screen then appears after its delay, or at once through show_screen(), and is searched for texts
 * and buttons. Records persist between runs, so some tests store earlier ones first to decide what
 * counts as beaten. The numbers have to be set before the run ends.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "engine/ui/button.h"
#include "engine/ui/gui.h"
#include "engine/ui/label.h"
#include "game/core/capabilities.h"
#include "game/core/game_state.h"
#include "game/core/records.h"
#include "game/ui/game_over.h"
#include "game/net/net.h"
#include "menu_fixture.h"

using namespace game;

// The voyage as the screen reads it.
class SeaVoyage : public eng::Node, public VoyageInfo {
public:
    // Tests change this in place. voyage_view() returns a copy, so a reader gets the values of the
    // moment it asks.
    VoyageView view;
    VoyageView voyage_view() const override { return view; }
};

// Adds the end screen and a run with known numbers to the menu fixture. Each screen() call makes a
// new one, so loops free theirs before the next round.
class GameOverTest : public game_test::MenuFixture {
public:
    GameOver* screen() { return tree->get_root()->add<GameOver>(); }
    // The reset comes first, since it would otherwise wipe the numbers set here. Clocks and
    // voyages are registered after this call for the same reason.
    void play_run(int day, int kills, int coins) {
        gs->reset();
        gs->day = day;
        gs->kills = kills;
        gs->coins_earned = coins;
        // The kinds stay the same whatever `kills` says; they add up to 11 and are deliberately
        // out of order by count, so a sorted list can be told from an unsorted one.
        gs->kills_by = eng::Dictionary{{"Краб-зомби", 3}, {"Тень", 7}, {"Голем", 1}};
    }
};

TEST(GameOverText, TitlesByReasonAndPlayers) {
    // `net` matters only for some reasons: a win turns from "Ты" to "Вы" and a death from "Ты не
    // пережил" to "Никто не пережил", while a lost camp or ship reads as an event.
    struct Case {
        const char* reason;
        bool net;
        const char* title;
    };
    const Case cases[] = {
        {"camp", false, "Крабы разрушили лагерь"},     {"camp_flood", true, "Лагерь залило водой"},
        {"flood", false, "Остров ушёл под воду"},      {"kraken", false, "Кракен утопил корабль"},
        {"capsize", true, "Корабль затонул вверх килем"}, {"win", false, "Ты выбрался с острова!"},
        {"win", true, "Вы выбрались с острова!"},       {"player", false, "Ты не пережил ночь"},
        {"meteor", true, "Никто не пережил ночь"},
    };
    for (const Case& c : cases) EXPECT_EQ(GameOver::title_for(c.reason, c.net), c.title) << c.reason;
    // Fallen by day: no night was lost; every other reason reads the same by day.
    EXPECT_EQ(GameOver::title_for("player", false, true), "Ты не пережил день");
    EXPECT_EQ(GameOver::title_for("player", true, true), "Никто не пережил день");
    EXPECT_EQ(GameOver::title_for("camp", false, true), "Крабы разрушили лагерь");
    EXPECT_EQ(GameOver::title_for("win", false, true), "Ты выбрался с острова!");
    // The most numerous kind comes first, whatever the order of the dictionary.
    EXPECT_EQ(GameOver::kills_line(eng::Dictionary{{"Краб", 2}, {"Тень", 5}}), "Тень ×5, Краб ×2");
}

TEST_F(GameOverTest, FirstRunStoresRecordsWithoutABanner) {
    GameOver* go = screen();
    play_run(4, 11, 6);
    gs->lose("player");
    // The screen is not called up here: losing the run starts a delay, and the screen must appear
    // by itself once that has passed.
    run(GameOver::DIED_DELAY + 0.1);
    ASSERT_TRUE(go->is_shown()) << "1.6 s after death";
    EXPECT_TRUE(tree->is_paused());
    EXPECT_TRUE(go->has_text("Ты не пережил ночь"));
    // A first run has nothing to beat, so its results are stored without a banner or gold figures.
    EXPECT_FALSE(go->has_text("Новый рекорд"));
    EXPECT_EQ(go->gold_value(0), nullptr);
    EXPECT_TRUE(go->has_text("Тень ×7, Краб-зомби ×3, Голем ×1"));
    // Nights survived are one fewer than the day reached: day 4 gives 3.
    EXPECT_EQ(Records::load_all().get("best_nights", 0).as_int(), 3);
    ASSERT_EQ(go->buttons().size(), 2u);
    EXPECT_EQ(go->buttons()[0]->get_text(), "Ещё раз");
    EXPECT_TRUE(go->buttons()[0]->has_focus());
}

// Killed by the bear at noon, the screen said "Ты не пережил ночь".
TEST_F(GameOverTest, AFallByDayIsNotANightLost) {
    // This clock answers DAY throughout, while the loop changes the game state's own phase. The
    // evening and night rounds therefore show that the title follows gs->phase and not the clock.
    class Clock : public eng::Node, public DayClock {
    public:
        int clock_phase() const override { return GameState::DAY; }
        double elapsed() const override { return 40.0; }
        double time_left() const override { return 140.0; }
        double progress() const override { return 0.2; }
        void set_running(bool) override {}
    };
    for (int phase : {GameState::DAY, GameState::EVENING, GameState::NIGHT}) {
        GameOver* go = screen();
        play_run(2, 1, 3);
        gs->set_cycle(tree->get_root()->add<Clock>());
        gs->phase = phase;
        gs->lose("player");
        go->show_screen();
        // Evening already counts as night for the title; only the day phase gives the other
        // wording.
        const bool day = phase == GameState::DAY;
        EXPECT_EQ(go->has_text("Ты не пережил день"), day) << phase;
        EXPECT_EQ(go->has_text("Ты не пережил ночь"), !day) << phase;
        go->hide_screen();
        // The node is removed at the end of a frame, so one is run to have the old screen gone
        // before the next round adds its own.
        go->queue_free();
        run(1.0 / 60.0);
    }
}

TEST_F(GameOverTest, BeatenRecordsAreGoldAndBannered) {
    // The run below reaches day 6, so it has 5 nights against 2, 20 kills against 50 and 9 coins
    // against 3. The first and third figures turn gold and the second does not.
    Records::submit(eng::Dictionary{{"nights", 2}, {"kills", 50}, {"coins", 3}});
    GameOver* go = screen();
    play_run(6, 20, 9);
    gs->lose("flood");
    go->show_screen();
    EXPECT_TRUE(go->has_text("★ Новый рекорд! ★"));
    EXPECT_NE(go->gold_value(0), nullptr) << "nights beaten";
    EXPECT_EQ(go->gold_value(1), nullptr) << "kills not beaten";
    EXPECT_NE(go->gold_value(2), nullptr);
    EXPECT_TRUE(go->has_text("Прилив поднялся на ")) << "the flood line";
    EXPECT_FALSE(go->has_text("Корабль: построено"));
}

TEST_F(GameOverTest, VictoryThenEndlessLossIsNotCountedTwice) {
    GameOver* go = screen();
    play_run(12, 40, 30);
    gs->win();
    run(GameOver::WON_DELAY + 0.1);
    ASSERT_TRUE(go->is_shown());
    EXPECT_TRUE(go->has_text("Ты выбрался с острова!"));
    EXPECT_TRUE(go->has_text("люди на причале встретили тебя"));
    // A victory has one button more than a defeat, and the way into endless mode comes first.
    ASSERT_EQ(go->buttons().size(), 3u);
    EXPECT_EQ(go->buttons()[0]->get_text(), "Бесконечный режим — вернуться на остров");
    EXPECT_EQ(Records::load_all().get("runs", 0).as_int(), 1);
    // Going on has to undo the whole ending: the screen, the pause and the game_over flag. The
    // same run can then be lost later.
    go->buttons()[0]->pressed.emit();
    EXPECT_FALSE(go->is_shown());
    EXPECT_FALSE(tree->is_paused());
    EXPECT_FALSE(gs->game_over);
    // Won on day 12 and lost on day 15, which makes 3 nights after the victory. Only the endless
    // record takes them.
    gs->day = 15;
    gs->lose("camp");
    go->show_screen();
    EXPECT_TRUE(go->has_text("после победы пережито ночей: 3"));
    EXPECT_FALSE(go->has_text("Корабль: построено")) << "no ship line in endless mode";
    const eng::Dictionary r = Records::load_all();
    EXPECT_EQ(r.get("runs", 0).as_int(), 1) << "the continuation is not another run";
    EXPECT_EQ(r.get("wins", 0).as_int(), 1);
    EXPECT_EQ(r.get("best_endless", 0).as_int(), 3);
}

TEST_F(GameOverTest, NetworkedClientWaitsForTheHost) {
    // Makes the local player a client in a room of three. A client cannot start the next run, so
    // the only button it gets is the way to the menu.
    networked(3, true);
    GameOver* go = screen();
    play_run(3, 1, 0);
    gs->lose("player");
    go->show_screen();
    EXPECT_TRUE(go->has_text("Никто не пережил ночь"));
    EXPECT_TRUE(go->has_text("Хост может начать новый остров — ждём…"));
    ASSERT_EQ(go->buttons().size(), 1u);
    EXPECT_EQ(go->buttons()[0]->get_text(), "Главное меню");
    EXPECT_TRUE(tree->is_paused()) << "the end screen pauses networked games too";
}

// The room closing under the end screen (the host gone, the relay lost) is said on the panel, whose
// layer hides the team's notice: the client no longer waits for a host who left, the host's buttons for
// a next run go, and the way out stays.
TEST_F(GameOverTest, TheRoomClosingUnderTheEndScreenIsSaidThere) {
    struct Case {
        bool client, won;
        const char* why;
    };
    // Three situations: a client after a defeat, a client after a victory, and a host after a
    // victory, who has buttons for going on that must disappear.
    for (const Case c : {Case{true, false, "Хост закрыл комнату"}, Case{true, true, "Связь с сервером потеряна"},
                         Case{false, true, "Связь с сервером потеряна"}}) {
        SCOPED_TRACE(c.why);
        networked(2, c.client);
        // The previous round leaves its message here, and the new screen would show it before the
        // room has closed.
        net->farewell.clear();
        GameOver* go = screen();
        play_run(3, 1, 0);
        if (c.won)
            gs->win();
        else
            gs->lose("player");
        go->show_screen();
        tree->step_frame(1.0 / 60.0);
        EXPECT_FALSE(go->has_text("возвращаемся в меню"));
        net->farewell = c.why;  // as the run says when its room closes
        // The screen picks up the message while running a frame, so the text can be checked only
        // after this step.
        tree->step_frame(1.0 / 60.0);
        EXPECT_TRUE(go->has_text(std::string(c.why) + " — возвращаемся в меню…"));
        // Buttons that were taken away are hidden but may still be in the list, so only the
        // visible ones are counted.
        int shown = 0;
        for (eng::Button* b : go->buttons())
            if (b->is_visible()) {
                ++shown;
                EXPECT_EQ(b->get_text(), "Главное меню");
            }
        EXPECT_EQ(shown, 1);
        go->queue_free();
        // The screen is freed without being closed, so the pause it set has to be lifted by hand
        // before the next round.
        tree->set_pause(false);
        tree->step_frame(1.0 / 60.0);
    }
    net->farewell.clear();
}

TEST_F(GameOverTest, MainMenuButtonReturnsToTheTitle) {
    // The button changes to a scene by name, so an empty node is registered under that name to
    // give it a target.
    tree->register_scene("main_menu", [] { return std::make_unique<eng::Node>("main_menu"); });
    GameOver* go = screen();
    gs->lose("camp");
    go->show_screen();
    go->button("Главное меню")->pressed.emit();
    EXPECT_FALSE(tree->is_paused());
    // Pressing the button only requests the change; this carries it out at once, and the current
    // scene's name can then be checked.
    tree->_apply_scene_change();
    EXPECT_EQ(tree->get_current_scene_name(), "main_menu");
}

// At sea the live voyage tells the time under way (a capsize before any of it was counted) and how
// battered the ship came in.
TEST_F(GameOverTest, VoyageLinesFromTheLiveVoyage) {
    auto* voyage = tree->get_root()->add<SeaVoyage>();
    voyage->view.state = VoyageView::FIGHT;
    voyage->view.ship = true;
    voyage->view.ship_hp = 40.0;
    voyage->view.ship_max_hp = 300.0;
    // Shown as minutes and seconds: 95 s is one minute and 35 seconds, "1:35".
    voyage->view.sail_time = 95.0;
    GameOver* go = screen();
    play_run(9, 30, 12);
    gs->set_voyage(voyage);
    gs->lose("capsize");
    go->show_screen();
    EXPECT_TRUE(go->has_text("Проплыли 1:35 — в следующий раз держитесь вместе у корпуса"));
    struct Case {
        double hp;
        const char* line;
    };
    // The two values sit on either side of 30 percent of the ship's 300: 89 is just under and
    // reads as a narrow escape, 90 is exactly 30 percent and reads as a normal arrival.
    for (const Case& c : {Case{89.0, "Доплыл чудом — корабль едва держался на воде"},
                          Case{90.0, "Корабль причалил к Большой земле, люди на причале встретили тебя"}}) {
        SCOPED_TRACE(c.hp);
        go->hide_screen();
        play_run(9, 30, 12);
        // Registered again because play_run() resets the game state.
        gs->set_voyage(voyage);
        voyage->view.state = VoyageView::DONE;
        voyage->view.ship_hp = c.hp;
        gs->win();
        go->show_screen();
        EXPECT_TRUE(go->has_text(c.line));
        EXPECT_TRUE(go->has_text("в плавании: 1:35"));
    }
}

// However much it holds (a victory, a new record, every creature kind in the list), the panel stays
// on screen at both window sizes, its last button included.
TEST_F(GameOverTest, PanelFitsTheScreenWithTheLargestContent) {
    // Low records, so that every figure of the first run beats them and the banner adds to the
    // panel's height.
    Records::submit(eng::Dictionary{{"nights", 1}, {"kills", 1}, {"coins", 1}});
    for (eng::IVec2 window : {eng::IVec2(1280, 720), eng::IVec2(1920, 1080)}) {
        SCOPED_TRACE(window.x);
        eng::Gui::get().set_window_size(window);
        GameOver* go = screen();
        // The first round stores its own results as records, 240 kills among them. Repeating them
        // would be no new record, so the second round has 290 kills and raises the day and the
        // coins too.
        const int more = window.x > 1280 ? 1 : 0;  // each window beats the records again
        play_run(14 + 5 * more, 240 + 50 * more, 180 + 40 * more);
        // Each kind gets its name's length in bytes as its count. Cyrillic letters take two bytes
        // in UTF-8, so "Тень" gets 8, and many of the counts have two digits.
        eng::Dictionary many;
        for (const char* n : {"Краб-зомби", "Краб-бомбер", "Кротокраб", "Тень", "Голем", "Светлячок", "Летучая мышь", "Паук",
                              "Паучиха-матка", "Краб-Король", "Великий Кротокраб", "Кабан", "Медведь", "Чайка"})
            many[n] = static_cast<int64_t>(std::strlen(n));
        gs->kills_by = many;
        gs->win();
        go->show_screen();
        ASSERT_TRUE(go->has_text("★ Новый рекорд! ★"));
        // A few frames with a layout after each let the panel reach its final size before it is
        // measured.
        for (int i = 0; i < 3; ++i) {
            run(1.0 / 60.0);
            eng::Gui::get().update(tree->get_root());
        }
        const eng::Vec2 view = eng::Gui::get().get_view_size();
        const eng::Rect2 r = go->panel_rect();
        EXPECT_GE(r.position.y, 0.0f);
        EXPECT_LE(r.end().y, view.y);
        EXPECT_GE(r.position.x, 0.0f);
        EXPECT_LE(r.end().x, view.x);
        // Guards the other side: a panel shrunk to almost nothing would also fit the screen.
        EXPECT_GT(r.size.y, view.y * 0.6f) << "shrunk only as far as needed";
        const eng::Button* menu = go->button("Главное меню");
        ASSERT_NE(menu, nullptr);
        // The button's size is in its own units, so its far corner goes through the global
        // transform, which includes any scaling of the panel.
        const eng::Vec2 bottom = menu->get_global_transform().xform(menu->get_size());
        EXPECT_LE(bottom.y, view.y) << "the last button on screen";
        go->hide_screen();
        go->queue_free();
        run(1.0 / 60.0);
        gs->game_over = false;
    }
}
