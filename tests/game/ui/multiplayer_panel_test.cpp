/*
 * Drives the lobby panel from both ends with no relay: tests emit its buttons' signals, and feed
 * relay messages to Net as JSON through handle_control(). Whatever Net sends is caught by a
 * control transport and kept in a list, which words() and last() read. open() reaches the panel
 * through the main menu's own button, so settings that matter at opening are written before it.
 * The test of the row texts needs no tree, as row_model() turns a room straight into texts and a
 * flag.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/io/json.h"
#include "engine/ui/button.h"
#include "engine/ui/gui.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
#include "game/core/services.h"
#include "game/net/player_looks.h"
#include "game/scenes/main_menu.h"
#include "game/ui/multiplayer_panel.h"
#include "game/core/game_state.h"
#include "game/net/net.h"
#include "menu_fixture.h"

using namespace game;

namespace {

class LobbyTest : public game_test::MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        // Outgoing control messages are parsed and kept in the order they were sent, so a test can
        // check the request that a button press led to.
        net->set_control_transport([this](const std::string& j) { control.push_back(eng::parse_json_variant(j)->as_dict()); });
    }
    // Enters the menu scene and presses its button, then looks for the panel among the menu's
    // direct children. It returns null when there is none, so each test asserts the result before
    // using it.
    MultiplayerPanel* open() {
        menu = enter(std::make_unique<MainMenu>());
        menu->button("Мультиплеер")->pressed.emit();
        for (int i = 0; i < menu->get_child_count(); ++i)
            if (auto* p = dynamic_cast<MultiplayerPanel*>(menu->get_child(i))) return p;
        return nullptr;
    }
    // The control words sent, by "t".
    std::vector<std::string> words() const {
        std::vector<std::string> w;
        for (const auto& d : control) w.push_back(d.find("t")->as_string());
        return w;
    }
    // Searches from the newest message back, so a repeated request gives its latest form. The
    // pointer leads into the control vector and may dangle once another message is recorded; use
    // it at once.
    const eng::Dictionary* last(const std::string& t) const {
        for (auto it = control.rbegin(); it != control.rend(); ++it)
            if (it->find("t")->as_string() == t) return &*it;
        return nullptr;
    }
    // Owned by the tree after enter(); this is only a view of the scene, and is null until open()
    // has run.
    MainMenu* menu = nullptr;
    std::vector<eng::Dictionary> control;
};

}  // namespace

TEST(LobbyRows, ButtonFollowsCountAndState) {
    struct Case {
        Net::Room room;
        std::string name, host_line, count, button;
        bool enabled;
    };
    const Case cases[] = {
        {{"a", "Лагерь", "Маша", "lobby", 1, 4, 0}, "Лагерь", "Хост: Маша  ·  в лобби", "1 / 4", "Войти", true},
        {{"b", "", "", "lobby", 4, 4, 0}, "Комната", "Хост: ?  ·  в лобби", "4 / 4", "Заполнена", false},
        {{"c", "Ночь", "Петя", "playing", 2, 4, 5}, "Ночь", "Хост: Петя  ·  идёт игра, день 5", "2 / 4", "Уже играют", false},
        {{"d", "X", "Оля", "playing", 0, 0, 0}, "X", "Хост: Оля  ·  идёт игра, день 1", "1 / 4", "Уже играют", false},
    };
    for (const Case& c : cases) {
        const auto m = MultiplayerPanel::row_model(c.room);
        EXPECT_EQ(m.name, c.name);
        EXPECT_EQ(m.host_line, c.host_line);
        EXPECT_EQ(m.count, c.count);
        EXPECT_EQ(m.button, c.button);
        EXPECT_EQ(m.enabled, c.enabled) << c.room.id;
    }
}

TEST_F(LobbyTest, FirstOpeningChoosesNickAndLookAndWatchesRooms) {
    // An empty nick and -1 for the colour and the hat mean that nothing has been chosen, so
    // opening the panel has to fill in all three and store them.
    settings->set_v("nick", "");
    settings->set_v("color", -1);
    settings->set_v("hat", -1);
    MultiplayerPanel* p = open();
    ASSERT_NE(p, nullptr);
    const std::string nick = settings->get_v("nick").as_string();
    // Sizes are in bytes: the five Cyrillic letters take 10 in UTF-8, so the whole nick takes 13,
    // with three bytes after the prefix.
    ASSERT_EQ(nick.size(), std::string("Игрок").size() + 3);
    EXPECT_EQ(nick.rfind("Игрок", 0), 0u);
    EXPECT_EQ(p->nick_edit()->get_text(), nick);
    const int c = int(settings->get_v("color").as_int()), h = int(settings->get_v("hat").as_int());
    EXPECT_TRUE(c >= 0 && c < looks::COLOR_COUNT);
    EXPECT_TRUE(h >= 0 && h < looks::HAT_COUNT - 1) << "never the bare head";
    // The room list arrives and fills the rows.
    net->handle_control(R"({"t":"rooms","rooms":[{"id":"r1","name":"Лагерь","host":"Маша","players":1,"max":4},)"
                        R"({"id":"r2","name":"Полно","host":"Оля","players":4,"max":4}]})");
    ASSERT_EQ(p->row_buttons().size(), 2u);
    EXPECT_FALSE(p->row_buttons()[0]->is_disabled());
    EXPECT_TRUE(p->row_buttons()[1]->is_disabled());
    p->row_buttons()[0]->pressed.emit();
    ASSERT_NE(last("join"), nullptr);
    EXPECT_EQ(last("join")->find("room")->as_string(), "r1");
}

TEST_F(LobbyTest, HatStepsWrapThroughTheBareHead) {
    settings->set_v("color", 2);
    settings->set_v("hat", 5);
    MultiplayerPanel* p = open();
    ASSERT_NE(p, nullptr);
    // From 5 the first step reaches the bare head at 6, the second wraps round to the straw hat,
    // and the step back must wrap the other way to 6. The last check reads the setting, so each
    // step has to be stored and not just shown.
    p->step_hat(1);
    EXPECT_EQ(p->hat_label()->get_text(), "Без шапки");
    p->step_hat(1);
    EXPECT_EQ(p->hat_label()->get_text(), "Соломенная шляпа");
    p->step_hat(-1);
    EXPECT_EQ(settings->get_v("hat").as_int(), 6);
}

namespace {

class HeardSounds : public game::SoundLink {
public:
    std::vector<std::pair<std::string, float>> heard;
    // Keeps the name and the level and drops the third argument, so the expectations below do not
    // depend on it.
    void play_sound(const std::string& name, float db, float) override { heard.emplace_back(name, db); }
};

}  // namespace

// The hat arrows click; the role buttons, which take no focus, still sound when pointed at.
TEST_F(LobbyTest, HatArrowsClickAndRoleButtonsHover) {
    HeardSounds sounds;
    game::SoundLink::make_current(&sounds);
    MultiplayerPanel* p = open();
    ASSERT_NE(p, nullptr);
    for (const char* arrow : {"◀", "▶"}) {
        auto* b = dynamic_cast<eng::Button*>(p->find_child(arrow));
        ASSERT_NE(b, nullptr) << arrow;
        // Sounds from opening the panel or from the previous arrow are dropped, so the comparison
        // holds only if this press makes exactly one click.
        sounds.heard.clear();
        b->pressed.emit();
        EXPECT_EQ(sounds.heard, (std::vector<std::pair<std::string, float>>{{"click", 0.0f}})) << arrow;
    }
    p->create();
    // Nothing answers the create request in a test, so the relay's reply is fed by hand; it puts
    // the panel in a room, where the role buttons must be visible.
    net->handle_control(R"({"t":"created","room":"zz9","info":{"name":"Остров"}})");
    auto* role = dynamic_cast<eng::Button*>(p->find_child(game::ROLES[1].name));
    ASSERT_NE(role, nullptr);
    ASSERT_TRUE(role->is_visible_in_tree());
    sounds.heard.clear();
    role->mouse_entered.emit();
    EXPECT_EQ(sounds.heard, (std::vector<std::pair<std::string, float>>{{"hover", -8.0f}}));
    EXPECT_FALSE(role->has_focus()) << "it still takes no focus";
    // The link is a local object, so the current pointer is cleared before that object goes out of
    // scope.
    game::SoundLink::make_current(nullptr);
}

// The look row is as tall as its preview; its arrows and the hat's name keep their own height at its middle.
TEST_F(LobbyTest, HatArrowsKeepTheirHeightBesideThePreview) {
    MultiplayerPanel* p = open();
    ASSERT_NE(p, nullptr);
    eng::Gui::get().set_window_size({1024, 600});
    run(0.05);
    eng::Gui::get().update(tree->get_root());  // lays the controls out, as drawing does
    auto* preview = dynamic_cast<eng::Control*>(p->find_child("LookPicture"));
    ASSERT_NE(preview, nullptr);
    const eng::Rect2 row = preview->get_global_rect();
    const float mid = row.position.y + row.size.y * 0.5f;
    std::vector<eng::Control*> parts{p->hat_label()};
    for (const char* arrow : {"◀", "▶"}) parts.push_back(dynamic_cast<eng::Control*>(p->find_child(arrow)));
    for (eng::Control* c : parts) {
        ASSERT_NE(c, nullptr);
        const eng::Rect2 r = c->get_global_rect();
        EXPECT_FLOAT_EQ(r.size.y, c->get_combined_minimum_size().y) << c->get_name();
        // A control stretched to the row's height would still be centred, so the middle alone
        // proves little; staying under 60 % of the row rules the stretch out.
        EXPECT_LT(r.size.y, row.size.y * 0.6f) << c->get_name();
        EXPECT_NEAR(r.position.y + r.size.y * 0.5f, mid, 1.0f) << c->get_name();
    }
}

TEST_F(LobbyTest, CreateHostKickAndStart) {
    settings->set_v("nick", "Маша");
    MultiplayerPanel* p = open();
    ASSERT_NE(p, nullptr);
    // The title is left empty, so the name sent has to be built from the nick stored above.
    p->create();
    ASSERT_NE(last("create"), nullptr);
    EXPECT_EQ(last("create")->find("name")->as_string(), "Остров Маша") << "an empty title names the island after the nick";
    net->handle_control(R"({"t":"created","room":"zz9","info":{"name":"Остров Маша"}})");
    EXPECT_TRUE(p->room_part()->is_visible());
    EXPECT_FALSE(p->room_list()->is_visible());
    EXPECT_FALSE(p->nick_edit()->is_editable());
    // The host takes the first slot, and the newcomer the second. With two of four places taken,
    // the last slot must read as free.
    net->handle_control(R"({"t":"peer_joined","peer":2,"nick":"Петя","look":[1,2,0]})");
    ASSERT_EQ(p->slot_labels().size(), 4u);
    EXPECT_EQ(p->slot_labels()[0]->get_text(), "Маша  (хост)  — ты");
    EXPECT_EQ(p->slot_labels()[1]->get_text(), "Петя");
    EXPECT_EQ(p->slot_labels()[3]->get_text(), "свободно");
    ASSERT_EQ(p->kick_buttons().size(), 1u) << "only the other member can be kicked";
    EXPECT_TRUE(p->start_button()->is_visible());
    p->kick_buttons()[0]->pressed.emit();
    ASSERT_NE(last("kick"), nullptr);
    EXPECT_EQ(last("kick")->find("peer")->as_int(), 2);
    int starts = 0;
    p->start_game.connect([&] { ++starts; });
    // Two presses in a row with no frame between them: the first must mark the panel busy at once,
    // or the second would emit start_game again.
    p->start_button()->pressed.emit();
    p->start_button()->pressed.emit();
    EXPECT_EQ(starts, 1) << "a second start while busy does nothing";
    // A second is enough for the fade to end and the scene to change; the counter is raised by the
    // fixture's "game" factory, so it counts scenes really built.
    run(1.0);
    EXPECT_EQ(game_scenes, 1) << "the menu fades into the game once";
}

TEST_F(LobbyTest, ClientSeesNoKickAndFollowsTheHostsStart) {
    MultiplayerPanel* p = open();
    ASSERT_NE(p, nullptr);
    // The reply names this player as peer 2, so the second slot carries the "you" mark and no host
    // rights follow. That peer's look is an empty list, which must be accepted as well.
    net->handle_control(
        R"({"t":"joined","peer":2,"room":"abc","info":{"name":"Остров","state":"lobby"},)"
        R"("peers":[{"peer":1,"nick":"Хост","look":[4,2,1]},{"peer":2,"nick":"Я","look":[]}]})");
    EXPECT_TRUE(p->kick_buttons().empty());
    EXPECT_FALSE(p->start_button()->is_visible());
    EXPECT_EQ(p->slot_labels()[1]->get_text(), "Я  — ты");
    // The host closing the room brings the list back with its notice.
    net->handle_control(R"({"t":"room_closed","reason":"host_left"})");
    EXPECT_TRUE(p->room_list()->is_visible());
    EXPECT_EQ(p->status_label()->get_text(), "Хост закрыл комнату");
}

TEST_F(LobbyTest, ErrorHoldsTheStatusLineThenThePingReturns) {
    MultiplayerPanel* p = open();
    ASSERT_NE(p, nullptr);
    net->set_process(false);  // no relay here: hold the connection as online
    net->status = Net::St::ONLINE;
    net->ping_ms = 42;
    run(0.1);
    EXPECT_EQ(p->status_label()->get_text(), "Сервер на связи · пинг 42 мс");
    net->error_msg.emit("Комната не найдена");
    // The error is read half a second before its hold ends. The next second of frames passes that
    // end by about half a second, when the status line must have gone back to the ping.
    run(MultiplayerPanel::ERROR_HOLD - 0.5);
    EXPECT_EQ(p->status_label()->get_text(), "Комната не найдена");
    run(1.0);
    EXPECT_EQ(p->status_label()->get_text(), "Сервер на связи · пинг 42 мс");
}

TEST_F(LobbyTest, BackInsideARoomLeavesItFirst) {
    MultiplayerPanel* p = open();
    ASSERT_NE(p, nullptr);
    net->handle_control(R"({"t":"created","room":"zz9","info":{"name":"Л"}})");
    int closed = 0;
    p->closed.connect([&] { ++closed; });
    // One Esc does both things: it sends "leave" for the room and closes the panel, which must
    // tell its opener exactly once.
    press_esc();
    EXPECT_FALSE(net->in_room);
    EXPECT_EQ(words().back(), "leave");
    EXPECT_EQ(closed, 1);
    run(0.1);
    EXPECT_TRUE(menu->button("Мультиплеер")->has_focus()) << "the keyboard is back on the opener";
}

// A full list from the relay: a page of rows and a count of the rest. The next list keeps those rows
// and sets only what changed; a shorter one drops the rows of rooms that went.
TEST_F(LobbyTest, AFullListShowsAPageAndKeepsItsRows) {
    MultiplayerPanel* p = open();
    ASSERT_NE(p, nullptr);
    // Builds a list of n rooms with ids from "r0" up. Only the first room's player count can be
    // set, so two lists of the same length differ in row 0 alone.
    auto list = [](int n, int first_players) {
        std::string s = R"({"t":"rooms","rooms":[)";
        for (int i = 0; i < n; ++i)
            s += std::string(i ? "," : "") + R"({"id":"r)" + std::to_string(i) + R"(","name":"Остров","host":"Маша","players":)" +
                 std::to_string(i == 0 ? first_players : 1) + R"(,"max":4})";
        return s + "]}";
    };
    net->handle_control(list(2000, 1));
    ASSERT_EQ(p->row_buttons().size(), static_cast<size_t>(MultiplayerPanel::PAGE_ROOMS));
    EXPECT_TRUE(p->more_note()->is_visible());
    // A page holds 40 rows, so 2000 rooms leave 1960 to count.
    EXPECT_EQ(p->more_note()->get_text(), "Ещё комнат: 1960");
    // Kept to compare addresses. Rows past the third are dropped by the short list further down,
    // so after it only before[0] still stands for a living row.
    const std::vector<eng::Button*> before = p->row_buttons();
    net->handle_control(list(2000, 4));
    EXPECT_EQ(p->row_buttons(), before) << "the same rows, not new ones";
    EXPECT_TRUE(p->row_buttons()[0]->is_disabled());
    EXPECT_EQ(p->row_buttons()[0]->get_text(), "Заполнена");
    // The first room goes from full back to one player, so its kept row must also undo the
    // disabled state and hide the note.
    net->handle_control(list(3, 1));
    ASSERT_EQ(p->row_buttons().size(), 3u);
    EXPECT_EQ(p->row_buttons()[0], before[0]);
    EXPECT_FALSE(p->row_buttons()[0]->is_disabled());
    EXPECT_FALSE(p->more_note()->is_visible());
}
