/*
 * Feeds hand-made events into the shared input state and action map, then checks what game code
 * can read back: held and just-pressed actions, movement vectors, the order in which nodes get an
 * event, touch and mouse state, and requests to the backend. Events enter through
 * parse_input_event, which updates the state and, when given a tree, offers the event to its
 * nodes. Stepping the tree then shows which updates see a press. The fixture resets both
 * singletons around its tests, since they outlive them.
 */
#include <gtest/gtest.h>

#include "engine/input/input.h"
#include "engine/input/input_map.h"
#include "engine/scene/node.h"
#include "engine/scene/scene_tree.h"

using namespace eng;

namespace {

// Gives each test the same seven actions. "move_left" and "ping" have two bindings so that a test
// can release or erase one and check that the other still works.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        Input::get().reset();
        InputMap& m = InputMap::get();
        m.clear();
        for (const char* a : {"move_left", "move_right", "move_up", "move_down", "jump", "attack", "ping"})
            m.add_action(a);
        // The actions must be added first: binding an event to an unknown name is refused, as the
        // "missing" case in ErasingMouseEventsKeepsKeys shows.
        m.action_add_event("move_left", InputEventKey(Key::A, true));
        m.action_add_event("move_left", InputEventKey(Key::LEFT, true));
        m.action_add_event("move_right", InputEventKey(Key::D, true));
        m.action_add_event("move_up", InputEventKey(Key::W, true));
        m.action_add_event("move_down", InputEventKey(Key::S, true));
        m.action_add_event("jump", InputEventKey(Key::SPACE, true));
        m.action_add_event("attack", InputEventMouseButton(MouseButton::LEFT, true));
        m.action_add_event("ping", InputEventKey(Key::Q, true));
        m.action_add_event("ping", InputEventMouseButton(MouseButton::MIDDLE, true));
    }
    void TearDown() override {
        Input::get().reset();
        InputMap::get().clear();
    }
    // Without a tree the event only changes the shared state and reaches no node, which is enough
    // for tests that just query Input.
    void key(Key k, bool down, SceneTree* tree = nullptr, bool echo = false) {
        InputEventKey e(k, down, echo);
        Input::get().parse_input_event(e, tree);
    }
};

// Counts what the frame update and the fixed steps see of "jump".
class JumpProbe : public Node {
public:
    int step_presses = 0, step_releases = 0, frame_presses = 0;
    void _physics_process(double) override {
        // Adding the bool to a counter, rather than storing it, exposes a press reported at two
        // steps: the count would be 2 where the test expects 1.
        step_presses += Input::get().is_action_just_pressed("jump");
        step_releases += Input::get().is_action_just_released("jump");
    }
    void _process(double) override { frame_presses += Input::get().is_action_just_pressed("jump"); }
};

}  // namespace

TEST_F(InputTest, PressBetweenStepsIsJustPressedAtExactlyOneStep) {
    struct Row {
        const char* name;
        std::vector<int> steps_per_frame;  // fixed steps run in each frame
        bool release_before_steps;         // a tap: down and up before the next step
        int frame_presses;                 // frame updates that see the press
    };
    const Row rows[] = {
        {"one step a frame", {1, 1, 1}, false, 1},
        {"two steps in the frame", {2, 2}, false, 1},
        {"no step in that frame", {0, 0, 1, 1}, false, 1},
        {"tap between steps", {1, 1}, true, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Input::get().reset();
        SceneTree tree;
        auto* probe = tree.get_root()->add<JumpProbe>();
        tree.physics_step();  // some history before the press
        tree.process(1.0 / 60);
        key(Key::SPACE, true, &tree);
        // In a tap the key is already up when the next step asks, so the held state alone would
        // miss it. That step must still report both the press and the release, once each.
        if (r.release_before_steps) key(Key::SPACE, false, &tree);
        for (int n : r.steps_per_frame) {
            // The steps run before the frame update. With {0, 0, 1, 1} the press has to wait
            // through two frames that have no step, while the frame update sees it in the first of
            // them and not again. With {2, 2} only one of the first frame's two steps may see it.
            for (int i = 0; i < n; ++i) tree.physics_step();
            tree.process(1.0 / 60);
        }
        EXPECT_EQ(probe->step_presses, 1);
        EXPECT_EQ(probe->frame_presses, r.frame_presses);
        EXPECT_EQ(probe->step_releases, r.release_before_steps ? 1 : 0);
        EXPECT_EQ(Input::get().is_action_pressed("jump"), !r.release_before_steps);
    }
}

TEST_F(InputTest, HeldKeysRepeatWithoutPressingAgain) {
    SceneTree tree;
    auto* probe = tree.get_root()->add<JumpProbe>();
    key(Key::SPACE, true, &tree);
    tree.physics_step();
    // The third argument marks the event as an echo, the repeat sent while a key stays down. It is
    // built here rather than through key() because the checks below question the event itself.
    InputEventKey repeat(Key::SPACE, true, true);
    Input::get().parse_input_event(repeat, &tree);
    tree.physics_step();
    EXPECT_EQ(probe->step_presses, 1);
    // An echo does not count as a press of its action unless the caller passes true to allow
    // echoes.
    EXPECT_FALSE(repeat.is_action_pressed("jump"));
    EXPECT_TRUE(repeat.is_action_pressed("jump", true));

    // Two keys on one action: letting go of one keeps it held.
    key(Key::A, true);
    key(Key::LEFT, true);
    key(Key::A, false);
    EXPECT_TRUE(Input::get().is_action_pressed("move_left"));
    key(Key::LEFT, false);
    EXPECT_FALSE(Input::get().is_action_pressed("move_left"));
    // The release belongs to the action, not to a key: it is reported once the last key holding
    // the action is up.
    EXPECT_TRUE(Input::get().is_action_just_released("move_left"));
}

TEST_F(InputTest, GetVectorNeverExceedsLengthOne) {
    struct Row {
        const char* name;
        std::vector<Key> keys;
        float press_right;  // extra scripted strength on move_right, 0 for none
        Vec2 expect;
    };
    // About 0.7071, the share of each axis in a diagonal of length one, since 0.5 + 0.5 = 1.
    const float d = std::sqrt(0.5f);
    // Up is negative y, so W gives -1. In the row with A, D, W and LEFT, two keys drive move_left
    // but count once, so D still cancels them. The stick rows show a dead zone of 0.2, with the
    // rest stretched to the full range: 0.5 becomes 0.3 / 0.8 = 0.375, while 0.1 lies inside the
    // zone and gives zero.
    const Row rows[] = {
        {"nothing", {}, 0, {0, 0}},
        {"right", {Key::D}, 0, {1, 0}},
        {"forward", {Key::W}, 0, {0, -1}},
        {"diagonal", {Key::D, Key::S}, 0, {d, d}},
        {"opposites cancel", {Key::A, Key::D}, 0, {0, 0}},
        {"left, right and forward", {Key::A, Key::D, Key::W, Key::LEFT}, 0, {0, -1}},
        {"half stick", {}, 0.5f, {(0.5f - 0.2f) / 0.8f, 0}},
        {"inside the dead zone", {}, 0.1f, {0, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Input::get().reset();
        for (Key k : r.keys) key(k, true);
        if (r.press_right > 0) Input::get().action_press("move_right", r.press_right);
        Vec2 v = Input::get().get_vector("move_left", "move_right", "move_up", "move_down");
        EXPECT_NEAR(v.x, r.expect.x, 1e-5f);
        EXPECT_NEAR(v.y, r.expect.y, 1e-5f);
        // The small margin allows for float rounding on the diagonal, whose length may land just
        // above one.
        EXPECT_LE(glm::length(v), 1.0f + 1e-6f);
    }
}

namespace {

// Writes its name and the stage reached to a log shared by the nodes of one tree, so the order
// between nodes can be compared as a plain list. The two flags choose the stage at which it marks
// the event handled. The log is borrowed and must outlive the node.
class Listener : public Node {
public:
    Listener(std::string name, std::vector<std::string>* log, bool handle_input = false, bool handle_unhandled = false)
        : Node(std::move(name)), _log(log), _handle_input(handle_input), _handle_unhandled(handle_unhandled) {}
    void _input(InputEvent& e) override {
        _log->push_back(get_name() + ".input");
        if (_handle_input) e.set_handled();
    }
    void _unhandled_input(InputEvent& e) override {
        _log->push_back(get_name() + ".unhandled");
        if (_handle_unhandled) e.set_handled();
    }

private:
    std::vector<std::string>* _log;
    bool _handle_input, _handle_unhandled;
};

}  // namespace

TEST_F(InputTest, HandledEventsGoNoFurther) {
    struct Row {
        const char* name;
        bool gui_takes;
        // "First" means the first node to receive the event, which is b and not a.
        bool first_handles_input, first_handles_unhandled;
        std::vector<std::string> expect;
    };
    // Node b comes before a although a was added earlier: the later sibling gets the event first.
    // Both nodes finish _input before either sees _unhandled_input, so handling an event in _input
    // also keeps it from the whole second stage.
    const Row rows[] = {
        {"nobody handles", false, false, false, {"gui", "b.input", "a.input", "b.unhandled", "a.unhandled"}},
        {"interface takes it", true, false, false, {"gui"}},
        {"a node's _input handles", false, true, false, {"gui", "b.input"}},
        {"the first _unhandled_input handles", false, false, true, {"gui", "b.input", "a.input", "b.unhandled"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Declared before the tree, so it is destroyed after the nodes that hold its address.
        std::vector<std::string> log;
        SceneTree tree;
        tree.get_root()->add<Listener>("a", &log)->set_process_mode(ProcessMode::ALWAYS);
        tree.get_root()->add<Listener>("b", &log, r.first_handles_input, r.first_handles_unhandled)
            ->set_process_mode(ProcessMode::ALWAYS);
        // With the tree paused, a pausable node must receive nothing, which is why "paused"
        // appears in no expected list. The other two are set to ALWAYS and keep listening.
        auto* paused = tree.get_root()->add<Listener>("paused", &log);
        paused->set_process_mode(ProcessMode::PAUSABLE);
        tree.set_pause(true);
        // The interface is asked before any node, and returning true ends the delivery there.
        Input::get().set_gui_handler([&](InputEvent&) {
            log.push_back("gui");
            return r.gui_takes;
        });
        InputEventMouseButton click(MouseButton::LEFT, true, Vec2(10, 10));
        Input::get().parse_input_event(click, &tree);
        EXPECT_EQ(log, r.expect);
        // The state changes whoever handles the event.
        EXPECT_TRUE(Input::get().is_action_pressed("attack"));
        // Without this the button would still be held in the next row, and that row's check of
        // "attack" would prove nothing.
        Input::get().reset();
    }
}

TEST_F(InputTest, ErasingMouseEventsKeepsKeys) {
    InputMap& m = InputMap::get();
    // The result is the number of bindings removed. "ping" loses its middle button but keeps Q,
    // "attack" is left with none, and an unknown action gives 0.
    EXPECT_EQ(m.action_erase_mouse_button_events("ping"), 1);
    EXPECT_EQ(m.action_erase_mouse_button_events("attack"), 1);
    EXPECT_EQ(m.action_erase_mouse_button_events("missing"), 0);
    ASSERT_EQ(m.action_get_events("ping").size(), 1u);
    EXPECT_TRUE(m.action_has_event("ping", InputEventKey(Key::Q, true)));
    EXPECT_TRUE(m.action_get_events("attack").empty());

    InputEventMouseButton middle(MouseButton::MIDDLE, true);
    Input::get().parse_input_event(middle, nullptr);
    // The state must follow the edited map at once: the erased button no longer drives the action,
    // while the remaining key does.
    EXPECT_FALSE(Input::get().is_action_pressed("ping"));
    key(Key::Q, true);
    EXPECT_TRUE(Input::get().is_action_pressed("ping"));

    // Adding again, erasing one binding, and bindings that make no sense.
    EXPECT_TRUE(m.action_add_event("attack", InputEventMouseButton(MouseButton::LEFT, true)));
    // Whether the event is a press or a release is not part of a binding's identity, so the same
    // button with false counts as a duplicate.
    EXPECT_FALSE(m.action_add_event("attack", InputEventMouseButton(MouseButton::LEFT, false)));  // already bound
    // Mouse motion cannot be bound to an action, and binding to an unknown name does not create
    // it.
    EXPECT_FALSE(m.action_add_event("attack", InputEventMouseMotion()));
    EXPECT_FALSE(m.action_add_event("missing", InputEventKey(Key::Z, true)));
    EXPECT_FALSE(m.add_action("attack"));
    EXPECT_TRUE(m.action_erase_event("ping", InputEventKey(Key::Q, true)));
    EXPECT_TRUE(m.action_get_events("ping").empty());
}

TEST_F(InputTest, WheelTouchAndScriptedActions) {
    InputMap& m = InputMap::get();
    m.add_action("next_tool");
    m.action_add_event("next_tool", InputEventMouseButton(MouseButton::WHEEL_DOWN, true));
    // Index -1 stands for any finger: the touch with index 1 below presses "jump" through this
    // binding.
    m.action_add_event("jump", InputEventScreenTouch(-1, Vec2(0), true));

    InputEventMouseButton wheel(MouseButton::WHEEL_DOWN, true);
    EXPECT_TRUE(wheel.is_action_pressed("next_tool"));
    Input::get().parse_input_event(wheel, nullptr);
    EXPECT_TRUE(Input::get().is_action_just_pressed("next_tool"));
    EXPECT_FALSE(Input::get().is_action_pressed("next_tool"));  // a wheel step is never held

    InputEventScreenTouch down(1, Vec2(100, 200), true);
    Input::get().parse_input_event(down, nullptr);
    EXPECT_TRUE(Input::get().is_action_pressed("jump"));
    // The third argument is the movement since the touch began: 120 - 100 = 20 and 190 - 200 =
    // -10. The stored position must become the drag's own position.
    InputEventScreenDrag drag(1, Vec2(120, 190), Vec2(20, -10));
    Input::get().parse_input_event(drag, nullptr);
    EXPECT_EQ(Input::get().get_touch_position(1), Vec2(120, 190));
    InputEventScreenTouch up(1, Vec2(120, 190), false);
    Input::get().parse_input_event(up, nullptr);
    EXPECT_FALSE(Input::get().is_action_pressed("jump"));
    EXPECT_EQ(Input::get().get_touch_count(), 0);

    // Scripted runs queue events; they arrive in order at the next flush.
    SceneTree tree;
    Input::get().push_event(std::make_unique<InputEventAction>("attack", true));
    EXPECT_FALSE(Input::get().is_action_pressed("attack"));
    Input::get().flush_events(&tree);
    EXPECT_TRUE(Input::get().is_action_pressed("attack"));
    // No release event was sent for "attack", so only this call lets go of it.
    Input::get().release_all();
    EXPECT_FALSE(Input::get().is_action_pressed("attack"));
}

TEST_F(InputTest, MouseModeTextInputAndTouchModeReachTheBackend) {
    // Records what Input asks of the platform. Its centre_mouse reports a fixed point and counts
    // its calls, so the test can tell a position supplied by the backend from one left by an
    // event.
    struct FakeBackend : InputBackend {
        bool captured = false, text = false;
        int centred = 0;
        void set_mouse_captured(bool c) override { captured = c; }
        void set_text_input(bool t) override { text = t; }
        bool centre_mouse(Vec2& at) override {
            ++centred;
            at = Vec2(640, 360);
            return true;
        }
    } backend;
    Input& in = Input::get();
    in.set_mouse_mode(MouseMode::CAPTURED);
    in.set_backend(&backend);
    EXPECT_TRUE(backend.captured);  // the mode asked for before the backend came is applied
    // Moves the remembered pointer to (90, 650) during the capture, so that a later (640, 360) can
    // only have come from the backend.
    InputEventMouseMotion aside(Vec2(90, 650), Vec2(0, 0));
    in.parse_input_event(aside, nullptr);
    in.set_mouse_mode(MouseMode::VISIBLE);
    EXPECT_FALSE(backend.captured);
    // A freed pointer comes back at the centre, not where it was before the capture.
    EXPECT_EQ(backend.centred, 1);
    EXPECT_EQ(in.get_mouse_position(), Vec2(640, 360));
    in.set_mouse_mode(MouseMode::VISIBLE);
    EXPECT_EQ(backend.centred, 1) << "an already free pointer stays";
    in.start_text_input();
    EXPECT_TRUE(backend.text);
    EXPECT_TRUE(in.is_text_input_active());
    in.stop_text_input();
    EXPECT_FALSE(backend.text);

    InputEventMouseMotion move(Vec2(5, 6), Vec2(3, -2));
    in.parse_input_event(move, nullptr);
    EXPECT_EQ(in.get_mouse_position(), Vec2(5, 6));
    // The earlier motion event carried (0, 0), so it adds nothing to the frame's motion, and this
    // event alone accounts for (3, -2).
    EXPECT_EQ(in.get_frame_mouse_motion(), Vec2(3, -2));

    // The result tells whether touch mode was requested; other arguments are passed over and leave
    // the mode alone.
    EXPECT_FALSE(in.apply_command_line({"tidefall", "--seed", "4"}));
    EXPECT_FALSE(in.is_touch_mode());
    EXPECT_TRUE(in.apply_command_line({"tidefall", "--touch"}));
    EXPECT_TRUE(in.is_touch_mode());
}

TEST(Keys, NamesForSettingsAndHints) {
    EXPECT_EQ(key_name(Key::SPACE), "Space");
    EXPECT_EQ(key_name(Key::F5), "F5");
    // An enumerator cannot start with a digit, hence K3, but the name shown to the player drops
    // the letter.
    EXPECT_EQ(key_name(Key::K3), "3");
    EXPECT_EQ(InputEventKey(Key::Q, true).as_text(), "Q");
    EXPECT_EQ(mouse_button_name(MouseButton::WHEEL_DOWN), "Mouse Wheel Down");
}
