// The yard's look: the stand, the pile of materials, the six stage models built once from boxes,
// beams and hull surfaces, one mesh per node with one surface per material, and the broken smoke.
#include <cmath>
#include <map>
#include <numbers>

#include "engine/physics/shape3d.h"
#include "engine/render/cpu_particles3d.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/surface_builder.h"
#include "engine/scene/tween.h"
#include "game/core/game_state.h"
#include "game/visual/proc_tex.h"
#include "game/voyage/shipyard.h"

namespace game {

using eng::Color;
using eng::PrimitiveMesh;
using eng::Vec3;

namespace {

constexpr double PI = std::numbers::pi;

struct MatRow {
    const char* key;
    Color color;
    const char* kind;
    float rough, scale, metallic;
};
// The first row doubles as the fallback of material() for an unknown key, so "wood" has to stay on
// top.
const MatRow MATS[] = {
    {"wood", Color(0.42f, 0.29f, 0.17f), "wood", 0.9f, 1.0f, 0.0f},
    {"dark", Color(0.28f, 0.19f, 0.11f), "bark", 0.95f, 1.0f, 0.0f},
    {"bark", Color(0.38f, 0.25f, 0.15f), "bark", 0.9f, 1.0f, 0.0f},
    {"stone", Color(0.5f, 0.49f, 0.47f), "stone", 0.9f, 1.0f, 0.0f},
    {"planks", Color(0.56f, 0.4f, 0.24f), "planks", 0.88f, 1.0f, 0.0f},
    {"deck", Color(0.66f, 0.52f, 0.34f), "planks", 0.85f, 1.5f, 0.0f},
    {"mast", Color(0.5f, 0.33f, 0.18f), "bark", 0.9f, 1.0f, 0.0f},
    {"rope", Color(0.72f, 0.63f, 0.45f), "cloth", 0.95f, 1.0f, 0.0f},
    {"flag", Color(0.82f, 0.27f, 0.2f), "cloth", 0.9f, 1.0f, 0.0f},
    {"shell", Color(0.78f, 0.33f, 0.18f), "stone", 0.55f, 1.6f, 0.15f},
    {"anchor", Color(0.62f, 0.46f, 0.22f), "metal", 0.4f, 1.0f, 0.6f},
    {"sail", Color(0.9f, 0.84f, 0.7f), "canvas", 0.95f, 1.0f, 0.0f},
};

// Pieces of one model, gathered per material and committed as one mesh of one surface per material.
class Pieces {
public:
    // Holds a reference to the yard, whose material() is asked at commit time, so the yard must
    // outlive the gathering.
    explicit Pieces(Shipyard& y) : _y(y) {}

    void box(const Vec3& size, const Vec3& at, const char* mat, const eng::Basis& b = eng::Basis()) {
        _of(mat).append_from(PrimitiveMesh::box(size), eng::Transform3D(b, at));
    }
    // Builds a frame whose y axis runs along the beam, since the cylinder stands along y, and
    // centres it between a and b. If a and b coincide, the result is a stub 0.01 m long pointing
    // up.
    void beam(const Vec3& a, const Vec3& b, double r, const char* mat) {
        const Vec3 d = b - a;
        const float len = std::max(glm::length(d), 0.01f);
        const Vec3 y = glm::length(d) > 1e-6f ? d / glm::length(d) : Vec3(0, 1, 0);
        // A nearly vertical beam is almost parallel to the up axis, and their cross product would
        // be too short to normalize, so the x axis serves as the reference there.
        const Vec3 ref = std::fabs(y.y) < 0.9f ? Vec3(0, 1, 0) : Vec3(1, 0, 0);
        const Vec3 x = glm::normalize(glm::cross(ref, y));
        const Vec3 z = glm::cross(x, y);
        // Ropes, at a radius of 0.015, get five sides and the thicker timbers eight.
        const int sides = r < 0.03 ? 5 : 8;
        _of(mat).append_from(PrimitiveMesh::cylinder(static_cast<float>(r), static_cast<float>(r), len, sides, 1),
                             eng::Transform3D(eng::Basis(x, y, z), (a + b) * 0.5f));
    }
    void surface(const eng::SurfaceArrays& s, const char* mat) { _of(mat).append_from(s); }
    void sphere(float r, float h, const Vec3& at, const Vec3& scale, const char* mat) {
        _of(mat).append_from(PrimitiveMesh::sphere(r, h, 8, 4), eng::Transform3D(eng::Basis::from_scale(scale), at));
    }
    // The gathered pieces as one mesh under `parent`.
    eng::MeshInstance3D* commit(eng::Node3D* parent) {
        auto mesh = eng::Mesh::create();
        // One surface per material key used, however many pieces went into it. Clearing the map
        // afterwards lets the same object gather another model.
        for (auto& [key, sb] : _b) mesh->add_surface(sb.commit_arrays(), _y.material(key));
        _b.clear();
        // Nothing gathered means no node is added, and the caller gets null.
        if (mesh->get_surface_count() == 0) return nullptr;
        auto* mi = parent->add<eng::MeshInstance3D>("Mesh");
        mi->mesh = mesh;
        return mi;
    }

private:
    // Opens a builder at the first use of a key, so a model carries no empty surfaces for
    // materials it does not use.
    eng::SurfaceBuilder& _of(const char* key) {
        auto it = _b.find(key);
        if (it == _b.end()) {
            it = _b.emplace(key, eng::SurfaceBuilder()).first;
            it->second.begin(true);
        }
        return it->second;
    }
    Shipyard& _y;
    std::map<std::string, eng::SurfaceBuilder> _b;
};

Vec3 v3(double x, double y, double z) { return Vec3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)); }

}  // namespace

std::shared_ptr<eng::StandardMaterial> Shipyard::material(const std::string& key) {
    // Cached per yard, so all stage models that use a key share one material object, and a change
    // to it shows on every one of them.
    if (auto it = _mats.find(key); it != _mats.end()) return it->second;
    const MatRow* row = &MATS[0];
    for (const MatRow& r : MATS)
        if (key == r.key) row = &r;
    auto m = _flash_mat(ProcTex::mat(row->color, row->kind, row->rough, row->scale));
    m->metallic = row->metallic;
    // The hull skin, the deck and the sail are single sheets seen from both sides, so with culling
    // on they would vanish from one of them.
    m->cull = eng::CullMode::DISABLED;
    _mats[key] = m;
    return m;
}

// Null for an index out of range, and also once take_models has emptied the handles.
eng::Node3D* Shipyard::stage_model(int i) const {
    return i >= 0 && i < STAGE_COUNT ? _stages[static_cast<size_t>(i)].get() : nullptr;
}

// Hands the models over in stage order. An empty handle is skipped without leaving a gap, so
// position i in the result is stage i only while all the models are still here; a second call
// returns an empty list.
std::vector<std::unique_ptr<eng::Node3D>> Shipyard::take_models() {
    std::vector<std::unique_ptr<eng::Node3D>> out;
    for (eng::Handle<eng::Node3D>& h : _stages)
        if (eng::Node3D* m = h.get()) {
            std::unique_ptr<eng::Node> n = m->get_parent()->remove_child(m);
            // remove_child gives ownership as a plain Node. The downcast holds because
            // _build_stages fills these handles with Node3D objects, and release() passes the
            // ownership on without freeing the model.
            out.emplace_back(static_cast<eng::Node3D*>(n.release()));
            // With the handle cleared, _show_stage skips this stage and stops changing the scale
            // and visibility of a model that now belongs to someone else.
            h = {};
        }
    return out;
}

bool Shipyard::smoking() const { return _smoke && _smoke->is_emitting(); }

void Shipyard::_build() {
    // The keel clears the highest ground under the footprint by 0.45 m.
    double hi = -1e9;
    // Samples 21 points, seven along the length and three across, so a bump between them is not
    // noticed.
    for (int k = 0; k <= 6; ++k)
        for (double x : {-1.1, 0.0, 1.1}) hi = std::max(hi, _ground_local(x, -L / 2.0 + k * L / 6.0));
    // Has to be settled before anything below, because the stand, the models, the body and the
    // smoke all take their heights from keel_y. On ground at or below the yard's origin it becomes
    // 0.45.
    keel_y = std::max(hi, 0.0) + 0.45;

    auto* stand = add<eng::Node3D>("Stand");
    _build_stand(stand);
    _build_pile();
    _build_stages();
    _build_smoke();
    // One box from the yard's origin height to the mid-ship top of the hull, the same at every
    // stage, so an empty stand blocks as much as a finished ship.
    _add_body(eng::Shape3D::box(v3(2.0 * W, keel_y + D, L)), v3(0.0, (keel_y + D) / 2.0, 0.0));
    const GameState* gs = GameState::get();
    // Without animation, so stages finished before the yard was built stand at full size at once.
    _show_stage(gs ? gs->ship_stage : 0, false);
    _update_pile();
}

void Shipyard::_build_stand(eng::Node3D* root) {
    Pieces p(*this);
    for (double z : {-2.9, -1.0, 1.0, 2.9}) {
        p.box(v3(1.9, 0.16, 0.24), v3(0.0, keel_y - 0.12, z), "dark");
        for (double x : {-0.8, 0.8}) {
            // Legs start 0.2 m below the ground under them so that a slope leaves no gap, and one
            // that would be 0.05 m or shorter is left out. With keel_y at 0.45 over ground at 0, a
            // leg runs from -0.2 to 0.25 and is centred at 0.025.
            const double lo = _ground_local(x, z) - 0.2, top = keel_y - 0.2;
            if (top - lo > 0.05) p.box(v3(0.18, top - lo, 0.18), v3(x, (lo + top) / 2.0, z), "dark");
        }
    }
    for (double s : {-1.0, 1.0}) {
        p.beam(v3(s * 1.05, keel_y - 0.2, 0.0), v3(s * 0.95 * W, keel_y + 0.9, 0.0), 0.05, "dark");
        // The long side beam takes its height from the ground at mid-length alone and stays level
        // over its whole run.
        const double g = _ground_local(s * 0.8, 0.0) + 0.1;
        p.beam(v3(s * 0.8, g, -0.55 * L), v3(s * 0.8, g, 0.55 * L), 0.09, "dark");
    }
    p.commit(root);
}

void Shipyard::_build_pile() {
    _pile = add<eng::Node3D>("Pile");
    _pile->set_position(v3(2.4, _ground_local(2.4, -1.5), -1.5));
    Pieces p(*this);
    for (int i = 0; i < 6; ++i) {
        // Two layers of three logs, the upper one raised by 0.22 and shifted by half a log so that
        // it rests in the grooves. Log 4 is row 1, column 1, at y = 0.34 and z = 0.03.
        const int r = i / 3, c = i % 3;
        const double y = 0.12 + 0.22 * r, z = -0.3 + 0.22 * c + 0.11 * r;
        p.beam(v3(-0.6, y, z), v3(0.6, y, z), 0.11, "bark");
    }
    for (int i = 0; i < 3; ++i) p.box(v3(0.3, 0.2, 0.3), v3(-0.2 + 0.25 * i, 0.1, 0.55), "stone");
    p.commit(_pile);
}

void Shipyard::_build_stages() {
    // All six models are built at once, whatever the run's stage; _show_stage then only switches
    // them on and off. The nodes are direct children of the yard, and the handles in _stages are
    // how the other methods reach them.
    eng::Node3D* st[STAGE_COUNT];
    for (int i = 0; i < STAGE_COUNT; ++i) {
        st[i] = add<eng::Node3D>(STAGES[static_cast<size_t>(i)].id);
        _stages[static_cast<size_t>(i)] = eng::Handle<eng::Node3D>(st[i]);
    }
    const double hl = L / 2.0;
    {  // keel
        Pieces p(*this);
        p.box(v3(0.22, 0.26, 0.82 * L), v3(0.0, keel_y + 0.08, 0.0), "dark");
        Vec3 prev;
        int k = 0;
        // The stem follows the keel line forward from 0.55, the point where hull_bottom begins to
        // rise. The first pass has no earlier point to join to and only sets prev.
        for (double t : {0.55, 0.64, 0.73, 0.82, 0.91, 1.0}) {
            const Vec3 q = hull_point(t, 0.0) + Vec3(0.0f, 0.0f, 0.05f);
            if (k++ > 0) p.beam(prev, q, 0.11, "dark");
            prev = q;
        }
        p.beam(prev, v3(0.0, hull_top(1.0) + 0.35, hl + 0.12), 0.11, "dark");
        p.beam(hull_point(-0.95, 0.0), v3(0.0, hull_top(-1.0) + 0.1, -hl - 0.05), 0.12, "dark");
        // Nine ribs from t = -0.82 to 0.82, each bent from eight straight beams that go from one
        // top edge under the keel to the other.
        for (int i = 0; i <= 8; ++i) {
            const double t = -0.82 + 0.205 * i;
            for (int j = 0; j < 8; ++j)
                p.beam(hull_point(t, -PI / 2 + j * PI / 8, 0.02), hull_point(t, -PI / 2 + (j + 1) * PI / 8, 0.02), 0.05, "wood");
        }
        p.commit(st[0]);
    }
    {  // hull
        Pieces p(*this);
        p.surface(hull_mesh(PI / 2, 0.0), "planks");
        eng::SurfaceBuilder deck;
        deck.begin();
        // The deck lies 0.25 m below the top edge and spans 96% of the half-width, which keeps its
        // edge inside the curved side. The same 0.25 returns below wherever something stands on
        // the deck, so those places must change together.
        for (int i = 0; i < 20; ++i) {
            const double t0 = -0.97 + 1.94 * i / 20, t1 = -0.97 + 1.94 * (i + 1) / 20;
            const double w0 = 0.96 * half_width(t0), w1 = 0.96 * half_width(t1);
            const Vec3 a = v3(-w0, hull_top(t0) - 0.25, t0 * hl), b = v3(w0, hull_top(t0) - 0.25, t0 * hl);
            const Vec3 c = v3(w1, hull_top(t1) - 0.25, t1 * hl), d = v3(-w1, hull_top(t1) - 0.25, t1 * hl);
            for (const Vec3& q : {a, c, b, a, d, c}) deck.add_vertex(q);
        }
        deck.generate_normals();
        p.surface(deck.commit_arrays(), "deck");
        for (double s : {-1.0, 1.0})
            for (int i = 0; i < 12; ++i) {
                // The rail samples the top edge at 13 points a side and joins them with straight
                // beams, so it follows both the curve of the side and the rise toward the ends.
                const double t0 = -0.98 + 1.96 * i / 12, t1 = -0.98 + 1.96 * (i + 1) / 12;
                p.beam(v3(s * half_width(t0), hull_top(t0) + 0.04, t0 * hl), v3(s * half_width(t1), hull_top(t1) + 0.04, t1 * hl),
                       0.06, "dark");
            }
        // The 0.3 is half the box's height, which puts its underside exactly on the deck at t =
        // -0.6.
        p.box(v3(1.3, 0.6, 1.0), v3(0.0, hull_top(-0.6) - 0.25 + 0.3, -2.4), "planks");
        p.commit(st[1]);
    }
    {  // mast
        Pieces p(*this);
        // The foot stands on the deck. The sail below repeats the 0.25 and the 6.2 to find its own
        // top, so a new mast height must be entered there too.
        const Vec3 foot = v3(0.0, hull_top(0.1) - 0.25, 0.4), head = foot + Vec3(0.0f, 6.2f, 0.0f);
        p.beam(foot, head, 0.16, "mast");
        p.beam(head + v3(-2.0, -1.0, 0.0), head + v3(2.0, -1.0, 0.0), 0.07, "mast");
        p.box(v3(0.5, 0.08, 0.5), head - v3(0.0, 0.35, 0.0), "dark");
        p.beam(head, v3(0.0, hull_top(1.0) + 0.3, hl + 0.1), 0.015, "rope");
        p.beam(head, v3(0.0, hull_top(-1.0), -hl), 0.015, "rope");
        const Vec3 sh = head - v3(0.0, 0.4, 0.0);
        for (double s : {-1.0, 1.0}) {
            p.beam(sh, v3(s * half_width(0.1), hull_top(0.1), 0.4), 0.015, "rope");
            p.beam(sh, v3(s * half_width(-0.2), hull_top(-0.2), -0.8), 0.015, "rope");
        }
        p.commit(st[2]);
        // A child of the mast model, so it is hidden with it and leaves with it in take_models. It
        // is a node of its own because _process turns it separately from the mast.
        auto* flag = st[2]->add<eng::Node3D>("Flag");
        flag->set_position(head + v3(0.0, 0.1, 0.0));
        Pieces f(*this);
        // Shifted back so that one edge lies near the node's origin; the flag then swings about
        // the mast and not about its own middle.
        f.box(v3(0.02, 0.4, 0.75), v3(0.0, 0.0, -0.4), "flag");
        f.commit(flag);
        _flag = eng::Handle<eng::Node3D>(flag);
    }
    {  // plating
        Pieces p(*this);
        // The plating follows the planks 0.045 m further out, which keeps the two skins from
        // flickering through each other. At 0.32 * PI it reaches about 46% of the way up the side.
        p.surface(hull_mesh(0.32 * PI, 0.045), "shell");
        // Nine flattened knobs a side sit just above the upper edge of the plating and cover its
        // cut line.
        for (double s : {-1.0, 1.0})
            for (int i = 0; i <= 8; ++i)
                p.sphere(0.22f, 0.2f, hull_point(-0.8 + 0.2 * i, s * 0.33 * PI, 0.06), Vec3(0.45f, 1.0f, 1.6f), "shell");
        p.commit(st[3]);
    }
    {  // anchor and rudder
        Pieces p(*this);
        // Hung 0.12 m outside the hull at t = 0.75; the other parts of the anchor are placed from
        // a0 and a1, so moving a0 moves the whole piece.
        const Vec3 a0 = v3(half_width(0.75) + 0.12, hull_top(0.75) - 0.1, 3.0), a1 = a0 + v3(0.05, -1.3, 0.0);
        p.beam(a0, a1, 0.06, "anchor");
        p.beam(a1 + v3(0.0, 0.05, -0.45), a1 + v3(0.0, 0.05, 0.45), 0.05, "anchor");
        for (double s : {-1.0, 1.0}) p.beam(a1 + v3(0.0, 0.05, s * 0.45), a1 + v3(0.0, 0.35, s * 0.6), 0.05, "anchor");
        p.beam(a0 + v3(0.0, -0.2, -0.3), a0 + v3(0.0, -0.2, 0.3), 0.04, "anchor");
        // The blade and the tiller share this point behind the stern: the blade hangs from 0.1 to
        // 1.6 m below it, and the tiller leads forward and up from it.
        const Vec3 r = v3(0.0, hull_top(-1.0) - 0.1, -hl - 0.15);
        p.box(v3(0.12, 1.5, 0.55), r + v3(0.0, -0.85, -0.12), "dark");
        p.beam(r, r + v3(0.0, 0.3, 1.1), 0.045, "dark");
        p.commit(st[4]);
    }
    {  // sail
        Pieces p(*this);
        // The yard arm is 1.0 below the mast head, so 1.05 puts the upper edge of the sail just
        // under it.
        const double y0 = hull_top(0.1) - 0.25 + 6.2 - 1.05, y1 = y0 - 3.6;
        auto pt = [&](int i, int j) {
            // u runs across and v down. The sail widens by 12% toward its foot and bulges forward
            // in the middle, while both side edges stay flat at z = 0.55. At u = v = 0.5 the bulge
            // is almost the full 0.7, so z is about 1.25.
            const double u = i / 8.0, v = j / 8.0;
            const double x = (-1.9 + 3.8 * u) * (1.0 + 0.12 * v);
            return v3(x, y0 + (y1 - y0) * v, 0.55 + 0.7 * std::sin(PI * u) * std::sin(0.9 * PI * v + 0.15));
        };
        eng::SurfaceBuilder sb;
        sb.begin();
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j)
                for (const Vec3& q : {pt(i, j), pt(i + 1, j), pt(i + 1, j + 1), pt(i, j), pt(i + 1, j + 1), pt(i, j + 1)})
                    sb.add_vertex(q);
        sb.generate_normals();
        p.surface(sb.commit_arrays(), "sail");
        // The ropes start at 2.1 to meet the lower corners of the sail, which lie at 1.9 * 1.12 =
        // 2.128.
        for (double s : {-1.0, 1.0}) p.beam(v3(s * 2.1, y1, 0.55), v3(s * half_width(-0.1), hull_top(-0.1), -0.4), 0.015, "rope");
        p.commit(st[5]);
    }
}

void Shipyard::_build_smoke() {
    _smoke = add_smoke(this, "BrokenSmoke", 18, 3.0f, Vec3(1.0f, 0.3f, 3.0f), 1.2f, Color(0.25f, 0.23f, 0.22f, 0.6f),
                       Color(0.4f, 0.4f, 0.4f, 0.0f));
    _smoke->set_position(v3(0.0, keel_y + 1.0, 0.0));
}

void Shipyard::_show_stage(int stage, bool anim) {
    for (int i = 0; i < STAGE_COUNT; ++i) {
        eng::Node3D* m = _stages[static_cast<size_t>(i)].get();
        // Empty once take_models has moved the models to the ship.
        if (!m) continue;
        // stage counts finished stages, so at 3 the models 0, 1 and 2 are shown.
        const bool on = i < stage;
        // Only a model that was hidden until now grows in, so a deposit or a repair does not
        // replay the animation for older stages. It starts at 5% height and, as its origin is the
        // yard's, rises from the ground; the BACK easing overshoots a little before it settles.
        if (on && !m->is_visible() && anim) {
            m->set_scale(Vec3(1.0f, 0.05f, 1.0f));
            m->create_tween()
                ->tween_property(m, &eng::Node3D::get_scale, &eng::Node3D::set_scale, Vec3(1.0f), 0.7)
                .set_trans(eng::Trans::BACK)
                .set_ease(eng::Ease::OUT);
        } else if (on && !anim) {
            m->set_scale(Vec3(1.0f));
        }
        m->set_visible(on);
    }
    _shown = std::clamp(stage, 0, STAGE_COUNT);
}

void Shipyard::_update_pile() {
    if (!_pile) return;
    const GameState* gs = GameState::get();
    // A finished ship needs no more materials and a broken yard has lost its own, so both hide the
    // pile.
    const bool live = gs && gs->ship_stage < STAGE_COUNT && !gs->ship_broken;
    const double f = live ? progress() : 0.0;
    _pile->set_visible(f > 0.01);
    // Grows with the paid share: 0.4 of full size just after the first materials, 0.75 at half and
    // close to 1.1 before the stage completes.
    _pile->set_scale(Vec3(static_cast<float>(0.4 + 0.7 * f)));
}

void Shipyard::_set_broken_fx(bool on) {
    if (_smoke) _smoke->set_emitting(on);
    // The tilt is a roll of 0.06 rad. This writes the whole rotation, so it waits until
    // _enter_tree has read _yaw; earlier it would turn the yard back to heading 0.
    if (_in_scene) set_rotation(Vec3(0.0f, _yaw, on ? 0.06f : 0.0f));
}

}  // namespace game
