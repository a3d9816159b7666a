#pragma once
// The canvas layers of a run in one list, bottom to top: a screen takes its place from here, so a new
// one is put between two others in one line.
namespace game::canvas_layer {

inline constexpr int HUD = 5;
inline constexpr int BUILD_HINT = 6;
inline constexpr int TOUCH = 11;
inline constexpr int NET_OVERLAY = 12;   // toasts, the team list, the centre notice
inline constexpr int TEAM_OVERLAY = 13;  // team play: prompts, the feed, its panels, the edge arrows
inline constexpr int MENUS = 15;         // the shop and crafting
inline constexpr int SHIP_PANEL = 16;    // the shipyard's window
// The trade screen: never open with the shipyard's.
inline constexpr int TRADE = SHIP_PANEL;
inline constexpr int INK = 17;          // the sea monster's ink over the view
inline constexpr int STORM_FLASH = 18;  // above the overlay and the ink, below the pause menu
inline constexpr int PAUSE = 20;
inline constexpr int BRIEFING = 24;  // the captain's memo, over the pause menu
inline constexpr int GAME_OVER = 25;
inline constexpr int NOTES = GAME_OVER;  // the notes reader, over the pause menu like the end-of-run screen
inline constexpr int VOYAGE_FADE = 29;
inline constexpr int SCENE_FADE = 30;
inline constexpr int FPS = 1000;  // above every game layer

static_assert(HUD < BUILD_HINT && BUILD_HINT < TOUCH && TOUCH < NET_OVERLAY && NET_OVERLAY < TEAM_OVERLAY &&
              TEAM_OVERLAY < MENUS && MENUS < SHIP_PANEL && SHIP_PANEL < INK && INK < STORM_FLASH && STORM_FLASH < PAUSE &&
              PAUSE < BRIEFING && BRIEFING < GAME_OVER && GAME_OVER < VOYAGE_FADE && VOYAGE_FADE < SCENE_FADE &&
              SCENE_FADE < FPS);

}  // namespace game::canvas_layer
