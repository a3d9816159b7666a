#include "game/ui/touch_controls.h"

#include "engine/app/app.h"
#include "game/core/settings.h"

namespace game {

bool TouchControls::detect() {
#if defined(__ANDROID__) || defined(__APPLE__) && defined(TARGET_OS_IPHONE) && TARGET_OS_IPHONE
    return true;
#else
    eng::App* app = eng::App::get();
    return touch_arg || (app && app->options().touch);
#endif
}

void TouchControls::setup_input() {
    if (Settings* s = Settings::get())
        for (const char* action : {"attack", "cancel", "ping"}) s->remove_mouse_buttons(action);
}

}  // namespace game
