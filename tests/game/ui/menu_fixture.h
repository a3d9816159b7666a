/*
 * Starts each test with a reset interface and input state and with the "menu_3d" setting off, then
 * lets the test swap scenes, step fixed frames and send Esc without a real main loop.
 */
#pragma once
// A headless tree for the menu screens: the core singletons, a fresh interface and a counted
// "game" and "main_menu" scene.
#include "../core/core_fixture.h"
#include "engine/input/input.h"
#include "engine/input/input_event.h"
#include "engine/ui/gui.h"

namespace game_test {

class MenuFixture : public CoreFixture {
public:
    void SetUp() override {
        CoreFixture::SetUp();
        eng::Gui::get().reset();
        eng::Input::get().reset();
        settings->set_v("menu_3d", false);
        tree->register_scene("game", [this] {
            ++game_scenes;
            return std::make_unique<eng::Node>("game");
        });
    }
    void TearDown() override {
        eng::Gui::get().reset();
        CoreFixture::TearDown();
    }
    template <class T>
    T* enter(std::unique_ptr<T> scene) {
        T* raw = scene.get();
        tree->change_scene_to(std::move(scene));
        // The change is applied at once, so the scene is already current when the caller gets its
        // pointer.
        tree->_apply_scene_change();
        return raw;
    }
    void run(double seconds) {
        // Only whole frames of 1/60 s are stepped, and the count rounds up: run(0.04) steps three.
        for (double t = 0.0; t < seconds; t += 1.0 / 60.0) tree->step_frame(1.0 / 60.0);
    }
    void press_esc() {
        eng::InputEventKey down(eng::Key::ESCAPE, true);
        eng::Input::get().parse_input_event(down, tree.get());
        eng::InputEventKey up(eng::Key::ESCAPE, false);
        eng::Input::get().parse_input_event(up, tree.get());
    }
    int game_scenes = 0;
};

}  // namespace game_test
