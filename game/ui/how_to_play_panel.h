#pragma once
// The help window "Как играть": eight tabs of illustrated rows (the run, enemies, tide, regions,
// animals, ship, trader) and the key table. Opened from the title screen and the pause menu.
#include <array>
#include <string>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/signal.h"
#include "game/ui/menu_window.h"

namespace eng {
class Button;
class TabContainer;
}  // namespace eng

namespace game {

class DrawnControl;

class HowToPlayPanel : public MenuWindow {
public:
    // A topic row: icon key, heading, paragraph.
    struct Topic {
        const char* icon;
        const char* head;
        const char* text;
    };
    // A creature row: name, where or when, its tint, paragraph.
    struct Creature {
        std::string name;
        std::string when;
        eng::Color tint;
        const char* text;
    };
    static const std::vector<Topic> STEPS, TIDE, BIOMES, SHIP, TRADE;
    static const std::vector<Creature> ENEMIES, BEASTS;
    static constexpr const char* TABS[8] = {"Цель и цикл", "Враги", "Прилив", "Остров", "Звери", "Корабль", "Торговец", "Управление"};

    HowToPlayPanel();
    ~HowToPlayPanel() override;


    void _ready() override;

    eng::Button* ok_button() const { return _ok; }
    // Rows on a page (the key table counts its groups).
    int rows_on(int tab) const;

    // Draws an icon on a 56 px square (a faint disc, then the picture).
    static void draw_icon(DrawnControl& c, const std::string& key, const eng::Color& tint);

private:
    void _row(eng::Control* page, const std::string& icon, const eng::Color& tint, const std::string& head,
              const std::string& text);

    eng::Button* _ok = nullptr;
    std::vector<int> _rows;
};

}  // namespace game
