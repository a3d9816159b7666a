#pragma once
// What a tree and a rock share as members of a forest chunk: far away the chunk draws them, and while
// they stand in a chunk the chunk casts their shadow, so their own model casts none.
#include "engine/core/signal.h"
#include "engine/render/mesh_instance3d.h"

namespace game {

class BatchMember {
public:
    virtual ~BatchMember() = default;

    // Anything the chunk must draw anew: a hit, a fall, a move, regrowth.
    eng::Signal<> changed;

    void set_batched(bool far) {
        _in_batch = true;
        _batched = far;
        _show_model();
    }
    bool is_batched() const { return _batched; }
    virtual bool is_standing() const = 0;

protected:
    virtual eng::MeshInstance3D* _batch_model() const = 0;
    void _show_model() {
        eng::MeshInstance3D* m = _batch_model();
        if (!m) return;
        const bool standing = is_standing();
        m->set_visible(!(_batched && standing));
        m->cast_shadow = _in_batch && standing ? eng::ShadowCasting::OFF : eng::ShadowCasting::ON;
        _model_shown(m->is_visible());
    }
    // Told whether its model shows, so that it may hold its mesh only then.
    virtual void _model_shown(bool) {}
    void _changed() {
        _show_model();
        changed.emit();
    }

    bool _batched = false;   // far: its chunk draws it
    bool _in_batch = false;  // a chunk casts its shadow
};

}  // namespace game
