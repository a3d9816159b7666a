/*
 * Tests for the kraken briefing memo, covering both the text it builds and how it behaves as a
 * node in a running scene tree. Text checks call the static builders directly and search the
 * joined result for fragments. Behaviour checks add the memo to the tree and then step frames,
 * because it opens during a frame and not when it is added. Global game state, the pause flag and
 * the pause menu are shared with the memo, so the order of toggles, steps and key presses matters
 * in each scenario.
 */
#include <gtest/gtest.h>

#include "engine/input/input_event.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "game/core/capabilities.h"
#include "game/core/game_state.h"
#include "game/core/touch_mode.h"
#include "game/ui/kraken_briefing.h"
#include "game/ui/pause_menu.h"
#include "menu_fixture.h"

using namespace game;

namespace {
// The voyage as the pause menu sees it.
class FakeVoyage : public eng::Node, public VoyageInfo {
public:
    VoyageView::Phase phase = VoyageView::CRUISE;
    // Only the state is filled in; the other fields of the view keep their defaults.
    VoyageView voyage_view() const override {
        VoyageView v;
        v.state = phase;
        return v;
    }
};

// Joins card items only. The newline after each one keeps a search from matching across the border
// of two items.
std::string all_text(const std::vector<KrakenBriefing::Card>& cards) {
    std::string s;
    for (const auto& c : cards)
        for (const auto& i : c.items) s += i + "\n";
    return s;
}
// Every label's text under a node, one a line.
std::string shown_text(const eng::Node* n) {
    // Depth first, a node's own text before its children's. Visibility is not checked, so text of
    // hidden labels is included too.
    std::string s;
    if (const auto* l = dynamic_cast<const eng::Label*>(n)) s += l->get_text() + "\n";
    for (const auto& c : n->children()) s += shown_text(c.get());
    return s;
}
}  // namespace

class KrakenBriefingTest : public game_test::MenuFixture {
public:
    // The touch flag is static and outlives a test, so it is cleared here to keep one test from
    // changing the key names seen by the next.
    void TearDown() override {
        TouchMode::enabled = false;
        MenuFixture::TearDown();
    }
    // Sends the release as well as the press, so the key is not left held and a later press of the
    // same key counts as new.
    void press_key(eng::Key k) {
        eng::InputEventKey down(k, true);
        eng::Input::get().parse_input_event(down, tree.get());
        eng::InputEventKey up(k, false);
        eng::Input::get().parse_input_event(up, tree.get());
    }
};

TEST_F(KrakenBriefingTest, KeyNamesByInputKind) {
    const KrakenBriefing::Keys kb = KrakenBriefing::keys(false), touch = KrakenBriefing::keys(true);
    EXPECT_EQ(kb.attack, "ЛКМ");
    EXPECT_EQ(kb.harpoon, "E");
    EXPECT_EQ(touch.attack, "«Удар»");
    EXPECT_EQ(touch.harpoon, "«Гарпун»");
    EXPECT_EQ(touch.cannon, "«Пушка»");
    EXPECT_EQ(touch.fishing, "«Выловить»");
    EXPECT_EQ(touch.righting, "«Поднять»");
    const std::string t = all_text(KrakenBriefing::cards(true, false, 600, 0, 0));
    EXPECT_NE(t.find("нажми «Выловить»"), std::string::npos);
    EXPECT_NE(t.find("держи «Поднять»"), std::string::npos);
    EXPECT_EQ(t.find("ЛКМ"), std::string::npos) << "no mouse on a touch screen";
}

TEST_F(KrakenBriefingTest, FiguresStayWithTheirUnits) {
    struct Case {
        const char* in;
        const char* out;
    };
    // A unit is tied to its figure with a no-break space only when the unit stands alone: "4 м)"
    // is bound because a bracket follows, while "2 мост" keeps its plain space because the letter
    // begins a longer word.
    const Case cases[] = {
        {"за 5 с.", "за 5\u00a0с."},
        {"до 4 м)", "до 4\u00a0м)"},
        {"через 6 с хватка", "через 6\u00a0с хватка"},
        {"12 с", "12\u00a0с"},
        {"6 смен", "6 смен"},  // a word, not the unit
        {"волны 2 мост", "волны 2 мост"},
        {"ты с нами", "ты с нами"},  // no figure before it
    };
    for (const Case& c : cases) EXPECT_EQ(KrakenBriefing::bind_units(c.in), c.out) << c.in;
}

TEST_F(KrakenBriefingTest, LiveFiguresOfTheVoyage) {
    std::string t = all_text(KrakenBriefing::cards(false, false, 600, 0, 0));
    EXPECT_NE(t.find("Прочность корабля — 600"), std::string::npos);
    EXPECT_EQ(t.find("из трюма"), std::string::npos) << "an empty hold adds nothing";
    EXPECT_EQ(t.find("связок досок"), std::string::npos);
    EXPECT_EQ(t.find("и больше"), std::string::npos);
    // With a hold of 2 and 1, the powder line adds the 2 to a starting 1 and the planks line shows
    // the 1.
    t = all_text(KrakenBriefing::cards(false, true, 1200, 2, 1));
    EXPECT_NE(t.find("на старте 1 + 2 из трюма"), std::string::npos) << t;
    EXPECT_NE(t.find("связок досок: 1"), std::string::npos);
    EXPECT_NE(t.find("Прочность корабля — 1200"), std::string::npos);
    EXPECT_NE(t.find("9 и больше"), std::string::npos);
    // The memo as opened: without a ship the team's size decides (three players take twice the lone
    // strength), and the hold shows what was loaded.
    networked(3);
    // The same hold as in the direct call above, so the opened memo must show the same fragments.
    gs->ship_powder = 2;
    gs->ship_planks = 1;
    auto* b = tree->get_root()->add<KrakenBriefing>();
    tree->step_frame(1.0 / 60.0);
    ASSERT_TRUE(b->is_open());
    t = shown_text(b);
    EXPECT_NE(t.find("Прочность корабля — 1200"), std::string::npos) << t;
    EXPECT_NE(t.find("на старте 1 + 2 из трюма"), std::string::npos);
    EXPECT_NE(t.find("связок досок: 1"), std::string::npos);
}

TEST_F(KrakenBriefingTest, LockedButtonCountsDownThenCloses) {
    auto* b = tree->get_root()->add<KrakenBriefing>();
    ASSERT_FALSE(b->is_open());
    tree->step_frame(1.0 / 60.0);
    ASSERT_TRUE(b->is_open());
    EXPECT_TRUE(tree->is_paused()) << "opened from the world, alone: the game pauses";
    int closed = 0;
    b->closed.connect(b, [&closed] { ++closed; });
    std::vector<std::string> texts;
    // Five seconds at 60 frames each is 300 steps; two more leave room for rounding and let the
    // final text be read. The text is read before each step, so the opening "5" is recorded, and
    // only changes are stored.
    for (int i = 0; i < 5 * 60 + 2; ++i) {
        const std::string s = b->close_button()->get_text();
        if (texts.empty() || texts.back() != s) texts.push_back(s);
        // One second in, well inside the lock, both closing keys must be ignored.
        if (i == 60) {
            press_esc();
            press_key(eng::Key::E);
            EXPECT_TRUE(b->is_open()) << "the lock holds";
            EXPECT_TRUE(b->close_button()->is_disabled());
            EXPECT_EQ(b->key_hint(), "Прочитай —\nэто спасёт корабль");
        }
        tree->step_frame(1.0 / 60.0);
    }
    const std::vector<std::string> want = {"Закрыть можно через 5", "Закрыть можно через 4", "Закрыть можно через 3",
                                           "Закрыть можно через 2", "Закрыть можно через 1", "Понятно — к бою!"};
    EXPECT_EQ(texts, want);
    EXPECT_FALSE(b->close_button()->is_disabled());
    EXPECT_EQ(b->key_hint(), "Enter, E\nили Esc");
    // The timer stops at exactly zero, although the loop runs past the end of the lock.
    EXPECT_DOUBLE_EQ(b->time_left(), 0.0);
    press_key(eng::Key::E);
    EXPECT_FALSE(b->is_open());
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(tree->is_paused()) << "closing undoes the pause";
    press_esc();
    EXPECT_EQ(closed, 1) << "closed once";
    // Closing and freeing are separate: the node lives on briefly for its fade, so b must not be
    // used after this run.
    run(0.3);
    EXPECT_EQ(KrakenBriefing::inst, nullptr) << "freed after its fade";
}

TEST_F(KrakenBriefingTest, LaunchMemoWaitsBehindThePauseMenu) {
    auto* pm = tree->get_root()->add<PauseMenu>();
    pm->toggle();
    ASSERT_TRUE(pm->is_open());
    auto* b = tree->get_root()->add<KrakenBriefing>();
    run(1.0);
    EXPECT_FALSE(b->is_open()) << "waits while the game is paused";
    pm->toggle();
    tree->step_frame(1.0 / 60.0);
    ASSERT_TRUE(b->is_open());
    // One frame is about 0.017 s, within the 0.05 tolerance, whereas counting the second spent
    // waiting would miss it by far.
    EXPECT_NEAR(b->time_left(), KrakenBriefing::LOCK, 0.05) << "its seconds start when it shows";
    pm->toggle();
    EXPECT_FALSE(pm->is_open()) << "no pause menu over an open memo";
}

TEST_F(KrakenBriefingTest, OpensUnlockedFromThePauseMenu) {
    auto* pm = tree->get_root()->add<PauseMenu>();
    pm->toggle();
    ASSERT_NE(pm->button(PauseMenu::BRIEFING), nullptr);
    EXPECT_FALSE(pm->button(PauseMenu::BRIEFING)->is_visible()) << "hidden on the island";
    // The menu is closed and reopened around each change of state, so the button is judged as it
    // stands on a fresh opening.
    pm->toggle();
    auto* v = add_node<FakeVoyage>();
    gs->set_voyage(v);
    pm->toggle();
    EXPECT_TRUE(pm->button(PauseMenu::BRIEFING)->is_visible()) << "shown at sea";
    // Emits the signal directly, with no pointer input; the following frame lets the memo open.
    pm->button(PauseMenu::BRIEFING)->pressed.emit();
    tree->step_frame(1.0 / 60.0);
    KrakenBriefing* b = KrakenBriefing::inst;
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->is_open());
    EXPECT_EQ(b->close_button()->get_text(), "Закрыть");
    EXPECT_TRUE(b->can_close()) << "no lock from the menu";
    press_esc();
    EXPECT_FALSE(b->is_open());
    // Long enough for the memo to fade out while the tree is still paused by the menu beneath it.
    run(0.3);
    EXPECT_TRUE(pm->is_open()) << "Esc closed only the memo";
    EXPECT_TRUE(tree->is_paused());
    pm->toggle();
    // The voyage is still set and its phase unchanged, so the win alone accounts for the button
    // disappearing.
    gs->won = true;
    pm->toggle();
    EXPECT_FALSE(pm->button(PauseMenu::BRIEFING)->is_visible()) << "hidden after a win";
}
