#pragma once
// The pause menu: "pause" opens it during a run. Its left column resumes, opens help and settings
// or leaves to the title screen; its right column sums up the run at the moment it opened. Alone it
// pauses the whole tree; in a networked game it only blocks the local player's input.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/object.h"
#include "engine/ui/canvas_layer.h"

namespace eng {
class Button;
class Control;
class InputEvent;
class VBoxContainer;
}  // namespace eng

namespace game {

class GameState;
class MenuWindow;

class PauseMenu : public eng::CanvasLayer {
public:
    static constexpr const char* BRIEFING = "Как победить Кракена";
    static constexpr const char* NOTES = "Записки";
    // "Записки  (3 / 40)": the notes found of all.
    static std::string notes_text(size_t found);
    // The briefing button shows: a voyage is under way and the run is not won.
    static bool briefing_offered();

    // One line of the summary: a heading, a plain line, or a tinted one.
    struct Line {
        enum Kind { TITLE, HEADING, TEXT, WARM, FAINT, GOLD } kind;
        std::string text;
        bool operator==(const Line&) const = default;
    };
    // The run's summary as it stands now.
    static std::vector<Line> summary(const GameState& gs);

    PauseMenu();
    ~PauseMenu() override;

    void toggle();
    bool is_open() const;
    // A window this menu opened is still open: the pause action leaves the menu alone.
    bool has_sub_panel() const;

    void _ready() override;
    void _unhandled_input(eng::InputEvent& e) override;

    eng::Control* root() const { return _root; }
    eng::Button* button(const std::string& label) const;
    const std::vector<eng::Button*>& buttons() const { return _buttons; }
    eng::VBoxContainer* summary_box() const { return _summary; }
    eng::Control* settings_panel() const { return _settings.get(); }
    eng::Button* notes_button() const { return _notes_btn; }
    eng::Node* notes_reader() const { return _notes.get(); }

private:
    void _on_help();
    void _on_settings();
    void _on_briefing();
    void _on_notes();
    void _on_main_menu();
    eng::Button* _add_button(eng::Control* col, const std::string& text, void (PauseMenu::*fn)());
    void _rebuild_summary();
    void _open_window(std::unique_ptr<MenuWindow> w, const std::string& opener);

    eng::Control* _root = nullptr;
    eng::Control* _panel = nullptr;
    eng::VBoxContainer* _summary = nullptr;
    std::vector<eng::Button*> _buttons;
    eng::Button* _notes_btn = nullptr;
    eng::Handle<eng::Control> _settings, _help;
    eng::Handle<eng::Node> _briefing, _notes;
};

}  // namespace game
