#include <gtest/gtest.h>

#include "engine/app/app.h"
#include "engine/core/startup_report.h"
#include "engine/ui/button.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/label.h"
#include "game/core/records.h"
#include "engine/render/sub_viewport.h"
#include "game/scenes/game_scene.h"
#include "game/scenes/main_menu.h"
#include "game/ui/multiplayer_panel.h"
#include "game/core/game_state.h"
#include "game/net/net.h"
#include "../ui/menu_fixture.h"

using namespace game;

using MainMenuTest = game_test::MenuFixture;

TEST(MainMenuTips, StartAtTheSeedAndFollowInListOrder) {
    struct Case {
        double t;
        int seed, index;
        float alpha;
    };
    const Case cases[] = {
        {0.0, 4, 4, 0.0f},  // hidden until the first tip fades in
        {2.2, 4, 4, 0.5f},  // half-way through the first fade-in
        {3.0, 4, 4, 1.0f},
        {6.7, 4, 4, 0.5f},  // fading out over the last 0.6 s
        {7.0, 4, 5, 0.0f},  // the next one, from nothing
        {7.3, 4, 5, 0.5f},
        {14.0, 9, 1, 0.0f},  // the tenth is followed by the first
        {70.5, 3, 3, 0.0f + 0.833333f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MainMenu::tip_index(c.t, c.seed), c.index) << c.t;
        EXPECT_NEAR(MainMenu::tip_alpha(c.t), c.alpha, 1e-4) << c.t;
    }
}

TEST(MainMenuRecords, PanelLinesFollowRunsWinsAndEndless) {
    EXPECT_FALSE(MainMenu::records_model({}).shown) << "no run recorded: no panel";
    eng::Dictionary r{{"runs", 3},        {"best_nights", 5},  {"best_kills", 40},
                      {"best_coins", 17}, {"total_kills", 61}, {"best_endless", 2}};
    MainMenu::RecordsModel m = MainMenu::records_model(r);
    ASSERT_TRUE(m.shown);
    ASSERT_EQ(m.rows.size(), 3u);
    EXPECT_EQ(m.rows[0], (std::pair<std::string, int64_t>{"Ночей пережито", 5}));
    EXPECT_EQ(m.rows[2].second, 17);
    EXPECT_TRUE(m.wins_line.empty());
    EXPECT_TRUE(m.endless_line.empty()) << "endless nights count only after a win";
    EXPECT_EQ(m.totals_line, "Забегов: 3  ·  всего врагов: 61");
    r["wins"] = 1;
    r["fastest_win"] = 12;
    m = MainMenu::records_model(r);
    EXPECT_EQ(m.wins_line, "Побед над Кракеном: 1  ·  быстрее всего — на 12-й день");
    EXPECT_EQ(m.endless_line, "Бесконечный режим: 2 ноч. после победы");
}

TEST_F(MainMenuTest, RecordsPanelShowsOnlyAfterARun) {
    MainMenu* menu = enter(std::make_unique<MainMenu>());
    EXPECT_EQ(menu->records_panel(), nullptr);
    Records::submit(eng::Dictionary{{"nights", 2}, {"kills", 9}, {"coins", 4}});
    menu = enter(std::make_unique<MainMenu>());
    ASSERT_NE(menu->records_panel(), nullptr);
    run(2.5);
    EXPECT_NEAR(menu->records_panel()->get_modulate().a, 1.0f, 1e-3) << "faded in by 2.2 s";
}

TEST_F(MainMenuTest, TwoPressesAndALobbyStartMakeOneSceneChange) {
    MainMenu* menu = enter(std::make_unique<MainMenu>());
    run(0.2);
    menu->button("Мультиплеер")->pressed.emit();
    MultiplayerPanel* lobby = nullptr;
    for (const auto& c : menu->children())
        if (auto* p = dynamic_cast<MultiplayerPanel*>(c.get())) lobby = p;
    ASSERT_NE(lobby, nullptr);
    menu->button("Играть")->pressed.emit();
    run(0.3);
    menu->button("Играть")->pressed.emit();
    lobby->start_game.emit();
    EXPECT_TRUE(menu->busy());
    EXPECT_EQ(game_scenes, 0) << "the fade runs first";
    run(1.0);
    EXPECT_EQ(game_scenes, 1);
}

TEST_F(MainMenuTest, QuitFadeBlocksPlay) {
    MainMenu* menu = enter(std::make_unique<MainMenu>());
    menu->button("Выход")->pressed.emit();
    menu->button("Играть")->pressed.emit();
    run(1.0);
    EXPECT_EQ(game_scenes, 0);
}

TEST_F(MainMenuTest, FocusRingWrapsAndDrivesTheDescription) {
    MainMenu* menu = enter(std::make_unique<MainMenu>());
    const auto& b = menu->buttons();
    ASSERT_GE(b.size(), 2u);
    EXPECT_EQ(b[0]->get_text(), "Играть");
    EXPECT_EQ(b.back()->get_text(), "Выход");
    EXPECT_TRUE(b[0]->has_focus()) << "the first button takes the focus on opening";
    EXPECT_EQ(menu->description()->get_text(), MainMenu::desc_of("Играть"));
    run(0.6);
    eng::Gui& gui = eng::Gui::get();
    ASSERT_TRUE(gui.focus_direction(eng::SIDE_TOP));
    EXPECT_TRUE(b.back()->has_focus()) << "Up from the first reaches the last";
    EXPECT_EQ(menu->description()->get_text(), "Закрыть игру.");
    run(0.3);
    EXPECT_NEAR(b.back()->get_scale().x, 1.06f, 1e-3);
    EXPECT_NEAR(b[0]->get_scale().x, 1.0f, 1e-3);
    ASSERT_TRUE(gui.focus_direction(eng::SIDE_BOTTOM));
    EXPECT_TRUE(b[0]->has_focus()) << "Down from the last wraps to the first";
    // Pointing at a button focuses it.
    b.back()->mouse_entered.emit();
    EXPECT_TRUE(b.back()->has_focus());
}

// Back from a run the pointer stands at the centre, clear of the buttons, not over "Выход" where the
// last screen's button was.
TEST_F(MainMenuTest, OpensWithThePointerCentred) {
    struct Backend : eng::InputBackend {
        void set_mouse_captured(bool) override {}
        void set_text_input(bool) override {}
        bool centre_mouse(eng::Vec2& at) override {
            at = eng::Vec2(640, 360);
            return true;
        }
    } backend;
    eng::Input& in = eng::Input::get();
    eng::Gui::get().set_window_size(eng::IVec2(1280, 720));
    eng::Gui::get().install_input_hook();
    tree->make_current();
    MainMenu* menu = enter(std::make_unique<MainMenu>());
    run(1.0);
    eng::Gui::get().update(tree->get_root());
    const eng::Rect2 quit = menu->button("Выход")->get_global_rect();
    const eng::Vec2 over = quit.position + quit.size * 0.5f;
    eng::InputEventMouseMotion there(over, eng::Vec2(0.0f));
    in.parse_input_event(there, tree.get());
    ASSERT_EQ(eng::Gui::get().get_hovered(), menu->button("Выход"));
    in.set_backend(&backend);
    menu = enter(std::make_unique<MainMenu>());
    run(1.0);
    eng::Gui::get().update(tree->get_root());
    EXPECT_EQ(in.get_mouse_position(), eng::Vec2(640, 360));
    eng::InputEventMouseMotion nudge(in.get_mouse_position() + eng::Vec2(1.0f, 0.0f), eng::Vec2(1.0f, 0.0f));
    in.parse_input_event(nudge, tree.get());
    EXPECT_EQ(dynamic_cast<eng::Button*>(eng::Gui::get().get_hovered()), nullptr) << "no button under the pointer";
    in.set_backend(nullptr);
}

// The title, the buttons and the description stand whole on screen at the window sizes players use
// (the column once sat centred on the top edge, the title above the window).
TEST_F(MainMenuTest, TheColumnStandsWithinTheWindow) {
    // As on a desktop: the pointer is put at the centre as the menu opens, which lays the screen out.
    struct Backend : eng::InputBackend {
        void set_mouse_captured(bool) override {}
        void set_text_input(bool) override {}
        bool centre_mouse(eng::Vec2& at) override {
            at = eng::Gui::get().get_view_size() * 0.5f;
            return true;
        }
    } backend;
    eng::Input::get().set_backend(&backend);
    eng::Gui::get().install_input_hook();
    for (const eng::IVec2& size : {eng::IVec2(1024, 600), eng::IVec2(1280, 720), eng::IVec2(1920, 1080)}) {
        eng::Gui::get().set_window_size(size);
        tree->make_current();
        MainMenu* menu = enter(std::make_unique<MainMenu>());
        run(0.5);
        eng::Gui::get().update(tree->get_root());
        auto* column = dynamic_cast<eng::Control*>(menu->find_child("TitleColumn"));
        ASSERT_TRUE(column);
        const eng::Rect2 r = column->get_global_rect();
        const eng::Vec2 view = eng::Gui::get().get_view_size();
        EXPECT_GE(r.position.y, 0.0f) << size.x << "x" << size.y;
        EXPECT_LE(r.position.y + r.size.y, view.y) << size.x << "x" << size.y;
        EXPECT_NEAR(r.position.y + 0.5f * r.size.y, 0.5f * view.y, 1.0f) << "centred";
        EXPECT_GT(r.size.y, 400.0f) << "title, buttons and description";
    }
    eng::Input::get().set_backend(nullptr);
}

TEST_F(MainMenuTest, EnteringLeavesTheRoomAndUnpauses) {
    net->in_room = net->active = true;
    tree->set_pause(true);
    MainMenu* m = enter(std::make_unique<MainMenu>());
    EXPECT_FALSE(net->active);
    EXPECT_FALSE(net->in_room);
    EXPECT_FALSE(tree->is_paused());
    EXPECT_EQ(m->farewell_label(), nullptr) << "no networked run ended";
}

// A networked run that ended says why on the menu, once.
TEST_F(MainMenuTest, SaysWhyTheNetworkedRunEnded) {
    net->farewell = "Связь с сервером потеряна";
    MainMenu* m = enter(std::make_unique<MainMenu>());
    ASSERT_NE(m->farewell_label(), nullptr);
    EXPECT_EQ(m->farewell_label()->get_text(), "Связь с сервером потеряна");
    EXPECT_TRUE(net->farewell.empty());
}

// The title's first frame is drawn before the backdrop is built (it lies under the black cover then);
// the backdrop comes with the next frame, and the live island fades in from nothing.
TEST_F(MainMenuTest, BackdropComesAfterTheFirstFrame) {
    for (bool live : {false, true}) {
        settings->set_v("menu_3d", live);
        MainMenu* menu = enter(std::make_unique<MainMenu>());
        auto built = [&] { return live ? menu->preview() != nullptr : menu->has_sea(); };
        EXPECT_FALSE(built()) << live;
        tree->step_frame(1.0 / 60.0);
        EXPECT_FALSE(built()) << "nothing of it in the first frame " << live;
        tree->step_frame(1.0 / 60.0);
        ASSERT_TRUE(built()) << live;
        if (!live) continue;
        auto* picture = dynamic_cast<eng::Control*>(menu->find_child("PreviewPicture", false));
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->get_index(), 1) << "behind the whole title";
        // Its scene is built a step a frame; nothing of it is drawn before it stands whole.
        auto* scene = dynamic_cast<GameScene*>(menu->preview()->get_child(0));
        ASSERT_NE(scene, nullptr);
        EXPECT_FALSE(scene->built());
        int frames = 0;
        for (; frames < 100 && !scene->built(); ++frames) {
            EXPECT_EQ(menu->preview()->update_mode, eng::UpdateMode::DISABLED) << frames;
            EXPECT_FLOAT_EQ(picture->get_modulate().a, 0.0f) << frames;
            tree->step_frame(1.0 / 60.0);
        }
        ASSERT_TRUE(scene->built());
        tree->step_frame(1.0 / 60.0);
        EXPECT_EQ(menu->preview()->update_mode, eng::UpdateMode::ALWAYS);
        run(1.0);
        EXPECT_FLOAT_EQ(picture->get_modulate().a, 1.0f);
    }
}

// The title screen caps the frame rate at thirty while it is up, under a player's higher cap or none,
// and its backdrop's cost at the medium preset's; a run gets the player's own settings back.
TEST_F(MainMenuTest, CapsTheFrameRateWhileUp) {
    eng::AppOptions opts;
    opts.headless = true;
    eng::App app(opts);
    for (auto [player, capped] : {std::pair{0, 30}, {60, 30}, {24, 24}}) {
        app.set_max_fps(player);
        enter(std::make_unique<MainMenu>());
        EXPECT_EQ(app.frame_cap(), capped) << player;
        EXPECT_TRUE(settings->backdrop_cap()) << "its backdrop costs no more than medium";
        enter(std::make_unique<eng::Node>("game"));
        EXPECT_EQ(app.frame_cap(), player) << player;
        EXPECT_FALSE(settings->backdrop_cap());
    }
}

// The start-up report's title is complete only once the cover has lifted off it, not while it is
// still black; leaving earlier lets the report go.
TEST_F(MainMenuTest, StartupReportWaitsForTheCoverToLift) {
    const int before = eng::StartupReport::pending();
    MainMenu* menu = enter(std::make_unique<MainMenu>());
    run(0.5);
    EXPECT_GT(menu->cover()->get_modulate().a, 0.0f);
    EXPECT_EQ(eng::StartupReport::pending(), before + 1) << "the seascape is up, the cover is not off";
    run(1.2);
    EXPECT_EQ(menu->cover()->get_modulate().a, 0.0f);
    EXPECT_EQ(eng::StartupReport::pending(), before);
    enter(std::make_unique<MainMenu>());
    enter(std::make_unique<eng::Node>("game"));
    EXPECT_EQ(eng::StartupReport::pending(), before);
}

TEST_F(MainMenuTest, RecordsPanelKeepsClearOfTheDescription) {
    // A won record's long lines made the panel so wide that the longest description ran under it (at
    // 1024x600 by a whole line's height).
    Records::submit(eng::Dictionary{
        {"nights", 123}, {"kills", 45678}, {"coins", 987654}, {"won", true}, {"win_day", 12}, {"endless_nights", 345}});
    for (const eng::IVec2& size : {eng::IVec2(640, 360), eng::IVec2(1024, 600), eng::IVec2(1280, 720), eng::IVec2(900, 1400)}) {
        eng::Gui::get().set_window_size(size);
        tree->make_current();
        MainMenu* menu = enter(std::make_unique<MainMenu>());
        run(0.1);
        for (const char* b : {"Играть", "Мультиплеер", "Как играть", "Настройки", "Выход"}) {
            menu->button(b)->grab_focus();
            eng::Gui::get().update(tree->get_root());
            const eng::Rect2 panel = menu->records_panel()->get_global_rect();
            const eng::Label* d = menu->description();
            const eng::Rect2 text(d->get_global_rect().position, d->get_combined_minimum_size());
            EXPECT_FALSE(panel.intersection(text).has_area()) << size.x << "x" << size.y << " " << b;
            EXPECT_LE(panel.end().x, eng::Gui::get().get_view_size().x) << size.x << "x" << size.y;
        }
    }
}
