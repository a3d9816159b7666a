#include "engine/input/input.h"
#include "engine/ui/button.h"
#include "engine/ui/line_edit.h"
#include "ui_fixture.h"

using namespace eng;

namespace {

class Catcher : public Node {
public:
    int unhandled = 0;
    void _unhandled_input(InputEvent& e) override {
        if (e.type() == InputEvent::Type::MOUSE_BUTTON || e.type() == InputEvent::Type::KEY) ++unhandled;
    }
};

class InputHookTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        Input::get().reset();
        Gui::get().install_input_hook();
        Gui::get().set_window_size({2560, 1440});  // window pixels are twice the view
    }
    void TearDown() override {
        Input::get().reset();
        UiTest::TearDown();
    }
    void parse(InputEvent&& e) { Input::get().parse_input_event(e, &tree); }
};

}  // namespace

TEST_F(InputHookTest, InterfaceSeesEventsFirstAndTheGameTheRest) {
    auto* catcher = add<Catcher>();
    auto* b = add<Button>("Играть");
    b->set_position({100, 100});
    b->set_size({200, 60});
    auto* e = add<LineEdit>();
    e->set_position({100, 300});
    e->set_size({300, 40});
    int presses = 0;
    b->pressed.connect([&] { ++presses; });
    layout();
    // On the button (window pixels 2 × view): the game never sees it.
    parse(InputEventMouseButton(MouseButton::LEFT, true, {400, 260}));
    parse(InputEventMouseButton(MouseButton::LEFT, false, {400, 260}));
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(catcher->unhandled, 0);
    // On empty space it reaches _unhandled_input.
    parse(InputEventMouseButton(MouseButton::LEFT, true, {2000, 1200}));
    EXPECT_EQ(catcher->unhandled, 1);
    // A focused field takes typed text and keys, and turns text input on.
    parse(InputEventMouseButton(MouseButton::LEFT, true, {300, 640}));
    parse(InputEventMouseButton(MouseButton::LEFT, false, {300, 640}));
    ASSERT_TRUE(e->has_focus());
    EXPECT_TRUE(Input::get().is_text_input_active());
    parse(InputEventText("Ёж"));
    parse(InputEventKey(Key::W, true));
    EXPECT_EQ(e->get_text(), "Ёж");
    EXPECT_EQ(catcher->unhandled, 1) << "keys typed into the field do not move the player";
    parse(InputEventKey(Key::ESCAPE, true));
    EXPECT_EQ(catcher->unhandled, 2) << "Escape is the game's";
    // While the mouse is captured, clicks are the game's even over a control.
    e->release_focus();
    EXPECT_FALSE(Input::get().is_text_input_active());
    Input::get().set_mouse_mode(MouseMode::CAPTURED);
    parse(InputEventMouseButton(MouseButton::LEFT, true, {400, 260}));
    EXPECT_EQ(catcher->unhandled, 3);
    EXPECT_EQ(presses, 1);
}

namespace {

class TabTaker : public Node {
public:
    bool take = true;
    int taken = 0;
    void _input(InputEvent& e) override {
        const auto* k = e.as<InputEventKey>();
        if (take && k && k->pressed && k->keycode == Key::TAB) {
            ++taken;
            e.set_handled();
        }
    }
};

}  // namespace

// A node's own key reaches its _input before Tab moves the focus; a Tab nobody takes still does.
TEST_F(InputHookTest, NodesSeeKeysBeforeTheFocusMoves) {
    auto* taker = add<TabTaker>();
    auto* a = add<Button>("А");
    a->set_position({100, 100});
    a->set_size({200, 60});
    auto* b = add<Button>("Б");
    b->set_position({100, 200});
    b->set_size({200, 60});
    layout();
    a->grab_focus();
    parse(InputEventKey(Key::TAB, true));
    EXPECT_EQ(taker->taken, 1);
    EXPECT_TRUE(a->has_focus());
    taker->take = false;
    parse(InputEventKey(Key::TAB, true));
    EXPECT_TRUE(b->has_focus());
}
