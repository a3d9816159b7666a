#pragma once
// The one look of every screen: the shared theme, the palette, the two fonts, the label builder and
// soft round dots for glows and particles. Class-level only; everything is built on first use.
#include <memory>
#include <string>

#include "engine/core/color.h"
#include "engine/render/texture.h"

namespace eng {
class Theme;
class Font;
class Control;
class Label;
}  // namespace eng

namespace game {

class UITheme {
public:
    static constexpr eng::Color TEXT{0.97f, 0.93f, 0.85f};
    static constexpr eng::Color ACCENT{1.0f, 0.78f, 0.45f};
    static constexpr eng::Color DIM{0.75f, 0.78f, 0.8f};
    static constexpr int FONT_SIZE = 22;

    // Built on the first call, the same object afterwards.
    static std::shared_ptr<eng::Theme> get_theme();
    // The heading font "title" (loaded with the theme).
    static std::shared_ptr<eng::Font> title_font();
    // A new label with that text, size and colour, in the title font when asked.
    static std::unique_ptr<eng::Label> label(const std::string& text, int size, const eng::Color& color = TEXT,
                                             bool use_title_font = false);
    // Such a label added to `parent`, ignoring the mouse, with a dark outline of that width (0: none).
    static eng::Label* add_label(eng::Control* parent, const std::string& text, int size, const eng::Color& color,
                                 bool use_title_font, int outline);
    // sz × sz, opaque white in the centre fading to transparent at the middle of the edges; one per size.
    // Null for a size outside 1 ... 4096.
    static eng::TextureRef soft_dot(int sz = 32);

private:
    static std::shared_ptr<eng::Theme> _build();
};

}  // namespace game
