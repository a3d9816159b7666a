#pragma once
// Base of every interface element: a rectangle placed by anchors and offsets inside its parent control
// (or the view), with a minimum size, size flags for containers, input filtering, focus, visibility,
// modulation inherited by children, clipping, z order, theme lookups and custom drawing.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/color.h"
#include "engine/scene/node.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/gui_event.h"
#include "engine/core/rect2.h"
#include "engine/ui/style_box.h"

namespace eng {

class Theme;
class Font;
class Texture;

enum SizeFlags : int {
    SIZE_SHRINK_BEGIN = 0,
    SIZE_FILL = 1,
    SIZE_EXPAND = 2,
    SIZE_EXPAND_FILL = 3,
    SIZE_SHRINK_CENTER = 4,
    SIZE_SHRINK_END = 8,
};

enum class MouseFilter { STOP, PASS, IGNORE };
enum class FocusMode { NONE, CLICK, ALL };
enum class GrowDirection { BEGIN, END, BOTH };
enum class HAlign { LEFT, CENTER, RIGHT };
enum class VAlign { TOP, CENTER, BOTTOM };

enum LayoutPreset {
    PRESET_TOP_LEFT, PRESET_TOP_RIGHT, PRESET_BOTTOM_LEFT, PRESET_BOTTOM_RIGHT,
    PRESET_CENTER_LEFT, PRESET_CENTER_TOP, PRESET_CENTER_RIGHT, PRESET_CENTER_BOTTOM, PRESET_CENTER,
    PRESET_LEFT_WIDE, PRESET_TOP_WIDE, PRESET_RIGHT_WIDE, PRESET_BOTTOM_WIDE,
    PRESET_VCENTER_WIDE, PRESET_HCENTER_WIDE, PRESET_FULL_RECT,
};
// How set_offsets_preset sizes the control: its minimum size, or the size it has.
enum class PresetMode { MINSIZE, KEEP_SIZE };

class Control : public Node {
public:
    Control();
    ~Control() override;

    // Placement. Anchors are fractions of the parent rectangle; offsets are added to them.
    void set_anchor(Side side, float anchor, bool keep_offset = false);
    float get_anchor(Side side) const { return _anchor[side]; }
    void set_offset(Side side, float offset);
    float get_offset(Side side) const { return _offset[side]; }
    void set_anchors_preset(LayoutPreset p, bool keep_offsets = false);
    void set_offsets_preset(LayoutPreset p, PresetMode mode = PresetMode::MINSIZE, float margin = 0.0f);
    void set_anchors_and_offsets_preset(LayoutPreset p, PresetMode mode = PresetMode::MINSIZE, float margin = 0.0f);
    void set_grow_horizontal(GrowDirection d) { _grow[0] = d; }
    void set_grow_vertical(GrowDirection d) { _grow[1] = d; }

    // Position relative to the parent control; size; both keep the anchors and move the offsets.
    void set_position(Vec2 p);
    void set_size(Vec2 s);
    void set_global_position(Vec2 p);
    Vec2 get_position() const { return _pos; }
    Vec2 get_size() const { return _size; }
    Rect2 get_rect() const { return Rect2(_pos, _size); }
    Vec2 get_global_position() const;
    Rect2 get_global_rect() const;  // ignores scale
    // Interface space → local and back (with scale and pivot).
    Xform2D get_global_transform() const;
    Vec2 to_local(Vec2 global) const { return get_global_transform().affine_inverse().xform(global); }

    void set_scale(Vec2 s) { _scale = s; }
    Vec2 get_scale() const { return _scale; }
    void set_pivot_offset(Vec2 p) { _pivot = p; }
    Vec2 get_pivot_offset() const { return _pivot; }
    // A top-level control ignores its parent's placement and is placed in view space.
    void set_as_top_level(bool on);
    bool is_set_as_top_level() const { return _top_level; }

    // Minimum size: the larger of the custom minimum and what the control needs for its content.
    void set_custom_minimum_size(Vec2 s);
    Vec2 get_custom_minimum_size() const { return _custom_min; }
    Vec2 get_combined_minimum_size() const;
    // Call when the content-driven minimum changes (text, children); parents re-layout.
    void update_minimum_size();

    void set_h_size_flags(int f);
    void set_v_size_flags(int f);
    int get_h_size_flags() const { return _size_flags[0]; }
    int get_v_size_flags() const { return _size_flags[1]; }
    void set_stretch_ratio(float r);
    float get_stretch_ratio() const { return _stretch_ratio; }

    // Input.
    void set_mouse_filter(MouseFilter f) { _mouse_filter = f; }
    MouseFilter get_mouse_filter() const { return _mouse_filter; }
    void set_focus_mode(FocusMode m);
    FocusMode get_focus_mode() const { return _focus_mode; }
    void grab_focus();
    void release_focus();
    bool has_focus() const;
    void set_focus_neighbor(Side side, Control* c) { _focus_neighbor[side].reset(c); }
    Control* get_focus_neighbor(Side side) const { return _focus_neighbor[side].get(); }
    void set_focus_next(Control* c) { _focus_next.reset(c); }
    void set_focus_previous(Control* c) { _focus_prev.reset(c); }
    Control* get_focus_next() const { return _focus_next.get(); }
    Control* get_focus_previous() const { return _focus_prev.get(); }
    // Marks the event being delivered as handled.
    void accept_event();
    bool is_hovered() const;
    virtual bool has_point(Vec2 local) const { return Rect2(Vec2(0.0f), _size).has_point(local); }

    // Visibility.
    void set_visible(bool v);
    bool is_visible() const { return _visible; }
    void show() { set_visible(true); }
    void hide() { set_visible(false); }
    bool is_visible_in_tree() const;

    // Colour: modulate tints this control and its children, self_modulate only this one.
    void set_modulate(const Color& c) { _modulate = c; }
    const Color& get_modulate() const { return _modulate; }
    void set_self_modulate(const Color& c) { _self_modulate = c; }
    const Color& get_self_modulate() const { return _self_modulate; }

    // A backdrop: the first thing drawn, filling a window that shows nothing under it. Its pixels are
    // kept between frames and copied in while its drawing and textures stay the same, instead of
    // being drawn again over the whole window.
    void set_kept_backdrop(bool on) { _kept_backdrop = on; }
    bool is_kept_backdrop() const { return _kept_backdrop; }

    void set_clip_contents(bool on) { _clip = on; }
    bool is_clipping_contents() const { return _clip; }
    // Drawing order within a canvas layer: higher z draws later; relative z adds the parent's.
    void set_z_index(int z) { _z_index = z; }
    int get_z_index() const { return _z_index; }
    void set_z_as_relative(bool on) { _z_relative = on; }
    bool is_z_relative() const { return _z_relative; }
    int get_effective_z_index() const;

    // Theme. The lookup order for every item kind:
    //   1. this control's override of the name;
    //   2. the themes of this control and then of each ancestor, nearest first; in each theme the type
    //      chain in order: the type variation, its bases, then the control's class and its base classes;
    //   3. the engine's default theme with the same chain;
    //   4. fonts and font sizes only: the first theme in that order with a default font / size;
    //   5. a neutral value (no style box, no font, size 16, transparent colour, 0).
    void set_theme(std::shared_ptr<Theme> t);
    const std::shared_ptr<Theme>& get_theme() const { return _theme; }
    void set_theme_type_variation(const std::string& v);
    const std::string& get_theme_type_variation() const { return _type_variation; }

    std::shared_ptr<StyleBox> get_theme_stylebox(const std::string& name) const;
    std::shared_ptr<Font> get_theme_font(const std::string& name = "font") const;
    int get_theme_font_size(const std::string& name = "font_size") const;
    Color get_theme_color(const std::string& name) const;
    int get_theme_constant(const std::string& name) const;
    std::shared_ptr<Texture> get_theme_icon(const std::string& name) const;
    bool has_theme_stylebox(const std::string& name) const;
    bool has_theme_color(const std::string& name) const;
    bool has_theme_constant(const std::string& name) const;

    // Runs `fn` with lookups made as if this control were of `type`, without its own overrides
    // (tooltips and other helper boxes drawn in a control's theme).
    template <class F>
    auto with_theme_type(const std::string& type, F&& fn) const {
        const std::string* old = _type_override;
        _type_override = &type;
        struct Restore {
            const Control* c;
            const std::string* old;
            ~Restore() { c->_type_override = old; }
        } restore{this, old};
        return fn();
    }

    // Tooltip text shown near the pointer after it rests on the control.
    void set_tooltip_text(std::string t) { _tooltip = std::move(t); }
    const std::string& get_tooltip_text() const { return _tooltip; }

    void add_theme_stylebox_override(const std::string& name, std::shared_ptr<StyleBox> sb);
    void add_theme_font_override(const std::string& name, std::shared_ptr<Font> f);
    void add_theme_font_size_override(const std::string& name, int size);
    void add_theme_color_override(const std::string& name, const Color& c);
    void add_theme_constant_override(const std::string& name, int v);
    void add_theme_icon_override(const std::string& name, std::shared_ptr<Texture> t);
    void remove_theme_color_override(const std::string& name);

    // Custom drawing: override _draw or connect to `draw`; the draw_* calls record in local space.
    void queue_redraw() { _redraw = true; }
    void draw_rect(const Rect2& r, const Color& c, bool filled = true, float width = 1.0f);
    void draw_style_box(const std::shared_ptr<StyleBox>& sb, const Rect2& r);
    void draw_circle(Vec2 center, float radius, const Color& c, bool filled = true, float width = 1.0f);
    void draw_arc(Vec2 center, float radius, float start, float end, int points, const Color& c, float width = 1.0f,
                  bool antialiased = true);
    void draw_line(Vec2 a, Vec2 b, const Color& c, float width = 1.0f, bool antialiased = true);
    void draw_polyline(const std::vector<Vec2>& pts, const Color& c, float width = 1.0f, bool antialiased = true,
                       bool closed = false);
    void draw_polygon(const std::vector<Vec2>& pts, const std::vector<Color>& colors, const std::vector<Vec2>& uvs = {},
                      const std::shared_ptr<Texture>& tex = nullptr);
    void draw_colored_polygon(const std::vector<Vec2>& pts, const Color& c) { draw_polygon(pts, {c}); }
    void draw_material_rect(const std::shared_ptr<CanvasMaterial>& mat, const Rect2& r, const Color& modulate = Color());
    void draw_texture_rect(const std::shared_ptr<Texture>& tex, const Rect2& r, const Color& modulate = Color());
    // `pos` is on the baseline at the start of the text.
    void draw_string(const std::shared_ptr<Font>& font, Vec2 pos, const std::string& text, int size,
                     const Color& c, int outline = 0, const Color& outline_color = Color(0, 0, 0, 1));
    DrawList& get_draw_list() { return _draw_list; }
    const DrawList& get_draw_list() const { return _draw_list; }

    // Signals.
    Signal<> resized;
    Signal<> draw;
    Signal<> mouse_entered;
    Signal<> mouse_exited;
    Signal<> focus_entered;
    Signal<> focus_exited;
    Signal<> visibility_changed;
    Signal<> minimum_size_changed;
    Signal<const GuiEvent&> gui_input;

    // Hooks for subclasses.
    virtual void _draw() {}
    virtual void _gui_input(const GuiEvent& /*e*/) {}
    virtual Vec2 _get_minimum_size() const { return Vec2(0.0f); }
    virtual void _focus_changed(bool /*focused*/) { queue_redraw(); }
    virtual void _hover_changed(bool /*hovered*/) {}
    virtual void _theme_changed() {}
    // Seen by every ancestor of the pointer's target before the target; returning true takes the pointer
    // over (a scroll container starting a drag). The control that had it gets _pointer_cancelled.
    virtual bool _intercept_pointer(const GuiEvent& /*local*/) { return false; }
    virtual void _pointer_cancelled() {}
    // Called on every ancestor when a control below it takes the focus (scroll containers follow it).
    virtual void _descendant_focused(Control* /*c*/) {}
    // Most-derived first, e.g. {"CheckBox", "Button"}.
    virtual void _get_type_chain(std::vector<std::string>& out) const { out.push_back("Control"); }

    // Layout of this subtree inside a parent of the given size (the view for top-level controls).
    void update_layout(Vec2 parent_size);
    // Places a child of a container.
    void _set_rect_from_container(const Rect2& r);

    // Engine internal: drawing state used by the GUI.
    bool _needs_redraw(float pixel_scale) const;
    void _redraw_now(float pixel_scale);
    void _propagate_theme_changed();

protected:
    // Lays out children (containers override).
    virtual void _sort_children() {}
    virtual bool _is_container() const { return false; }
    void _child_changed() override { update_minimum_size(); }
    void _parent_changed() override;
    // A child Control that takes part in layout (visible, not top-level).
    static Control* _layout_child(Node* n);

private:
    Vec2 _parent_size() const;
    void _apply_rect(Vec2 pos, Vec2 size);
    void _compute_from_anchors(Vec2 parent_size);
    void _type_chain_for(const Theme& t, std::vector<std::string>& out) const;
    // Answers of _lookup by item name, kept while no theme changes and this control's themes stay the same
    // (a redraw asks for the same items again and again).
    struct ThemeMemo;
    template <class R>
    using MemoList = std::vector<std::pair<std::string, R>>;
    ThemeMemo* _theme_memo() const;
    template <class R, class F>
    R _lookup(F&& in_theme, R neutral, MemoList<R>* memo = nullptr, const std::string* name = nullptr) const;
    template <class R, class F>
    R _lookup_themes(F&& in_theme, R neutral) const;

    float _anchor[4] = {0, 0, 0, 0};
    float _offset[4] = {0, 0, 0, 0};
    GrowDirection _grow[2] = {GrowDirection::END, GrowDirection::END};
    Vec2 _pos{0.0f}, _size{0.0f};
    Vec2 _custom_min{0.0f};
    mutable Vec2 _min_cache{0.0f};
    mutable bool _min_valid = false;
    int _size_flags[2] = {SIZE_FILL, SIZE_FILL};
    float _stretch_ratio = 1.0f;
    Vec2 _scale{1.0f}, _pivot{0.0f};
    bool _top_level = false;

    MouseFilter _mouse_filter = MouseFilter::STOP;
    FocusMode _focus_mode = FocusMode::NONE;
    Handle<Control> _focus_neighbor[4];
    Handle<Control> _focus_next, _focus_prev;

    bool _visible = true;
    Color _modulate, _self_modulate;
    bool _clip = false;
    bool _kept_backdrop = false;
    int _z_index = 0;
    bool _z_relative = true;

    std::shared_ptr<Theme> _theme;
    std::string _type_variation;
    mutable std::vector<std::string> _class_chain;  // _get_type_chain, asked once
    mutable const std::string* _type_override = nullptr;
    // Themes of this control and its ancestors, nearest first; rebuilt when themes or the tree change.
    const std::vector<const Theme*>& _themes_in_effect() const;
    mutable std::vector<const Theme*> _themes;
    mutable uint64_t _themes_epoch = 0;
    mutable std::unique_ptr<ThemeMemo> _memo;
    std::string _tooltip;
    std::map<std::string, std::shared_ptr<StyleBox>> _o_styleboxes;
    std::map<std::string, std::shared_ptr<Font>> _o_fonts;
    std::map<std::string, int> _o_font_sizes;
    std::map<std::string, Color> _o_colors;
    std::map<std::string, int> _o_constants;
    std::map<std::string, std::shared_ptr<Texture>> _o_icons;

    DrawList _draw_list;
    bool _redraw = true;
    float _drawn_scale = 0.0f;
};

}  // namespace eng
