/*
 * Drives the interface without a window: the helpers wrap pointer, key and text input into events,
 * and all pass through send() to the Gui with the test's own tree. The Gui is shared by all tests
 * while the tree is new for each, so the Gui is reset on both sides of a test.
 */
#pragma once
// A scene tree with the interface at the base size, and helpers that feed pointer and key events.
#include <gtest/gtest.h>

#include "engine/scene/scene_tree.h"
#include "engine/ui/gui.h"

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng::Gui::get().reset();
        eng::Gui::get().set_fixed_resolution(eng::IVec2(0), true);
        eng::Gui::get().set_window_size(eng::IVec2(1280, 720));
    }
    // Runs before the tree member is destroyed, so the Gui is reset while the controls still
    // exist.
    void TearDown() override { eng::Gui::get().reset(); }

    eng::Node* root() { return tree.get_root(); }
    template <class T, class... A>
    T* add(A&&... args) { return root()->add<T>(std::forward<A>(args)...); }
    void layout() {
        // Twice: wrapping labels learn their width in the first pass.
        eng::Gui::get().update(root());
        eng::Gui::get().update(root());
    }
    bool send(const eng::GuiEvent& e) { return eng::Gui::get().input_view(root(), e); }
    bool move(eng::Vec2 p) { return send(eng::GuiEvent::mouse_motion(p)); }
    bool press(eng::Vec2 p, eng::MouseButton b = eng::MouseButton::LEFT) {
        move(p);
        return send(eng::GuiEvent::mouse_button(p, b, true));
    }
    bool release(eng::Vec2 p, eng::MouseButton b = eng::MouseButton::LEFT) {
        return send(eng::GuiEvent::mouse_button(p, b, false));
    }
    // The release stands first in the || so that it is sent even when the press was used; the
    // other order would skip it and leave the button held.
    bool click(eng::Vec2 p) {
        bool a = press(p);
        return release(p) || a;
    }
    // Reports only whether the key-down was used; the key-up always follows, its result dropped.
    bool key(eng::GuiKey k, bool shift = false, bool ctrl = false) {
        bool used = send(eng::GuiEvent::key_event(k, true, shift, ctrl));
        send(eng::GuiEvent::key_event(k, false, shift, ctrl));
        return used;
    }
    bool type(const std::string& utf8) { return send(eng::GuiEvent::text_event(utf8)); }

    eng::SceneTree tree;
};
