#pragma once
// Tree3D: one tree of the island (oak, palm, pine or dead snag; six oaks become ancient). Felled with
// the axe, it shakes at every hit, falls away from the hitter, throws its logs along the fall line and
// leaves a stump that regrows 120 to 180 s later once nobody stands near. The sea drowns it for good.
// In a networked game the host decides hits, falls and regrowth; clients show their own hits at once.
// Its look draws only from the run's seeded generator, in an order fixed by the kind.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/math.h"
#include "engine/core/rng.h"
#include "engine/core/signal.h"
#include "engine/render/mesh.h"
#include "engine/render/shader_material.h"
#include "engine/scene/node3d.h"
#include "game/core/capabilities.h"
#include "game/gather/batch_member.h"
#include "game/core/ground_obstacle.h"
#include "game/core/collision_layers.h"

namespace eng {
class MeshInstance3D;
class StaticBody3D;
class Tween;
}  // namespace eng

namespace game {

class Tree3D : public eng::Node3D, public GroundObstacle, public Health, public BatchMember {
public:
    enum Kind { OAK = 0, PALM = 1, PINE = 2, SNAG = 3 };
    enum State { ALIVE = 0, FALLING = 1, STUMP = 2, GROWING = 3 };

    static constexpr double REGROW_MIN = 120.0;
    static constexpr double REGROW_MAX = 180.0;
    static constexpr double TREE_HP = 8.0;
    static constexpr double SNAG_HP = 5.0;
    static constexpr int SNAG_RESIN = 2;
    static constexpr double FALL_TIME = 1.4;     // s until it lands
    static constexpr double STUMP_TIME = 2.9;    // s from the first tip to the stump
    static constexpr double GROW_TIME = 2.0;
    static constexpr float REGROW_CLEARANCE = 2.0f;  // m nobody may stand within
    static constexpr float TINT_STEP = 0.015f;       // foliage tints are shared at this resolution
    static constexpr uint32_t BODY_LAYER = collision_layer::SOLID_STRUCK;

    Tree3D();
    ~Tree3D() override;

    int net_id = -1;
    Kind kind = OAK;
    State state = ALIVE;
    float s = 1.0f;
    double max_hp = TREE_HP;
    double hp = TREE_HP;
    int logs = 3;
    bool ancient = false;

    // Kind values, look and collider, drawing from the run's generator; joins "trees".
    void setup(Kind k, eng::Rng& rng);
    void make_ancient();

    bool is_choppable() const { return state == ALIVE; }
    double hp_ratio() const override { return max_hp > 0.0 ? hp / max_hp : 0.0; }
    double health() const override { return hp; }
    double max_health() const override { return max_hp; }
    void hit(double damage, const eng::Vec3& from, const eng::Vec3& point);
    void apply_hit(double damage, const eng::Vec3& from, const eng::Vec3& point, int by);
    void net_fx(double new_hp, const eng::Vec3& from, const eng::Vec3& point);
    void net_fall(const eng::Vec3& from, int owner);
    // Felled before this peer came: a stump at once, without the fall and its logs.
    void net_felled();
    void net_regrow();
    // The peer whose blow felled it last (its logs are theirs); -1 before its first fall.
    int felled_by() const { return _fall_owner; }
    // Its collider is on: it blocks movement, tools and bolts.
    bool collider_on() const;
    // The colour its foliage was drawn in.
    const eng::Color& tint() const { return _tint; }

    bool is_drowned() const override { return _drowned; }
    void drown() override;
    void clear_for_camp();

    // Standing whole and shown: the forest batch may draw it in its chunk's merged mesh.
    bool is_standing() const override { return state == ALIVE && !_drowned && is_visible(); }
    // Drawn by its chunk (far away): its own model hides while it stands.
    // Its model in coarse parts for a far chunk: arrays, shadow arrays, world placement, material,
    // lightening.
    struct FarPart {
        const eng::SurfaceArrays* arrays;
        const eng::SurfaceArrays* shadow;  // null: no shadow from afar
        eng::Transform3D xf;
        eng::MaterialRef material;
        float lighten;
        // The lean copies below hold the arrays and shadow that a lean part points to.
        std::shared_ptr<const eng::SurfaceArrays> own, own_shadow;
    };
    // `lean` 1 (the lower presets) coarser still, without the crown's faces that its other blobs and
    // tiers hide inside them; 2 coarser again for distant chunks.
    std::vector<FarPart> far_parts(int lean = 0) const;
    // Emitted when it stops or starts standing, or its size changes.

    // Ground obstacle: where it stands and its footprint.
    eng::Vec3 obstacle_foot() const override { return get_global_position(); }
    float obstacle_radius() const override { return collision_radius(); }

    float collision_radius() const { return 0.3f * s * (ancient ? 1.6f : 1.0f); }
    float fall_length() const;
    // Where the drops of a fall toward `dir` start, in order: logs, then resin or the big log.
    struct Drop {
        std::string kind;
        eng::Vec3 at;
    };
    std::vector<Drop> drop_points(const eng::Vec3& dir) const;
    // The horizontal fall direction away from a hitter at `from`; -z when it stands at the base.
    eng::Vec3 fall_direction(const eng::Vec3& from) const;
    // Its own model; it holds a mesh only while shown (not while its far chunk draws it).
    const eng::MeshInstance3D* model() const { return _model; }
    // Its own model below high: blobs of fewer faces, and none of the crown's faces that its other
    // blobs and tiers hide inside them. Back to the full model when not lean.
    void set_lean(bool lean) { _set_look(lean, _far_off); }
    bool is_lean() const { return _lean; }
    // Lean and past the near chunks' reach from the camera, though its chunk is near: the mesh its
    // chunk would draw there.
    void set_far_off(bool far_off) { _set_look(_lean, far_off); }
    bool is_far_off() const { return _far_off; }

    // An orientation whose up axis is `up`.
    static eng::Basis basis_up(const eng::Vec3& up);
    // The "foliage" material of a tint, shared by every tree of that quantised tint.
    static eng::ShaderMaterialRef foliage_material(const eng::Color& tint);
    static eng::Color quantised_tint(const eng::Color& tint);
    static std::string tint_key(const eng::Color& tint);
    static size_t foliage_cache_size();

    void _ready() override;
    void _process(double delta) override;

protected:
    // Moved after the build (the ground rose under it): its chunk merges it anew.
    eng::MeshInstance3D* _batch_model() const override { return _model; }
    // Its model's mesh only while shown: far off its chunk draws it.
    void _model_shown(bool shown) override;
    void _transform_changed() override {
        if (_in_batch) changed.emit();
    }

private:
    static eng::Color _draw_tint(eng::Rng& rng, float hue, float hue_spread, float sat_lo, float sat_hi, float val_lo,
                                 float val_hi);
    int _fall_owner = -1;
    eng::Node3D* _yaw = nullptr;
    eng::Node3D* _pivot = nullptr;
    eng::Node3D* _content = nullptr;
    eng::MeshInstance3D* _stump = nullptr;
    eng::StaticBody3D* _body = nullptr;
    eng::Color _tint{0.3f, 0.5f, 0.2f, 1.0f};
    double _regrow_at = 0.0;
    double _shake = 0.0;
    float _canopy_y = 3.2f;
    bool _drowned = false;
    void _build(eng::Rng& rng);
    void _build_oak(eng::Rng& rng);
    void _build_pine(eng::Rng& rng);
    void _build_snag(eng::Rng& rng);
    void _build_palm(eng::Rng& rng);
    void _build_stump();
    void _build_body();
    void _part(const eng::MeshRef& mesh, const eng::Transform3D& xf, const eng::MaterialRef& material, float lighten = -1.0f);
    void _hit_fx(const eng::Vec3& from, const eng::Vec3& point);
    void _fall(const eng::Vec3& from, int owner);
    void _land(const eng::Vec3& dir);
    void _become_stump();
    void _regrow();
    void _set_body(bool on);
    void _place_content(const eng::Vec3& offset, float tilt);
    void _wake() { set_process(true); }


    std::vector<FarPart> _parts(int lean, const eng::Transform3D& base) const;
    eng::MeshRef _model_mesh() const;
    void _set_look(bool lean, bool far_off);

    eng::MeshInstance3D* _model = nullptr;
    bool _lean = false;
    bool _far_off = false;
    std::vector<FarPart> _far_parts;  // placed in the content
    std::vector<const eng::Mesh*> _far_mesh;  // the kit's mesh each far part stands for
    float _content_yaw = 0.0f;
    std::shared_ptr<eng::Tween> _anim;  // the running fall, sink or growth
    eng::Vec3 _fall_dir{0.0f, 0.0f, -1.0f};
};

}  // namespace game
