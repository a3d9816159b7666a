/*
 * Feeds hand-made SDL events to translate_sdl_event and checks the engine event that comes back,
 * or the null for events that give none. Each event is zeroed, then filled with only the fields
 * its case needs. The two sizes passed along scale finger positions.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "engine/app/sdl_input.h"
#include "engine/input/input_event.h"

using namespace eng;

TEST(AppSdlInput, KeysKeepTheirPlaceAndName) {
    // sym carries the layout's letter and scan the position on the board; they must end up in
    // keycode and physical without mixing.
    struct Case { SDL_Keycode sym; SDL_Scancode scan; Key key, physical; } cases[] = {
        {SDLK_w, SDL_SCANCODE_W, Key::W, Key::W},
        {SDLK_z, SDL_SCANCODE_Y, Key::Z, Key::Y},  // a German layout: the key's place stays Y
        {SDLK_SPACE, SDL_SCANCODE_SPACE, Key::SPACE, Key::SPACE},
        {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, Key::ESCAPE, Key::ESCAPE},
        {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, Key::SHIFT, Key::SHIFT},
        {SDLK_F5, SDL_SCANCODE_F5, Key::F5, Key::F5},
        {SDLK_1, SDL_SCANCODE_1, Key::K1, Key::K1},
    };
    for (auto& c : cases) {
        SDL_Event ev{};
        ev.type = SDL_KEYDOWN;
        ev.key.keysym.sym = c.sym;
        ev.key.keysym.scancode = c.scan;
        // A repeat on a key-down must come out as both pressed and echo.
        ev.key.repeat = 1;
        auto ie = translate_sdl_event(ev, 1280, 720);
        auto* k = ie ? ie->as<InputEventKey>() : nullptr;
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->keycode, c.key);
        EXPECT_EQ(k->physical, c.physical);
        EXPECT_TRUE(k->pressed && k->echo);
    }
}

TEST(AppSdlInput, MouseWheelTouchAndNothing) {
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    // The sign picks the wheel button and the size becomes the factor, so -2 means WHEEL_DOWN with
    // 2.0.
    wheel.wheel.y = -2;
    auto w = translate_sdl_event(wheel, 100, 100);
    ASSERT_TRUE(w && w->as<InputEventMouseButton>());
    EXPECT_EQ(w->as<InputEventMouseButton>()->button, MouseButton::WHEEL_DOWN);
    EXPECT_FLOAT_EQ(w->as<InputEventMouseButton>()->factor, 2.0f);

    SDL_Event finger{};
    finger.type = SDL_FINGERDOWN;
    // SDL gives finger positions as fractions of the window: 0.5 * 1280 = 640 and 0.25 * 720 =
    // 180.
    finger.tfinger.x = 0.5f;
    finger.tfinger.y = 0.25f;
    finger.tfinger.fingerId = 3;
    auto f = translate_sdl_event(finger, 1280, 720);
    ASSERT_TRUE(f && f->as<InputEventScreenTouch>());
    EXPECT_EQ(f->as<InputEventScreenTouch>()->index, 3);
    EXPECT_FLOAT_EQ(f->as<InputEventScreenTouch>()->position.x, 640.0f);
    EXPECT_FLOAT_EQ(f->as<InputEventScreenTouch>()->position.y, 180.0f);

    SDL_Event synth{};  // mouse events made from touches would arrive twice
    synth.type = SDL_MOUSEBUTTONDOWN;
    synth.button.which = SDL_TOUCH_MOUSEID;
    synth.button.button = SDL_BUTTON_LEFT;
    EXPECT_EQ(translate_sdl_event(synth, 1, 1), nullptr);

    SDL_Event win{};
    win.type = SDL_WINDOWEVENT;
    EXPECT_EQ(translate_sdl_event(win, 1, 1), nullptr);
}
