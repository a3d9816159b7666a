#pragma once
// SDL events into our input events, and SDL behind the input module's platform backend.
#include <cstdint>
#include <memory>

union SDL_Event;

namespace eng {

class Window;
class SceneTree;
class InputEvent;
enum class Key : uint32_t;

// Null for SDL events that carry no input (window events and the like).
std::unique_ptr<InputEvent> translate_sdl_event(const SDL_Event& ev, float touch_width, float touch_height);
Key key_from_sdl_keycode(int sdl_keycode);
Key key_from_sdl_scancode(int sdl_scancode);

// Makes the window the input's platform (mouse capture, text input); null detaches.
void attach_sdl_input(Window* window);
// Hands one SDL event to the input (focus loss releases everything).
void dispatch_sdl_event(const SDL_Event& ev, Window* window, SceneTree* tree);
// Parses events queued by tests and scripted runs.
void flush_input_events(SceneTree* tree);

}  // namespace eng
