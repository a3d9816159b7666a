#pragma once
// The settings dialog: tabs of graphics, sound, game options and the key table. Every control reads
// its setting once when built and writes it straight through Settings; a quality preset rebuilds the
// contents in place so every control shows the new values.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/signal.h"
#include "engine/core/variant.h"
#include "game/ui/menu_window.h"

namespace eng {
class Button;
class CheckButton;
class HSlider;
class Label;
class LineEdit;
class OptionButton;
class TabContainer;
}  // namespace eng

namespace game {

class SettingsPanel : public MenuWindow {
public:
    static constexpr const char* RES_LIST[8] = {"auto", "1024x576", "1280x720", "1366x768",
                                                "1600x900", "1920x1080", "2560x1440", "3840x2160"};
    static constexpr const char* TABS[4] = {"Графика", "Звук", "Игра", "Управление"};

    SettingsPanel();
    ~SettingsPanel() override;

    // The value text of a slider: whole percent without a format, "%d" the whole part, else the format.
    static std::string slider_text(double value, const std::string& format);

    void _ready() override;
    void _process(double delta) override;

    // Read-outs for tests: the control of a key ("resolution" is the list), its row, the presets.
    eng::Control* control_of(const std::string& key) const;
    eng::Control* row_of(const std::string& key) const;
    eng::Label* value_label(const std::string& key) const;
    eng::Button* preset_button(int i) const;
    eng::Button* done_button() const { return _done; }
    eng::LineEdit* custom_w() const { return _cw; }
    eng::LineEdit* custom_h() const { return _ch; }
    eng::Button* custom_ok() const { return _cok; }
    eng::Control* custom_row() const { return _custom_row; }
    eng::Control* stretch_row() const { return row_of("stretch"); }
    int builds() const { return _builds; }

private:
    // Choosing an entry of a list, toggling, sliding and pressing a preset, as the user does.
    void _apply_preset(int i);
    void _on_resolution(int index);
    void _on_custom_ok();
    struct Choice {
        const char* label;
        eng::Variant value;
    };
    void _build_contents();
    eng::Control* _row(eng::Control* page, const std::string& key, const std::string& label);
    void _light_on_focus(eng::Control* row);
    void _switch(eng::Control* page, const std::string& key, const std::string& label);
    void _list(eng::Control* page, const std::string& key, const std::string& label, const std::vector<Choice>& choices);
    void _slider(eng::Control* page, const std::string& key, const std::string& label, double lo, double hi, double step,
                 const std::string& format);
    void _presets(eng::Control* page);
    void _resolution_rows(eng::Control* page);
    void _update_resolution_rows();
    void _set(const std::string& key, const eng::Variant& v);

    eng::Button* _done = nullptr;
    std::map<std::string, eng::Control*> _controls, _rows;
    std::map<std::string, eng::Label*> _values;
    std::vector<eng::Button*> _preset_buttons;
    eng::OptionButton* _res = nullptr;
    eng::Control* _custom_row = nullptr;
    eng::LineEdit* _cw = nullptr;
    eng::LineEdit* _ch = nullptr;
    eng::Button* _cok = nullptr;
    int _builds = 0;
    std::vector<std::unique_ptr<eng::Node>> _trash;
};

}  // namespace game
