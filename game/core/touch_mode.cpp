/*
 * Decides whether the game runs in touch mode and takes the mouse buttons off three actions;
 * setup_input() passes over an action not yet added, so it must run after they are defined.
 */
#include "game/core/touch_mode.h"

#include "engine/app/app.h"
#include "engine/input/input_map.h"

namespace game {

bool TouchMode::detect() {
#if defined(__ANDROID__) || defined(__APPLE__) && defined(TARGET_OS_IPHONE) && TARGET_OS_IPHONE
    return true;
#else
    eng::App* app = eng::App::get();
    return touch_arg || (app && app->options().touch);
#endif
}

void TouchMode::setup_input() {
    eng::InputMap& map = eng::InputMap::get();
    for (const char* action : {"attack", "cancel", "ping"})
        if (map.has_action(action)) map.action_erase_mouse_button_events(action);
}

}  // namespace game
