#pragma once
// A drawing layer: controls below it draw in the order of their layers (higher on top), whatever the
// tree order. Controls outside any layer are on layer 0.
#include "engine/core/math.h"
#include "engine/scene/node.h"

namespace eng {

class CanvasLayer : public Node {
public:
    CanvasLayer() { _mark_canvas_item(); }
    explicit CanvasLayer(int layer) : _layer(layer) { _mark_canvas_item(); }

    void set_layer(int l) { _layer = l; }
    int get_layer() const { return _layer; }
    void set_visible(bool v) { _visible = v; }
    bool is_visible() const { return _visible; }
    void show() { _visible = true; }
    void hide() { _visible = false; }
    void set_offset(Vec2 o) { _offset = o; }
    Vec2 get_offset() const { return _offset; }

private:
    int _layer = 1;
    bool _visible = true;
    Vec2 _offset{0.0f};
};

}  // namespace eng
