/*
 * Checks the notes reader by opening it directly under the root and through the pause menu. The
 * found notes come from gs->notes_read, and note_id tells which one is shown, with -1 for the
 * empty page. Opened from the world, the reader holds the pause itself; opened from the pause
 * menu, it closes first and leaves the menu and its pause in place.
 */
#include "game/ui/note_panel.h"

#include <gtest/gtest.h>

#include "engine/input/input_event.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "game/gather/notes.h"
#include "game/ui/pause_menu.h"
#include "game/core/game_state.h"
#include "menu_fixture.h"

using namespace game;

namespace {

class NotePanelTest : public game_test::MenuFixture {
public:
    // The id and the origin are set before the panel joins the tree, so they are in place when it
    // enters. The tree then owns it, and the raw pointer is good only until the closed panel is
    // deleted.
    NotePanel* open(int id, bool world) {
        auto r = std::make_unique<NotePanel>();
        r->note_id = id;
        r->from_world = world;
        NotePanel* raw = r.get();
        tree->get_root()->add_child(std::move(r));
        raw->closed.connect([this] { ++closes; });
        return raw;
    }
    // Only the press can carry the echo flag; the release always follows, so no key stays held for
    // the next call.
    void key(eng::Key k, bool echo = false) {
        eng::InputEventKey down(k, true, echo);
        eng::Input::get().parse_input_event(down, tree.get());
        eng::InputEventKey up(k, false);
        eng::Input::get().parse_input_event(up, tree.get());
    }
    int closes = 0;
};

TEST(NotePanelFirst, WhichNoteOpens) {
    struct Case {
        int given;
        std::vector<int> read;
        int shown;
    };
    // An id that is given wins even when it has not been read: 5 with {11} gives 5, and 0 with an
    // empty list gives 0. With -1 the highest id read is taken, not the latest: {2, 39, 7} gives
    // 39. With nothing read the result stays -1.
    const Case cases[] = {{-1, {}, -1}, {-1, {11, 2}, 11}, {-1, {3}, 3}, {5, {11}, 5}, {0, {}, 0}, {-1, {2, 39, 7}, 39}};
    for (const Case& c : cases) EXPECT_EQ(NotePanel::first_note(c.given, c.read), c.shown) << c.given;
}

TEST_F(NotePanelTest, EmptyPageAndLockedEntriesBeforeAnyFind) {
    NotePanel* r = open(-1, false);
    EXPECT_EQ(r->header()->get_text(), "Записки смотрителя  ·  0 / 40");
    EXPECT_EQ(r->title()->get_text(), "Пока пусто");
    EXPECT_NE(r->body()->get_text().find("Ищи столб света"), std::string::npos);
    EXPECT_EQ(r->date()->get_text(), "");
    EXPECT_EQ(r->signature()->get_text(), "");
    for (int i = 0; i < 40; ++i) {
        ASSERT_NE(r->entry(i), nullptr);
        EXPECT_TRUE(r->entry(i)->is_disabled());
        EXPECT_EQ(r->entry(i)->get_text(), std::to_string(i + 1) + ". · · ·");
    }
    // One past the last entry gives null instead of reading beyond the list.
    EXPECT_EQ(r->entry(40), nullptr);
    EXPECT_EQ(r->note_id, -1);
}

TEST_F(NotePanelTest, ShowsTheHighestFoundAndOpensFoundEntries) {
    gs->notes_read = {11, 2};
    NotePanel* r = open(-1, false);
    EXPECT_EQ(r->header()->get_text(), "Записки смотрителя  ·  2 / 40");
    EXPECT_EQ(r->note_id, 11);
    EXPECT_EQ(r->title()->get_text(), Notes::NOTES[11].title);
    // Ids start at 0 but the player sees numbers from 1, so id 11 reads as note 12 and entry 2 as
    // "3.".
    EXPECT_EQ(r->date()->get_text(), "Записка № 12  ·  приходит с 6-го дня");
    EXPECT_EQ(r->signature()->get_text(), NotePanel::SIGNATURE);
    EXPECT_EQ(r->entry(2)->get_text(), std::string("3. ") + Notes::NOTES[2].title);
    EXPECT_FALSE(r->entry(2)->is_disabled());
    EXPECT_TRUE(r->entry(3)->is_disabled());
    r->entry(2)->pressed.emit();
    EXPECT_EQ(r->note_id, 2);
    EXPECT_EQ(r->body()->get_text(), Notes::NOTES[2].body);
}

// Esc and a fresh E close; a repeated E does not. From the world it pauses alone while it is open.
TEST_F(NotePanelTest, InputClosesAndTheWorldPauseIsReleased) {
    for (eng::Key k : {eng::Key::ESCAPE, eng::Key::E}) {
        gs->notes_read = {0};
        NotePanel* r = open(0, true);
        // The count runs on through both passes of the loop, so each pass compares with its own
        // start.
        const int before = closes;
        run(0.1);
        EXPECT_TRUE(tree->is_paused());
        key(eng::Key::E, true);
        EXPECT_EQ(closes, before);
        EXPECT_FALSE(r->is_queued_for_deletion());
        key(k);
        EXPECT_EQ(closes, before + 1);
        // The panel is only queued for deletion, so it can still be read in this frame, while the
        // pause must be released at once and not when the panel goes.
        EXPECT_TRUE(r->is_queued_for_deletion());
        EXPECT_FALSE(tree->is_paused());
        // Lets the queued panel go before the next pass opens another.
        run(0.05);
    }
}

TEST_F(NotePanelTest, PauseMenuOpensItsOwnReaderAndWaitsForIt) {
    auto* pm = tree->get_root()->add<PauseMenu>();
    // The highest id is neither first nor last in the list, so note 4 opens only if the ids are
    // compared.
    gs->notes_read = {0, 4, 1};
    pm->toggle();
    ASSERT_TRUE(pm->is_open());
    EXPECT_EQ(pm->notes_button()->get_text(), "Записки  (3 / 40)");
    pm->notes_button()->pressed.emit();
    auto* r = dynamic_cast<NotePanel*>(pm->notes_reader());
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(r->from_world);
    EXPECT_EQ(r->note_id, 4);
    press_esc();  // closes the reader only
    EXPECT_TRUE(pm->is_open());
    EXPECT_TRUE(tree->is_paused());
    run(0.05);
    press_esc();
    EXPECT_FALSE(pm->is_open());
    EXPECT_FALSE(tree->is_paused());
}

}  // namespace
