/*
 * Places, measures, themes and records the drawing of interface nodes. Layout runs downwards:
 * update_layout turns anchors and offsets into a rectangle, unless a container parent assigns it,
 * and then visits the children. Minimum sizes go the other way: they are cached per control, and
 * update_minimum_size clears the caches up through the ancestors. Theme lookups try the control's
 * own overrides, then the themes on it and its ancestors, then the default theme, and remember
 * results until an epoch or the theme generation changes. Drawing goes into a list that is kept
 * until a redraw is needed.
 */
#include "engine/ui/control.h"

#include <algorithm>
#include <cmath>

#include "engine/render/font.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/gui.h"
#include "engine/ui/theme.h"

namespace eng {

namespace {

// Fractions of the parent's size: 0 is its left or top edge, 1 its right or bottom edge.
struct PresetAnchors {
    float l, t, r, b;
};

PresetAnchors preset_anchors(LayoutPreset p) {
    switch (p) {
        case PRESET_TOP_LEFT: return {0, 0, 0, 0};
        case PRESET_TOP_RIGHT: return {1, 0, 1, 0};
        case PRESET_BOTTOM_LEFT: return {0, 1, 0, 1};
        case PRESET_BOTTOM_RIGHT: return {1, 1, 1, 1};
        case PRESET_CENTER_LEFT: return {0, 0.5f, 0, 0.5f};
        case PRESET_CENTER_TOP: return {0.5f, 0, 0.5f, 0};
        case PRESET_CENTER_RIGHT: return {1, 0.5f, 1, 0.5f};
        case PRESET_CENTER_BOTTOM: return {0.5f, 1, 0.5f, 1};
        case PRESET_CENTER: return {0.5f, 0.5f, 0.5f, 0.5f};
        case PRESET_LEFT_WIDE: return {0, 0, 0, 1};
        case PRESET_TOP_WIDE: return {0, 0, 1, 0};
        case PRESET_RIGHT_WIDE: return {1, 0, 1, 1};
        case PRESET_BOTTOM_WIDE: return {0, 1, 1, 1};
        case PRESET_VCENTER_WIDE: return {0, 0.5f, 1, 0.5f};
        case PRESET_HCENTER_WIDE: return {0.5f, 0, 0.5f, 1};
        case PRESET_FULL_RECT: return {0, 0, 1, 1};
    }
    return {0, 0, 0, 0};
}

// Offsets of one axis for a preset: a point anchor places `size` at the start, centre or end; a stretched
// one keeps `margin` from both edges.
void preset_offsets(float a0, float a1, float size, float margin, float& o0, float& o1) {
    if (a0 != a1) {
        o0 = margin;
        o1 = -margin;
    } else if (a0 == 0.0f) {
        o0 = margin;
        o1 = margin + size;
    } else if (a0 == 1.0f) {
        // Offsets from a right or bottom anchor point inwards: size 100 with margin 8 gives -108
        // and -8.
        o0 = -margin - size;
        o1 = -margin;
    } else {
        // The margin plays no part here. Size 101 gives -50 and 51, so the start stays on a whole
        // offset and the size is exact.
        o0 = -std::floor(size * 0.5f);
        o1 = o0 + size;
    }
}

// Bumped whenever a theme is set or a control moves inside the tree: the tree's cached theme lists are
// then stale. Controls outside a tree cache nothing.
struct ThemeEpoch {
    // Starts at 1 because a control uses 0 for "no list cached".
    uint64_t value = 1;
};

ThemeEpoch* theme_epoch(SceneTree* tree) {
    if (!tree) return nullptr;
    // One counter per tree, created on first use; null without a tree.
    if (auto* e = tree->find_service<ThemeEpoch>()) return e;
    return tree->service<ThemeEpoch>([] { return std::make_shared<ThemeEpoch>(); }).get();
}

void bump_theme_epoch(SceneTree* tree) {
    if (ThemeEpoch* e = theme_epoch(tree)) ++e->value;
}

// Picks the direction that keeps the anchored edge in place: a control at the right or bottom
// grows back towards the start, a centred one both ways.
GrowDirection preset_grow(float a0, float a1) {
    if (a0 != a1) return GrowDirection::END;
    if (a0 == 1.0f) return GrowDirection::BEGIN;
    if (a0 == 0.5f) return GrowDirection::BOTH;
    return GrowDirection::END;
}

}  // namespace

Control::Control() {
    _mark_canvas_item();
    // On leaving the tree the cached themes and lookups are given up, since they depend on the
    // ancestors, and the Gui is told that this control is going.
    tree_exiting.connect(this, [this] {
        _themes_epoch = 0;
        _memo.reset();
        Gui::get()._control_exiting(this);
    });
}

Control::~Control() = default;

// Hidden and top-level children take no part in a container's layout, and neither do nodes that
// are not controls.
Control* Control::_layout_child(Node* n) {
    auto* c = dynamic_cast<Control*>(n);
    return (c && c->_visible && !c->_top_level) ? c : nullptr;
}

Vec2 Control::_parent_size() const {
    if (!_top_level)
        if (auto* p = dynamic_cast<Control*>(get_parent())) return p->_size;
    // Top-level controls, and those whose direct parent is no Control, are measured against the
    // whole view.
    return Gui::get().get_view_size();
}

// ---- placement ----

void Control::set_anchor(Side side, float anchor, bool keep_offset) {
    Vec2 ps = _parent_size();
    float extent = (side == SIDE_LEFT || side == SIDE_RIGHT) ? ps.x : ps.y;
    if (!keep_offset) {
        // Keep the edge where it is on screen.
        float edge = _anchor[side] * extent + _offset[side];
        // In a parent 200 wide, a left edge with anchor 0 and offset 50 moved to anchor 1 gets the
        // offset -150 and stays at 50.
        _offset[side] = edge - anchor * extent;
    }
    _anchor[side] = anchor;
}

void Control::set_offset(Side side, float offset) { _offset[side] = offset; }

void Control::set_anchors_preset(LayoutPreset p, bool keep_offsets) {
    PresetAnchors a = preset_anchors(p);
    set_anchor(SIDE_LEFT, a.l, keep_offsets);
    set_anchor(SIDE_TOP, a.t, keep_offsets);
    set_anchor(SIDE_RIGHT, a.r, keep_offsets);
    set_anchor(SIDE_BOTTOM, a.b, keep_offsets);
}

void Control::set_offsets_preset(LayoutPreset p, PresetMode mode, float margin) {
    PresetAnchors a = preset_anchors(p);
    // The offsets are built around this size, so with MINSIZE the control shrinks to its minimum,
    // and otherwise it keeps the size it has now.
    Vec2 size = mode == PresetMode::MINSIZE ? get_combined_minimum_size() : _size;
    // Uses the anchors of the preset, not those set on the control, so the result fits only when
    // the control has the same preset's anchors.
    preset_offsets(a.l, a.r, size.x, margin, _offset[SIDE_LEFT], _offset[SIDE_RIGHT]);
    preset_offsets(a.t, a.b, size.y, margin, _offset[SIDE_TOP], _offset[SIDE_BOTTOM]);
    _grow[0] = preset_grow(a.l, a.r);
    _grow[1] = preset_grow(a.t, a.b);
}

void Control::set_anchors_and_offsets_preset(LayoutPreset p, PresetMode mode, float margin) {
    // Offsets are left alone here because the next call overwrites all four.
    set_anchors_preset(p, true);
    set_offsets_preset(p, mode, margin);
}

void Control::set_position(Vec2 p) {
    Vec2 ps = _parent_size();
    // Solves edge = anchor * extent + offset for the offset. All four are rewritten, so the next
    // layout with the same parent size finds the same rectangle.
    _offset[SIDE_LEFT] = p.x - _anchor[SIDE_LEFT] * ps.x;
    _offset[SIDE_TOP] = p.y - _anchor[SIDE_TOP] * ps.y;
    _offset[SIDE_RIGHT] = p.x + _size.x - _anchor[SIDE_RIGHT] * ps.x;
    _offset[SIDE_BOTTOM] = p.y + _size.y - _anchor[SIDE_BOTTOM] * ps.y;
    // Stored at once, so getters see the new position before the next layout pass.
    _pos = p;
}

void Control::set_size(Vec2 s) {
    Vec2 ps = _parent_size();
    Vec2 m = get_combined_minimum_size();
    // A request below the minimum is raised to it; the left and top offsets stay as they are.
    s = glm::max(s, m);
    _offset[SIDE_RIGHT] = _pos.x + s.x - _anchor[SIDE_RIGHT] * ps.x;
    _offset[SIDE_BOTTOM] = _pos.y + s.y - _anchor[SIDE_BOTTOM] * ps.y;
    _apply_rect(_pos, s);
}

void Control::set_global_position(Vec2 p) {
    Vec2 parent_origin(0.0f);
    if (!_top_level)
        if (auto* pc = dynamic_cast<Control*>(get_parent())) parent_origin = pc->get_global_position();
    set_position(p - parent_origin);
}

Xform2D Control::get_global_transform() const {
    // Read from right to left: the pivot moves to the origin, the scale is applied, and the result
    // moves to its place. The pivot point itself therefore does not move when the scale changes.
    Xform2D local = Xform2D::translation(_pos + _pivot) * Xform2D::scaling(_scale) * Xform2D::translation(-_pivot);
    if (!_top_level) {
        // A Control parent brings any layer offset with it through the recursion, so the search
        // for a layer below runs only for a control without one.
        if (auto* p = dynamic_cast<Control*>(get_parent())) return p->get_global_transform() * local;
        for (Node* n = get_parent(); n; n = n->get_parent())
            if (auto* cl = dynamic_cast<CanvasLayer*>(n)) return Xform2D::translation(cl->get_offset()) * local;
    }
    return local;
}

Vec2 Control::get_global_position() const { return get_global_transform().xform(Vec2(0.0f)); }

Rect2 Control::get_global_rect() const { return Rect2(get_global_position(), _size); }

void Control::set_as_top_level(bool on) {
    _top_level = on;
    if (auto* p = dynamic_cast<Control*>(get_parent())) p->update_minimum_size();
}

// The common end of the placement paths. A pure move neither redraws nor emits resized; the
// rectangle is stored before the signal, so handlers read the new values.
void Control::_apply_rect(Vec2 pos, Vec2 size) {
    _pos = pos;
    if (size != _size) {
        _size = size;
        queue_redraw();
        resized.emit();
    }
}

void Control::_compute_from_anchors(Vec2 ps) {
    float edge[4];
    for (int s = 0; s < 4; ++s) edge[s] = _anchor[s] * ((s == SIDE_LEFT || s == SIDE_RIGHT) ? ps.x : ps.y) + _offset[s];
    Vec2 m = get_combined_minimum_size();
    for (int axis = 0; axis < 2; ++axis) {
        // Relies on the sides being numbered left, top, right, bottom, so that a side and its
        // opposite are two apart.
        float& a = edge[axis];      // left / top
        float& b = edge[axis + 2];  // right / bottom
        float need = axis == 0 ? m.x : m.y;
        // Only a rectangle below the minimum is changed. Edges 90 and 100 with a need of 30 become
        // 90 to 120 for END, 70 to 100 for BEGIN and 80 to 110 for BOTH.
        if (b - a < need) {
            switch (_grow[axis]) {
                case GrowDirection::END: b = a + need; break;
                case GrowDirection::BEGIN: a = b - need; break;
                case GrowDirection::BOTH: {
                    float c = (a + b) * 0.5f;
                    a = c - need * 0.5f;
                    b = a + need;
                    break;
                }
            }
        }
    }
    _apply_rect(Vec2(edge[SIDE_LEFT], edge[SIDE_TOP]),
                Vec2(edge[SIDE_RIGHT] - edge[SIDE_LEFT], edge[SIDE_BOTTOM] - edge[SIDE_TOP]));
}

void Control::_set_rect_from_container(const Rect2& r) {
    // Rewrites the offsets to match the assigned rectangle, so the anchors still describe it if
    // the control is later placed by them.
    Vec2 ps = _parent_size();
    _offset[SIDE_LEFT] = r.position.x - _anchor[SIDE_LEFT] * ps.x;
    _offset[SIDE_TOP] = r.position.y - _anchor[SIDE_TOP] * ps.y;
    _offset[SIDE_RIGHT] = r.end().x - _anchor[SIDE_RIGHT] * ps.x;
    _offset[SIDE_BOTTOM] = r.end().y - _anchor[SIDE_BOTTOM] * ps.y;
    _apply_rect(r.position, r.size);
}

void Control::update_layout(Vec2 parent_size) {
    auto* parent = dynamic_cast<Control*>(get_parent());
    // Such a child keeps the rectangle its parent's _sort_children gave it; computing it from
    // anchors here would use another rule for the same place.
    bool placed_by_container = !_top_level && parent && parent->_is_container();
    if (!placed_by_container) _compute_from_anchors(parent_size);
    // Has to come after this control's own size is known and before the children are visited,
    // because they lay out their own children inside the size assigned here.
    if (_is_container()) _sort_children();
    // Hidden children are skipped with their whole subtree. Top-level ones are still visited from
    // here, but against the view size.
    for (const auto& ch : children())
        if (auto* c = dynamic_cast<Control*>(ch.get()); c && c->_visible)
            c->update_layout(c->_top_level ? Gui::get().get_view_size() : _size);
}

// ---- minimum size ----

void Control::set_custom_minimum_size(Vec2 s) {
    // Negative components count as 0.
    _custom_min = glm::max(s, Vec2(0.0f));
    update_minimum_size();
}

Vec2 Control::get_combined_minimum_size() const {
    if (!_min_valid) {
        // The larger of the two on each axis, so a custom size can raise the content's minimum but
        // not lower it. The result stays cached until _min_valid is cleared.
        _min_cache = glm::max(_custom_min, _get_minimum_size());
        _min_valid = true;
    }
    return _min_cache;
}

void Control::update_minimum_size() {
    // An ancestor's minimum may depend on this one, so the caches are cleared upwards. The walk
    // stops at the first node that is no Control, or after a top-level control, which its parent's
    // layout ignores.
    for (Node* n = this; n; n = n->get_parent()) {
        auto* c = dynamic_cast<Control*>(n);
        if (!c) break;
        c->_min_valid = false;
        c->queue_redraw();
        if (c->_top_level) break;
    }
    // Emitted for the control the change started at, not for the ancestors whose caches were
    // cleared.
    minimum_size_changed.emit();
}

void Control::set_h_size_flags(int f) {
    _size_flags[0] = f;
    update_minimum_size();
}

void Control::set_v_size_flags(int f) {
    _size_flags[1] = f;
    update_minimum_size();
}

void Control::set_stretch_ratio(float r) {
    _stretch_ratio = std::max(r, 0.0f);
    update_minimum_size();
}

// ---- input and focus ----

void Control::set_focus_mode(FocusMode m) {
    _focus_mode = m;
    // A control that can no longer take focus must not go on holding it.
    if (m == FocusMode::NONE && has_focus()) release_focus();
}

void Control::grab_focus() {
    if (_focus_mode == FocusMode::NONE) return;
    Gui::get()._set_focus(this);
}

void Control::release_focus() {
    if (has_focus()) Gui::get()._set_focus(nullptr);
}

bool Control::has_focus() const { return Gui::get().get_focus_owner() == this; }
bool Control::is_hovered() const { return Gui::get().get_hovered() == this; }
void Control::accept_event() { Gui::get()._accept(); }

void Control::set_visible(bool v) {
    if (v == _visible) return;
    _visible = v;
    if (!v) {
        Control* f = Gui::get().get_focus_owner();
        // Focus held by this control or anything below it is released, so key input does not go to
        // something hidden.
        if (f && (f == this || is_ancestor_of(f))) f->release_focus();
    }
    // The parent's minimum may count visible children only, so it changes when one appears or
    // goes.
    if (auto* p = dynamic_cast<Control*>(get_parent())) p->update_minimum_size();
    queue_redraw();
    visibility_changed.emit();
}

bool Control::is_visible_in_tree() const {
    // One hidden control or canvas layer on the way to the root is enough to hide this one.
    for (const Node* n = this; n; n = n->get_parent()) {
        if (auto* c = dynamic_cast<const Control*>(n); c && !c->_visible) return false;
        if (auto* l = dynamic_cast<const CanvasLayer*>(n); l && !l->is_visible()) return false;
    }
    return true;
}

int Control::get_effective_z_index() const {
    int z = _z_index;
    // Relative values add up along the chain of direct Control parents: a child with 2 under a
    // parent with 3 gets 5. The sum stops at the first control that is not relative.
    if (_z_relative)
        if (auto* p = dynamic_cast<Control*>(get_parent())) z += p->get_effective_z_index();
    return z;
}

// ---- theme ----

void Control::set_theme(std::shared_ptr<Theme> t) {
    _theme = std::move(t);
    // Comes before the propagation, because _theme_changed handlers may look up values and would
    // otherwise get lists cached under the old theme.
    bump_theme_epoch(get_tree());
    _propagate_theme_changed();
}

void Control::set_theme_type_variation(const std::string& v) {
    _type_variation = v;
    // The remembered values were found through the old type chain, and changing the variation does
    // not move the epoch, so they are dropped by hand.
    _memo.reset();
    _propagate_theme_changed();
}

// Reaches the whole subtree of direct Control children, since a theme set here is also used by
// lookups further down.
void Control::_propagate_theme_changed() {
    _min_valid = false;
    queue_redraw();
    _theme_changed();
    for (const auto& ch : children())
        if (auto* c = dynamic_cast<Control*>(ch.get())) c->_propagate_theme_changed();
    update_minimum_size();
}

void Control::_type_chain_for(const Theme& t, std::vector<std::string>& out) const {
    // The class chain is cached once the object is fully built (in the tree), when virtuals are final.
    if (_class_chain.empty() && is_inside_tree()) _get_type_chain(_class_chain);
    out.clear();
    std::string v = _type_variation;
    // Follows the variation to its bases, most specific first. The limit of 8 steps ends the walk
    // if bases refer to each other in a circle.
    for (int guard = 0; !v.empty() && guard < 8; ++guard) {
        out.push_back(v);
        std::string base = t.get_type_variation_base(v);
        // A variation the given theme does not know may still have its base declared in the
        // default theme.
        if (base.empty()) base = Theme::get_default()->get_type_variation_base(v);
        v = base;
    }
    if (_class_chain.empty())
        _get_type_chain(out);
    else
        out.insert(out.end(), _class_chain.begin(), _class_chain.end());
}

void Control::_parent_changed() {
    // Joining a parent inside a tree changes the themes in effect below it; leaving one leaves no cache.
    bump_theme_epoch(get_parent() ? get_parent()->get_tree() : nullptr);
    _min_valid = false;
}

const std::vector<const Theme*>& Control::_themes_in_effect() const {
    const ThemeEpoch* epoch = theme_epoch(get_tree());
    // Rebuilt only when the epoch has moved. Without a tree there is no epoch, so the list is
    // rebuilt on each call.
    if (!epoch || _themes_epoch != epoch->value) {
        _themes.clear();
        // Collects from this control upwards, so the nearest theme comes first and wins. Nodes
        // that are not controls are passed over without ending the walk.
        for (const Node* n = this; n; n = n->get_parent())
            if (auto* c = dynamic_cast<const Control*>(n); c && c->_theme) _themes.push_back(c->_theme.get());
        _themes_epoch = epoch ? epoch->value : 0;
    }
    return _themes;
}

// Values already found, by name, in one list for each kind of theme item. It is valid for a single
// pair of theme generation and tree epoch.
struct Control::ThemeMemo {
    uint64_t generation = 0, epoch = 0;
    MemoList<std::shared_ptr<StyleBox>> styleboxes;
    MemoList<std::shared_ptr<Font>> fonts;
    MemoList<int> font_sizes, constants;
    MemoList<Color> colors;
    MemoList<std::shared_ptr<Texture>> icons;
};

Control::ThemeMemo* Control::_theme_memo() const {
    // Outside a tree, or looking up as another type, nothing is remembered.
    if (_type_override) return nullptr;
    const ThemeEpoch* epoch = theme_epoch(get_tree());
    if (!epoch) return nullptr;
    // When either stamp differs the whole memo is replaced, rather than looking for the entries
    // that changed.
    if (!_memo || _memo->generation != Theme::generation() || _memo->epoch != epoch->value) {
        _memo = std::make_unique<ThemeMemo>();
        _memo->generation = Theme::generation();
        _memo->epoch = epoch->value;
    }
    return _memo.get();
}

// Searches the memo before the themes. `name` is dereferenced only when there is a memo, so
// callers without one may leave it out.
template <class R, class F>
R Control::_lookup(F&& in_theme, R neutral, MemoList<R>* memo, const std::string* name) const {
    if (memo)
        for (const auto& [n, v] : *memo)
            if (n == *name) return v;
    R found = _lookup_themes(std::forward<F>(in_theme), neutral);
    // Misses are stored too, as the neutral value, so a name that no theme defines is not searched
    // for again.
    if (memo) memo->emplace_back(*name, found);
    return found;
}

// Tries all types in one theme before going on to the next. An entry for a base type in a near
// theme therefore beats an entry for the exact type in a farther one.
template <class R, class F>
R Control::_lookup_themes(F&& in_theme, R neutral) const {
    // Reused between lookups to save allocations; the contents matter only within one try_theme
    // call.
    static thread_local std::vector<std::string> chain;
    auto try_theme = [&](const Theme& t, R& out) {
        if (_class_chain.empty() && is_inside_tree()) _get_type_chain(_class_chain);
        static thread_local std::vector<std::string> forced(1);
        // The cached class chain is used directly in the common case. With a variation, or before
        // the cache is filled, the chain is built for each theme, because its bases can differ
        // from theme to theme.
        const std::vector<std::string>* types = &_class_chain;
        // Looking up as another type replaces the whole chain with that single name, including
        // variations and class names.
        if (_type_override) {
            forced[0] = *_type_override;
            types = &forced;
        } else if (_class_chain.empty() || !_type_variation.empty()) {
            _type_chain_for(t, chain);
            types = &chain;
        }
        for (const std::string& type : *types)
            if (in_theme(t, type, out)) return true;
        return false;
    };
    R out = neutral;
    for (const Theme* t : _themes_in_effect())
        if (try_theme(*t, out)) return out;
    if (auto d = Theme::get_default(); try_theme(*d, out)) return out;
    // Not `out`, which a failed attempt may have written to.
    return neutral;
}

std::shared_ptr<StyleBox> Control::get_theme_stylebox(const std::string& name) const {
    // The control's own override comes before all themes and is not inherited by children. It is
    // skipped while looking up as another type.
    if (auto it = _o_styleboxes.find(name); !_type_override && it != _o_styleboxes.end()) return it->second;
    ThemeMemo* m = _theme_memo();
    return _lookup<std::shared_ptr<StyleBox>>(
        [&](const Theme& t, const std::string& type, std::shared_ptr<StyleBox>& out) {
            out = t.get_stylebox(name, type);
            return out != nullptr;
        },
        nullptr, m ? &m->styleboxes : nullptr, &name);
}

std::shared_ptr<Font> Control::get_theme_font(const std::string& name) const {
    if (auto it = _o_fonts.find(name); !_type_override && it != _o_fonts.end()) return it->second;
    ThemeMemo* m = _theme_memo();
    auto f = _lookup<std::shared_ptr<Font>>(
        [&](const Theme& t, const std::string& type, std::shared_ptr<Font>& out) {
            out = t.get_font(name, type);
            return out != nullptr;
        },
        nullptr, m ? &m->fonts : nullptr, &name);
    if (f) return f;
    // No theme names this font, so the default font of the nearest theme that has one is used, and
    // after that the default theme's.
    for (const Theme* t : _themes_in_effect())
        if (t->default_font) return t->default_font;
    return Theme::get_default()->default_font;
}

int Control::get_theme_font_size(const std::string& name) const {
    if (auto it = _o_font_sizes.find(name); !_type_override && it != _o_font_sizes.end()) return it->second;
    ThemeMemo* m = _theme_memo();
    int s = _lookup<int>(
        [&](const Theme& t, const std::string& type, int& out) {
            auto v = t.get_font_size(name, type);
            if (v) out = *v;
            return v.has_value();
        },
        -1, m ? &m->font_sizes : nullptr, &name);
    // The neutral -1 marks a miss, and a size of 0 or below is treated the same way. The search
    // then goes through the default sizes, and ends at 16 if none is positive.
    if (s > 0) return s;
    for (const Theme* t : _themes_in_effect())
        if (t->default_font_size > 0) return t->default_font_size;
    int d = Theme::get_default()->default_font_size;
    return d > 0 ? d : 16;
}

Color Control::get_theme_color(const std::string& name) const {
    if (auto it = _o_colors.find(name); !_type_override && it != _o_colors.end()) return it->second;
    ThemeMemo* m = _theme_memo();
    // A colour found nowhere is transparent black.
    return _lookup<Color>(
        [&](const Theme& t, const std::string& type, Color& out) {
            auto v = t.get_color(name, type);
            if (v) out = *v;
            return v.has_value();
        },
        Color(0, 0, 0, 0), m ? &m->colors : nullptr, &name);
}

int Control::get_theme_constant(const std::string& name) const {
    if (auto it = _o_constants.find(name); !_type_override && it != _o_constants.end()) return it->second;
    ThemeMemo* m = _theme_memo();
    return _lookup<int>(
        [&](const Theme& t, const std::string& type, int& out) {
            auto v = t.get_constant(name, type);
            if (v) out = *v;
            return v.has_value();
        },
        0, m ? &m->constants : nullptr, &name);
}

std::shared_ptr<Texture> Control::get_theme_icon(const std::string& name) const {
    if (auto it = _o_icons.find(name); !_type_override && it != _o_icons.end()) return it->second;
    ThemeMemo* m = _theme_memo();
    return _lookup<std::shared_ptr<Texture>>(
        [&](const Theme& t, const std::string& type, std::shared_ptr<Texture>& out) {
            out = t.get_icon(name, type);
            return out != nullptr;
        },
        nullptr, m ? &m->icons : nullptr, &name);
}

bool Control::has_theme_stylebox(const std::string& name) const { return get_theme_stylebox(name) != nullptr; }

bool Control::has_theme_color(const std::string& name) const {
    if (!_type_override && _o_colors.count(name)) return true;
    // The getter cannot answer this, because a transparent result may also be a colour the theme
    // really defines. No memo is passed, so the themes are searched on each call.
    return _lookup<bool>(
        [&](const Theme& t, const std::string& type, bool& out) {
            out = t.get_color(name, type).has_value();
            return out;
        },
        false);
}

bool Control::has_theme_constant(const std::string& name) const {
    if (!_type_override && _o_constants.count(name)) return true;
    return _lookup<bool>(
        [&](const Theme& t, const std::string& type, bool& out) {
            out = t.get_constant(name, type).has_value();
            return out;
        },
        false);
}

void Control::add_theme_stylebox_override(const std::string& name, std::shared_ptr<StyleBox> sb) {
    // Changes other than colours go through _propagate_theme_changed, as they can alter the
    // minimum size.
    _o_styleboxes[name] = std::move(sb);
    _propagate_theme_changed();
}
void Control::add_theme_font_override(const std::string& name, std::shared_ptr<Font> f) {
    _o_fonts[name] = std::move(f);
    _propagate_theme_changed();
}
void Control::add_theme_font_size_override(const std::string& name, int size) {
    _o_font_sizes[name] = size;
    _propagate_theme_changed();
}
void Control::add_theme_color_override(const std::string& name, const Color& c) {
    // A colour cannot change the size, so a redraw is enough and the minimum size stays cached.
    _o_colors[name] = c;
    queue_redraw();
}
void Control::add_theme_constant_override(const std::string& name, int v) {
    _o_constants[name] = v;
    _propagate_theme_changed();
}
void Control::add_theme_icon_override(const std::string& name, std::shared_ptr<Texture> t) {
    _o_icons[name] = std::move(t);
    _propagate_theme_changed();
}
void Control::remove_theme_color_override(const std::string& name) {
    _o_colors.erase(name);
    queue_redraw();
}

// ---- drawing ----

void Control::draw_rect(const Rect2& r, const Color& c, bool filled, float width) {
    _draw_list.add_rect(r, c, filled, width);
}
void Control::draw_style_box(const std::shared_ptr<StyleBox>& sb, const Rect2& r) {
    if (sb) sb->draw(_draw_list, r);
}
void Control::draw_circle(Vec2 center, float radius, const Color& c, bool filled, float width) {
    _draw_list.add_circle(center, radius, c, filled, width);
}
void Control::draw_arc(Vec2 center, float radius, float start, float end, int points, const Color& c, float width,
                       bool antialiased) {
    _draw_list.add_arc(center, radius, start, end, points, c, width, antialiased);
}
void Control::draw_line(Vec2 a, Vec2 b, const Color& c, float width, bool antialiased) {
    _draw_list.add_line(a, b, c, width, antialiased);
}
void Control::draw_polyline(const std::vector<Vec2>& pts, const Color& c, float width, bool antialiased,
                            bool closed) {
    _draw_list.add_polyline(pts, c, width, antialiased, closed);
}
void Control::draw_polygon(const std::vector<Vec2>& pts, const std::vector<Color>& colors,
                           const std::vector<Vec2>& uvs, const std::shared_ptr<Texture>& tex) {
    _draw_list.add_polygon(pts, colors, uvs, tex);
}
void Control::draw_material_rect(const std::shared_ptr<CanvasMaterial>& mat, const Rect2& r, const Color& modulate) {
    _draw_list.add_material_rect(mat, r, modulate);
}
void Control::draw_texture_rect(const std::shared_ptr<Texture>& tex, const Rect2& r, const Color& modulate) {
    _draw_list.add_texture_rect(tex, r, modulate);
}
void Control::draw_string(const std::shared_ptr<Font>& font, Vec2 pos, const std::string& text, int size,
                          const Color& c, int outline, const Color& outline_color) {
    TextStyle st;
    st.color = c;
    st.outline = outline;
    st.outline_color = outline_color;
    // Kept between calls so that drawing short strings repeatedly does not allocate each time.
    static thread_local std::u32string t;
    utf8_decode_into(text, t);
    _draw_list.add_text(font, pos, t, size, st);
}

bool Control::_needs_redraw(float pixel_scale) const {
    // Small scale changes reuse the recorded drawing: after drawing at 1.0, a scale of 1.005 keeps
    // it and 1.02 draws again. The floor of 0.01 keeps the tolerance above zero when the last
    // scale was tiny.
    return _redraw || std::fabs(pixel_scale - _drawn_scale) > 0.01f * std::max(_drawn_scale, 0.01f);
}

void Control::_redraw_now(float pixel_scale) {
    _draw_list.clear();
    // Set before _draw, so that shapes are recorded with the new scale already in the list.
    _draw_list.pixel_scale = pixel_scale;
    _drawn_scale = pixel_scale;
    // Cleared before _draw and the draw signal run, so a request that sets it again meanwhile
    // survives to the next check.
    _redraw = false;
    _draw();
    // Comes after _draw, so handlers add their shapes behind the control's own in the list.
    draw.emit();
}

}  // namespace eng
