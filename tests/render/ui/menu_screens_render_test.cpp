#include <cmath>
#include "menu_render_fixture.h"

#include "engine/core/rng.h"
#include "engine/render/camera3d.h"
#include "engine/render/sub_viewport.h"
#include "engine/render/world_environment.h"
#include "engine/scene/node3d.h"
#include "engine/ui/button.h"
#include "engine/ui/control.h"
#include "engine/ui/tab_container.h"
#include "game/build/camp.h"
#include "game/core/game_state.h"
#include "game/core/records.h"
#include "game/net/net.h"
#include "game/trade/craft_menu.h"
#include "game/trade/shop_menu.h"
#include "game/ui/game_over.h"
#include "game/ui/how_to_play_panel.h"
#include "game/scenes/main_menu.h"
#include "game/ui/kraken_briefing.h"
#include "game/ui/note_panel.h"
#include "game/ui/pause_menu.h"
#include "game/ui/settings_panel.h"
#include "game/ui/touch_controls.h"

using namespace menu_render;

namespace {

bool accent_like(const Color& c) { return c.r > 0.85f && c.g > 0.6f && c.g < 0.9f && c.b > 0.3f && c.b < 0.6f; }

// A plain green-grey "world" behind a screen, so tints and panels show against something known.
void add_plain_world(Node* root, const Color& bg) {
    auto* w = root->add<Node3D>("plain");
    auto* we = w->add<WorldEnvironment>();
    we->environment->background = Background::COLOR;
    we->environment->background_color = bg;
    we->environment->tonemap_mode = ToneMapper::LINEAR;
    w->add<Camera3D>()->make_current();
}

// The title screen as the current scene at that size.
game::MainMenu* enter_menu(SceneTree& tree, IVec2 size) {
    Gui::get().set_window_size(size);
    tree.change_scene_to(std::make_unique<game::MainMenu>());
    tree._apply_scene_change();
    return dynamic_cast<game::MainMenu*>(tree.get_current_scene());
}

}  // namespace

TEST_F(MenuRenderTest, MainMenuDrawnSeascapeAtBothSizes) {
    game::Records::submit(eng::Dictionary{{"nights", 4}, {"kills", 23}, {"coins", 11}});
    game::MainMenu::forced_tip_seed = 0;
    tree->register_scene("main_menu", [] { return std::make_unique<game::MainMenu>(); });
    for (IVec2 size : {IVec2(1280, 720), IVec2(1920, 1080)}) {
        Gui::get().set_window_size(size);
        // The sparks rise from the effects generator: seeded, none crosses a measured patch by chance.
        eng::Rng::global().seed(11);
        tree->change_scene("main_menu");
        tree->_apply_scene_change();
        run(3.0);
        Image img = shot("main_menu_drawn_" + std::to_string(size.x), size);
        const int w = size.x, h = size.y;
        const Color sky = mean(img, w / 2, 4, 40, 10);
        EXPECT_GT(sky.b, sky.r) << "evening sky: indigo at the top";
        const Color glow = mean(img, int(0.43f * w), int(0.6f * h), 20, 8);
        EXPECT_GT(glow.r, glow.b + 0.2f) << "warm light over the horizon under the sun";
        const Color island = mean(img, int(0.75f * w), int(0.6f * h), 20, 4);
        EXPECT_LT(island.r + island.g + island.b, 0.35f) << "the island's dark silhouette on the horizon";
        const Color sea = mean(img, int(0.85f * w), int(0.85f * h), 40, 20);
        EXPECT_GT(sea.b, sea.g) << "dark evening sea at the bottom";
        // The title stands in the accent colour in the left column.
        EXPECT_GT(count(img, 0, int(0.15f * h), w / 2, int(0.25f * h), accent_like), 2000 * w / 1280);
        // The records panel lies in the bottom-right corner.
        EXPECT_GT(count(img, int(0.7f * w), int(0.7f * h), int(0.28f * w), int(0.22f * h), accent_like), 60);
    }
    game::MainMenu::forced_tip_seed = -1;
}

TEST_F(MenuRenderTest, MainMenuLivePreview) {
    settings->set_v("menu_3d", true);
    const IVec2 size(1280, 720);
    game::MainMenu* menu = enter_menu(*tree, size);
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->has_sea()) << "the drawn seascape gives way to the island";
    // The island's first picture is prepared over frames as the app draws them; then it fades in.
    int frames = 0;
    for (; frames < 300 && !(menu->preview() && menu->preview()->get_texture()->get_width() > 0); ++frames) draw_frame(size);
    EXPECT_LT(frames, 300) << "the island's picture came";
    run(2.5);
    Image img = shot("main_menu_preview", size);
    const Color right = mean(img, 900, 60, 300, 300);
    EXPECT_GT(right.r + right.g + right.b, 0.6f) << "the island's daylight through the preview, not the dark seascape";
    // The shade darkens the left side under the title column: the same corner without it is
    // brighter (the island behind is random, so it is compared with itself, not with another spot).
    // The picture alone (the title and the sparks apart), kept between the two shots.
    menu->preview()->update_mode = eng::UpdateMode::DISABLED;
    for (const auto& child : menu->children())
        if (auto* c = dynamic_cast<eng::Control*>(child.get()); c && c->get_name() != "PreviewPicture") c->set_visible(false);
    img = shot("main_menu_preview_shaded", size);
    menu->set_preview_shaded(false);
    Image bare = shot("main_menu_preview_unshaded", size);
    // Black at 60 % at the left edge, falling off linearly to nothing at 65 % of the width, and the
    // right side untouched.
    for (const float at : {0.0f, 0.2f, 0.4f, 0.6f, 0.8f}) {
        const int x = static_cast<int>(at * size.x);
        const Color shaded = mean(img, x, 400, 8, 250), open = mean(bare, x, 400, 8, 250);
        const float keep =
            1.0f - game::MainMenu::SHADE_ALPHA * std::max(0.0f, 1.0f - (at + 4.0f / size.x) / game::MainMenu::SHADE_END);
        EXPECT_NEAR(shaded.r + shaded.g + shaded.b, keep * (open.r + open.g + open.b), 0.02f) << at;
    }
}

TEST_F(MenuRenderTest, SettingsTabsAtBothSizes) {
    add_plain_world(tree->get_root(), Color(0.2f, 0.35f, 0.3f));
    for (IVec2 size : {IVec2(1280, 720), IVec2(1920, 1080)}) {
        auto* panel = tree->get_root()->add<game::SettingsPanel>();
        run(0.4);
        for (int tab = 0; tab < 4; ++tab) {
            panel->tabs()->set_current_tab(tab);
            Image img = shot("settings_tab" + std::to_string(tab) + "_" + std::to_string(size.x), size);
            // Backdrop darkens the world at the edges; the panel sits in the middle.
            const Color edge = mean(img, 4, 4, 20, 20);
            EXPECT_LT(edge.g, 0.35f * 0.6f + 0.05f);
            EXPECT_GT(count(img, size.x / 2 - 200, 0, 400, size.y / 3, accent_like), 300) << "title and the selected tab";
        }
        panel->queue_free();
        run(0.1);
    }
}

TEST_F(MenuRenderTest, PauseMenuOverTheWorld) {
    add_plain_world(tree->get_root(), Color(0.45f, 0.6f, 0.4f));
    auto* pm = tree->get_root()->add<game::PauseMenu>();
    gs->wood = 12;
    for (IVec2 size : {IVec2(1280, 720), IVec2(1920, 1080)}) {
        pm->toggle();
        ASSERT_TRUE(pm->is_open());
        run(0.3);
        Image img = shot("pause_" + std::to_string(size.x), size);
        const Color edge = mean(img, 4, size.y - 24, 20, 20);
        EXPECT_LT(edge.g, 0.35f) << "the world darkened behind the menu";
        EXPECT_GT(edge.g, 0.05f) << "but still seen";
        EXPECT_GT(count(img, size.x / 2 - 400, size.y / 5, 400, size.y / 3, accent_like), 400) << "the title «Пауза»";
        pm->toggle();
    }
}

bool green_cost(const Color& c) { return c.g > 0.8f && c.r > 0.55f && c.r < 0.8f && c.b > 0.45f && c.b < 0.7f; }
bool red_cost(const Color& c) { return c.r > 0.9f && c.g > 0.45f && c.g < 0.65f && c.b > 0.35f && c.b < 0.55f; }

TEST_F(MenuRenderTest, ShopCardsOverTheWorld) {
    add_plain_world(tree->get_root(), Color(0.45f, 0.6f, 0.4f));
    auto* camp = tree->get_root()->add<game::Camp>();
    gs->set_camp(camp);
    camp->hp = 300.0;
    gs->coins = 30;
    gs->wood = 14;
    gs->stone = 9;
    gs->hide = 1;
    auto* shop = tree->get_root()->add<game::ShopMenu>();
    for (IVec2 size : {IVec2(1280, 720), IVec2(1920, 1080)}) {
        shop->toggle();
        ASSERT_TRUE(shop->is_open());
        run(0.4);
        Image img = shot("shop_" + std::to_string(size.x), size);
        const Color edge = mean(img, 4, size.y - 24, 20, 20);
        EXPECT_LT(edge.g, 0.4f) << "the world dimmed behind the shop";
        EXPECT_GT(count(img, size.x / 2 - 200, 0, 400, size.y / 4, accent_like), 150) << "the title «Магазин»";
        EXPECT_GT(count(img, 0, 0, size.x, size.y, green_cost), 150) << "affordable cost lines in green";
        EXPECT_GT(count(img, 0, 0, size.x, size.y, red_cost), 150) << "short cost lines in red";
        // All eight cards fit on the screen: the bottom row's buttons end above the close button.
        const eng::Control* last = shop->card("hide").card;
        EXPECT_LT(last->get_global_rect().end().y, static_cast<float>(size.y));
        shop->toggle();
    }
}

TEST_F(MenuRenderTest, CraftCardsOverTheWorld) {
    add_plain_world(tree->get_root(), Color(0.45f, 0.6f, 0.4f));
    gs->wood = 12;
    gs->stone = 4;
    gs->pick_level = 3;
    auto* craft = tree->get_root()->add<game::CraftMenu>();
    for (IVec2 size : {IVec2(1280, 720), IVec2(1920, 1080)}) {
        craft->toggle();
        ASSERT_TRUE(craft->is_open());
        run(0.4);
        Image img = shot("craft_" + std::to_string(size.x), size);
        EXPECT_LT(mean(img, 4, size.y - 24, 20, 20).g, 0.4f) << "the world dimmed behind the screen";
        EXPECT_GT(count(img, size.x / 2 - 250, 0, 500, size.y / 3, accent_like), 150) << "the title «Улучшения»";
        EXPECT_GT(count(img, 0, 0, size.x, size.y, green_cost), 100) << "wood held: green";
        EXPECT_GT(count(img, 0, 0, size.x, size.y, red_cost), 100) << "stone short: red";
        const eng::Control* pick = craft->card("pick").card;
        EXPECT_LT(pick->get_global_rect().end().x, static_cast<float>(size.x)) << "three cards side by side on screen";
        craft->toggle();
    }
}

TEST_F(MenuRenderTest, EndOfRunScreens) {
    add_plain_world(tree->get_root(), Color(0.4f, 0.5f, 0.45f));
    auto* go = tree->get_root()->add<game::GameOver>();
    gs->day = 5;
    gs->kills = 17;
    gs->coins_earned = 8;
    gs->kills_by = eng::Dictionary{{"Краб-зомби", 9}, {"Тень", 6}, {"Голем", 2}};
    gs->lose("camp");
    go->show_screen();
    run(1.5);
    Image loss = shot("game_over_loss_1280", IVec2(1280, 720));
    const Color edge = mean(loss, 4, 4, 30, 30);
    EXPECT_GT(edge.r, edge.b) << "a defeat tints the world red";
    EXPECT_GT(count(loss, 340, 100, 600, 200, [](const Color& c) { return c.r > 0.85f && c.g < 0.55f && c.b < 0.5f; }), 300)
        << "the red title";
    go->hide_screen();
    gs->game_over = false;
    gs->win();
    go->show_screen();
    run(1.5);
    Image win = shot("game_over_win_1920", IVec2(1920, 1080));
    const Color wedge = mean(win, 4, 4, 30, 30);
    EXPECT_GT(wedge.b, wedge.r) << "a victory tints it blue";
    EXPECT_GT(count(win, 460, 100, 1000, 400, [](const Color& c) { return c.r > 0.9f && c.g > 0.7f && c.b < 0.45f; }), 500)
        << "the gold title";

    // The most it can hold: a victory with a new record and every creature in the list. Drawn smaller, it
    // keeps its last button on screen: the button's dark face is there above the bottom edge, the
    // backdrop's tint below it.
    go->hide_screen();
    gs->game_over = false;
    gs->day = 30;
    gs->kills = 400;
    eng::Dictionary many;
    for (const char* n : {"Краб-зомби", "Краб-бомбер", "Кротокраб", "Тень", "Голем", "Светлячок", "Летучая мышь", "Паук",
                          "Паучиха-матка", "Краб-Король", "Великий Кротокраб", "Кабан", "Медведь", "Чайка"})
        many[n] = static_cast<int64_t>(std::string(n).size());
    gs->kills_by = many;
    gs->win();
    go->show_screen();
    run(1.5);
    Image full = shot("game_over_full_1280", IVec2(1280, 720));
    const eng::Button* menu = go->button("Главное меню");
    ASSERT_NE(menu, nullptr);
    const Vec2 low = menu->get_global_transform().xform(menu->get_size() * Vec2(0.5f, 0.5f));
    EXPECT_LT(low.y, 700.0f);
    EXPECT_LT(mean(full, int(low.x) - 100, int(low.y) - 4, 200, 8).g, 0.3f) << "the button's dark face on screen";
    EXPECT_GT(mean(full, 4, 712, 300, 6).b, mean(full, 4, 712, 300, 6).r) << "the tint at the bottom edge, no panel";
}

TEST_F(MenuRenderTest, HelpPagesAtBothSizes) {
    add_plain_world(tree->get_root(), Color(0.3f, 0.4f, 0.5f));
    for (IVec2 size : {IVec2(1280, 720), IVec2(1920, 1080)}) {
        auto* help = tree->get_root()->add<game::HowToPlayPanel>();
        run(0.4);
        for (int tab : {0, 1, 7}) {
            help->tabs()->set_current_tab(tab);
            Image img = shot("help_tab" + std::to_string(tab) + "_" + std::to_string(size.x), size);
            EXPECT_GT(count(img, size.x / 2 - 200, 0, 400, size.y / 3, accent_like), 300) << "title and the tab";
            // Icons and text fill the page's left side: bright pixels over the dark panel.
            const int left = size.x / 2 - 380;
            EXPECT_GT(count(img, left, size.y / 3, 120, size.y / 3, [](const Color& c) { return c.r + c.g + c.b > 1.2f; }), 150);
        }
        help->queue_free();
        run(0.1);
    }
}

namespace {
class StandIn : public eng::Node3D {};
}  // namespace

TEST_F(MenuRenderTest, TouchLayoutAtBothSizes) {
    game::TouchMode::enabled = true;
    add_plain_world(tree->get_root(), Color(0.35f, 0.5f, 0.35f));
    auto* player = tree->get_root()->add<StandIn>();
    gs->set_player(player, nullptr);
    gs->bandages = 1;
    auto* tc = tree->get_root()->add<game::TouchControls>();
    for (IVec2 size : {IVec2(1280, 720), IVec2(1920, 1080)}) {
        Gui::get().set_window_size(size);
        const float k = float(size.y) / 720.0f;  // the interface is laid out at 720 units high
        const float W = size.x / k, H = 720.0f;
        tc->touch_down(0, {200.0f, H - 200.0f});
        tc->touch_move(0, {260.0f, H - 200.0f}, {60.0f, 0.0f});
        run(0.1);
        Image img = shot("touch_" + std::to_string(size.x), size);
        tc->touch_up(0);
        const Color open = mean(img, size.x / 2 - 20, size.y / 3, 40, 40);
        const Color attack = mean(img, int((W - 140) * k) - 20, int((H - 140) * k) + 30, 40, 10);
        EXPECT_GT(attack.r, open.r + 0.1f) << "the warm red attack button";
        EXPECT_LT(attack.g, open.g);
        const Color knob = mean(img, int(260 * k) - 6, int((H - 200) * k) - 6, 12, 12);
        EXPECT_GT(knob.r + knob.g + knob.b, 1.4f) << "the stick's knob under the finger";
        EXPECT_GT(open.g, open.r + 0.1f) << "the middle of the screen stays clear: the world shows";
        const Color rest = mean(img, int(160 * k), int((H - 160) * k), 10, 10);
        EXPECT_LT(rest.g, open.g - 0.1f) << "the stick's dark disc";
    }
}

TEST_F(MenuRenderTest, LobbyWithRoomsOverTheMenu) {
    game::MainMenu::forced_tip_seed = 0;
    settings->set_v("nick", "Маша");
    settings->set_v("color", 1);
    settings->set_v("hat", 0);
    const IVec2 size(1280, 720);
    game::MainMenu* menu = enter_menu(*tree, size);
    ASSERT_NE(menu, nullptr);
    menu->button("Мультиплеер")->pressed.emit();
    net->set_process(false);  // no relay: the list comes from here
    net->handle_control(R"({"t":"rooms","rooms":[{"id":"r1","name":"Лагерь","host":"Оля","players":1,"max":4},)"
                        R"({"id":"r2","name":"Ночь","host":"Петя","players":4,"max":4}]})");
    run(3.0);  // past the menu's own fade from black
    Image img = shot("lobby_rooms", size);
    // The menu behind is dimmed: its top-left sky is darker than the panel's inside.
    const Color corner = mean(img, 4, 4, 30, 30);
    EXPECT_LT(corner.r + corner.g + corner.b, 0.5f);
    // The title in the accent colour near the panel's top, centred.
    EXPECT_GT(count(img, 400, 60, 480, 120, accent_like), 300);
    // The ten swatches: the chosen blue and the red one both show.
    auto near = [](Color want) {
        return [want](const Color& c) {
            return std::abs(c.r - want.r) < 0.08f && std::abs(c.g - want.g) < 0.08f && std::abs(c.b - want.b) < 0.08f;
        };
    };
    EXPECT_GT(count(img, 340, 190, 520, 60, near(Color(0.85f, 0.35f, 0.3f))), 200) << "the red swatch";
    EXPECT_GT(count(img, 340, 190, 520, 60, near(Color(0.3f, 0.55f, 0.9f))), 200) << "the chosen blue swatch";
    // The preview figure wears the chosen blue, lit and shaded.
    auto blue = [](const Color& c) { return c.b > c.r + 0.25f && c.b > c.g + 0.15f; };
    EXPECT_GT(count(img, 740, 180, 120, 160, blue), 300) << "the preview in the chosen blue";
    // The chosen swatch wears a white ring, the others none.
    auto white = [](const Color& c) { return c.r > 0.9f && c.g > 0.9f && c.b > 0.9f; };
    EXPECT_GT(count(img, 400, 195, 50, 45, white), 20);
    EXPECT_EQ(count(img, 350, 195, 50, 45, white), 0);

    // Inside a room at the large size: the members' dots in their colours, free slots faint.
    net->handle_control(R"({"t":"created","room":"zz9","info":{"name":"Лагерь"}})");
    net->handle_control(R"({"t":"peer_joined","peer":2,"nick":"Петя","look":[2,3,1]})");
    const IVec2 big(1920, 1080);
    Gui::get().set_window_size(big);
    run(0.5);
    img = shot("lobby_room", big);
    EXPECT_GT(count(img, 0, big.y / 3, big.x, big.y / 2, near(Color(0.35f, 0.75f, 0.4f))), 150) << "Петя's green dot";
    EXPECT_GT(count(img, 0, big.y / 3, big.x, big.y / 2, near(Color(0.3f, 0.55f, 0.9f))), 150) << "the host's blue dot";
    game::MainMenu::forced_tip_seed = -1;
}

TEST_F(MenuRenderTest, CaptainsMemoFitsBothSizes) {
    add_plain_world(tree->get_root(), Color(0.3f, 0.4f, 0.5f));
    for (IVec2 size : {IVec2(1280, 720), IVec2(1920, 1080)}) {
        Gui::get().set_window_size(size);
        auto* memo = tree->get_root()->add<game::KrakenBriefing>();
        memo->from_world = false;
        run(0.6);
        Image img = shot("briefing_" + std::to_string(size.x), size);
        // The interface is laid out in view units and stretched over the window.
        const Vec2 view = Gui::get().get_view_size();
        const Vec2 fit = memo->panel()->get_combined_minimum_size() * static_cast<float>(memo->fit_scale());
        EXPECT_LE(fit.x, view.x - 24 + 1) << "fits across";
        EXPECT_LE(fit.y, view.y - 16 + 1) << "fits down";
        EXPECT_LE(memo->fit_scale(), 1.0) << "never enlarged";
        const Vec2 panel = fit * (size.x / view.x);
        const int left = int((size.x - panel.x) / 2), top = int((size.y - panel.y) / 2);
        // The eye: a golden lens at the head's left.
        auto gold = [](const Color& c) { return c.r > 0.85f && c.g > 0.6f && c.b < 0.3f; };
        EXPECT_GT(count(img, left, top, int(panel.x * 0.15f), int(panel.y * 0.15f), gold), 200) << "the eye emblem";
        // The panel: near-black blue behind the cards, the first card teal, the dangers red.
        auto dark_blue = [](const Color& c) { return c.b > c.r && c.r + c.g + c.b < 0.3f; };
        EXPECT_GT(count(img, left, top, int(panel.x), int(panel.y), dark_blue), int(panel.x * panel.y * 0.3f)) << "the panel";
        auto teal = [](const Color& c) { return c.g > 0.7f && c.b > 0.65f && c.r < 0.45f; };
        EXPECT_GT(count(img, left, top, int(panel.x / 3), int(panel.y / 2), teal), 200) << "the tentacle card";
        auto red = [](const Color& c) { return c.r > 0.85f && c.g < 0.4f && c.b < 0.4f; };
        EXPECT_GT(count(img, left + int(panel.x / 2), top + int(panel.y / 2), int(panel.x / 2), int(panel.y / 2), red), 200)
            << "the dangers card";
        // Outside the panel the world is dimmed.
        const Color beside = mean(img, 2, size.y / 2, 6, 6);
        EXPECT_LT(beside.r + beside.g + beside.b, 0.6f);
        memo->queue_free();
        run(0.1);
    }
}

namespace {
bool paper_like(const Color& c) { return c.r > 0.85f && c.g > 0.78f && c.g < 0.92f && c.b > 0.6f && c.b < 0.76f; }
bool ink_like(const Color& c) { return c.r < 0.4f && c.g < 0.3f && c.b < 0.22f; }
}  // namespace

// The reader on a found note: the paper page right of the list, dark ink on it, the header in the accent.
TEST_F(MenuRenderTest, NoteReaderAtBothSizes) {
    add_plain_world(tree->get_root(), Color(0.45f, 0.6f, 0.4f));
    gs->notes_read = {0, 3};
    for (IVec2 size : {IVec2(1280, 720), IVec2(1920, 1080)}) {
        auto r = std::make_unique<game::NotePanel>();
        r->note_id = 3;
        game::NotePanel* raw = r.get();
        tree->get_root()->add_child(std::move(r));
        run(0.4);
        Image img = shot("notes_" + std::to_string(size.x), size);
        // The interface scales from 1280 × 720: the page lies right of the centre line, the list left of it.
        auto at = [&](float x, float y) { return IVec2(int(x * size.x / 1280.0f), int(y * size.y / 720.0f)); };
        auto n = [&](IVec2 o, IVec2 e, auto pred) { return count(img, o.x, o.y, e.x, e.y, pred); };
        const IVec2 page = at(900.0f - 130.0f, 360.0f - 150.0f), box = at(260.0f, 300.0f) - at(0.0f, 0.0f);
        EXPECT_GT(n(page, box, paper_like), box.x * box.y / 2) << "the paper page";
        EXPECT_GT(n(page, box, ink_like), box.x * box.y / 50) << "ink on the page";
        EXPECT_LT(n(at(210.0f, 210.0f), at(240.0f, 300.0f), paper_like), 100) << "the list is not paper";
        EXPECT_GT(n(at(440.0f, 80.0f), at(400.0f, 60.0f), accent_like), 300) << "the header";
        raw->close();
        run(0.1);
    }
}
