#pragma once
// The interface service: the view and its content scale, layout of every canvas, drawing order over
// canvas layers, pointer and keyboard delivery (hover, press capture, focus and its navigation, pop-ups),
// and the frame of triangles the canvas renderer draws.
#include <memory>
#include <vector>

#include "engine/ui/control.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/text_pictures.h"

namespace eng {

class Gui {
public:
    static Gui& get();
    // Forgets focus, hover, capture and pop-ups (a new scene tree, or a test).
    void reset();

    // View. Without a fixed resolution the interface is laid out for the base size (1280 × 720) with the
    // aspect expanding and stretched over the window. With one, the view has that size and is scaled to
    // the window, keeping the aspect (bars at the sides) or ignoring it.
    void set_window_size(IVec2 size);
    IVec2 get_window_size() const { return _window; }
    void set_base_size(Vec2 base);
    void set_fixed_resolution(IVec2 res, bool keep_aspect);
    Vec2 get_view_size() const { return _view_size; }
    Rect2 get_view_rect_px() const { return _view_rect_px; }
    const Xform2D& get_view_to_window() const { return _view_to_window; }
    Vec2 window_to_view(Vec2 px) const { return _window_to_view.xform(px); }

    // Lays out every canvas under root and gathers the drawing order.
    void update(Node* root);
    // Delivers an event whose positions are in window pixels / view units. True when the interface used it.
    bool input(Node* root, const GuiEvent& e);
    // `navigate` false leaves focus moves by keys to `navigate` below.
    bool input_view(Node* root, const GuiEvent& e, bool navigate = true);
    // Tab and the arrows move the focus; true when they did.
    bool navigate(const GuiEvent& e);
    // Triangles of everything gathered by the last update, in window pixels. With `out.picture_epoch`
    // set, layered text that stays the same is shown from pictures kept in the pass's atlas.
    void build_frame(CanvasFrame& out);
    const TextPictures& get_text_pictures() const { return _pictures; }

    // Lets the interface see input events first (Input's GUI hook): pointer events in window pixels, for
    // the current scene tree. While the mouse is captured (looking around) pointer events are left alone.
    void install_input_hook();

    Control* get_focus_owner() const { return _focus.get(); }
    Control* get_hovered() const { return _hover.get(); }
    Control* get_control_at(Vec2 view_pos) const;
    bool focus_next(bool backwards);
    bool focus_direction(Side dir);

    // Pop-ups draw above every layer; a press outside the top one closes them all and is swallowed.
    void open_popup(Control* c);
    void close_popup(Control* c);
    bool is_popup_open(const Control* c) const;

    // Engine internal (Control).
    void _set_focus(Control* c);
    void _accept() { _accepted = true; }
    void _control_exiting(Control* c);

    static constexpr int POPUP_LAYER = 1 << 30;
    static constexpr double TOOLTIP_DELAY = 0.5;  // seconds the pointer rests before a tooltip shows
    // The tooltip drawn in the last frame (empty when none).
    const DrawList& get_tooltip() const { return _tooltip; }

private:
    struct Item {
        Control* control;
        int layer;
        int z;
        int seq;
        Xform2D xform;  // local → view
        Color modulate;
        bool clipped;
        Rect2 clip;  // view units
    };
    void _recompute_view();
    void _collect(Node* n, int layer, const Xform2D& canvas, const Xform2D& parent, const Color& mod, bool clipped,
                  const Rect2& clip, int z, bool parent_is_control);
    bool _deliver(Control* target, const GuiEvent& e, Vec2 view_pos, bool pointer);
    void _set_hover(Control* c);
    std::vector<Control*> _focusables() const;
    void _append(CanvasFrame& out, const DrawList& dl, const Xform2D& xf, const Color& m, bool scissor, const Rect2& clip);
    // The list's vertices placed on the window and modulated; where they start in `out`.
    static uint32_t _append_vertices(CanvasFrame& out, const DrawList& dl, const Xform2D& xf, const Color& m);
    // Shows a run from its picture (drawing it first when it is new); false: draw it as it is. `base`:
    // where the list's vertices are in `out`, NO_VERTICES when they are not there yet.
    static constexpr uint32_t NO_VERTICES = ~0u;
    bool _append_picture(CanvasFrame& out, const DrawList& dl, const TextRun& run, const Xform2D& xf, const Color& m,
                         uint32_t base, bool scissor, const Rect2& clip);
    // Merges into the last batch unless it is one of the first `apart` (a kept backdrop's, another picture's).
    static void _add_batch(std::vector<CanvasBatch>& to, size_t apart, const CanvasTexRef& tex, uint32_t first, uint32_t count,
                           bool scissor, const Rect2& clip);
    void _build_tooltip();

    IVec2 _window{1280, 720};
    Vec2 _base{1280.0f, 720.0f};
    IVec2 _fixed{0};
    bool _keep_aspect = true;
    Vec2 _view_size{1280.0f, 720.0f};
    Rect2 _view_rect_px{0, 0, 1280, 720};
    Xform2D _view_to_window, _window_to_view;

    std::vector<Item> _items, _items_tmp;
    int _seq = 0;
    Handle<Control> _focus, _hover, _capture;
    std::vector<Handle<Control>> _popups;
    bool _accepted = false;
    int _touch_finger = -1;  // the finger acting as the pointer
    double _now = 0.0, _hover_since = 0.0;
    Vec2 _pointer{0.0f};
    DrawList _tooltip;
    TextPictures _pictures;
    uint64_t _picture_epoch = 0;
    bool _stale = true;
    uint64_t _gathered_frame = ~0ull;
    Node* _gathered_root = nullptr;
};

}  // namespace eng
