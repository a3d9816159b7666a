/*
 * Puts round patches of silk on the ground that slow whoever stands in them, until they are cut,
 * run out, burn, drown or lose their nest. A web joins the group "webs" when it enters the tree,
 * and the lookups by position walk that group, so no other list has to be kept in step. A timer in
 * _process runs the tests that end a web. All endings meet in tear(), which takes the web out of
 * the group at once and frees it after a short collapse. The picture and the material are built on
 * first use and shared.
 */
#include "game/creatures/spider_web.h"

#include <algorithm>
#include <cmath>

#include "engine/core/rng.h"
#include "engine/render/image.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/standard_material.h"
#include "engine/render/texture.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/tween.h"
#include "game/build/camp.h"
#include "game/core/game_state.h"
#include "game/core/run_queries.h"
#include "game/core/services.h"
#include "game/core/settings.h"
#include "game/gather/tree3d.h"
#include "game/sound/sfx.h"
#include "game/visual/burst.h"
#include "game/world/flood.h"

namespace game {

using eng::Color;
using eng::Vec3;

namespace {

using eng::PI;

// Returns a copy, so a caller may tear webs while it loops: tear() changes the group, not this
// vector. Nodes of another type in the group are passed over.
std::vector<SpiderWeb*> live_webs() {
    std::vector<SpiderWeb*> out;
    for (eng::Node* n : group_nodes("webs"))
        if (auto* w = dynamic_cast<SpiderWeb*>(n); w && !w->is_dying()) out.push_back(w);
    return out;
}

// Blends a colour over a pixel of the web picture.
void blend(eng::Image& img, int x, int y, const Color& c) {
    // Colours are weighted by their alpha and divided by the total. Silk of alpha 0.7 over silk of
    // 0.7 gives 0.7 + 0.7 * 0.3 = 0.91, and the empty ground adds no colour because its alpha is
    // 0.
    const Color was = img.get_pixel(x, y);
    const float a = c.a + was.a * (1.0f - c.a);
    // Both alphas are 0 here, and the mix below would divide by zero.
    if (a <= 0.0f) return;
    auto mix = [&](float s, float d) { return (s * c.a + d * was.a * (1.0f - c.a)) / a; };
    img.set_pixel(x, y, Color(mix(c.r, was.r), mix(c.g, was.g), mix(c.b, was.b), a));
}

void line(eng::Image& img, eng::Vec2 a, eng::Vec2 b, const Color& c) {
    const float len = glm::length(b - a);
    // One and a half samples per pixel of length, so the steps stay shorter than a pixel and leave
    // no gaps: a length of 10 gives 15 steps. The minimum of 1 keeps the division below valid when
    // both ends are the same point.
    const int steps = std::max(1, static_cast<int>(std::ceil(len * 1.5f)));
    int last_x = -1, last_y = -1;
    for (int i = 0; i <= steps; ++i) {
        const eng::Vec2 p = glm::mix(a, b, static_cast<float>(i) / static_cast<float>(steps));
        const int x = static_cast<int>(std::floor(p.x)), y = static_cast<int>(std::floor(p.y));
        // Neighbouring samples often fall on the same pixel, and blending it again would make the
        // silk there more opaque.
        if (x == last_x && y == last_y) continue;
        last_x = x;
        last_y = y;
        // Two pixels wide, so that the silk still shows from a few metres off through the mipmaps.
        blend(img, x, y, c);
        blend(img, x + 1, y, c);
    }
}

}  // namespace

SpiderWeb::SpiderWeb() : eng::Node3D("SpiderWeb") {}

const std::shared_ptr<eng::Texture>& SpiderWeb::texture() {
    static std::shared_ptr<eng::Texture> tex;
    if (tex) return tex;
    constexpr int S = 128;
    eng::Image img(S, S, eng::Image::Format::RGBA8);
    img.fill(Color(1, 1, 1, 0));
    const eng::Vec2 c(S / 2.0f, S / 2.0f);
    constexpr int SPOKES = 11;
    float ang[SPOKES];
    for (int k = 0; k < SPOKES; ++k) {
        // The sine shifts a spoke by at most 0.13 rad, which makes the web uneven. Even spacing is
        // about 0.57 rad, so neighbours keep their order and the rings can run from k to k + 1.
        ang[k] = 2.0f * PI * static_cast<float>(k) / SPOKES + 0.13f * std::sin(2.7f * static_cast<float>(k));
        // A spoke of 61 from the centre at 64 stays between 3 and 125, and the second pixel of
        // line() ends at 126, inside the 128. blend() checks no bounds, so a longer spoke needs a
        // larger S.
        line(img, c, c + eng::Vec2(std::cos(ang[k]), std::sin(ang[k])) * 61.0f, Color(0.95f, 0.96f, 1.0f, 0.85f));
    }
    // Rings: from one spoke to the next, a little farther out, sagging toward the centre between.
    for (int r = 6; r <= 60; r += 6)
        for (int k = 0; k < SPOKES; ++k) {
            const float r0 = static_cast<float>(r), r1 = r0 + 0.8f;
            // The last gap closes the circle, so spoke 0 is taken one full turn further on.
            // Without the added 2 * PI the angle would run backwards across the whole web.
            const float a0 = ang[k], a1 = ang[(k + 1) % SPOKES] + (k + 1 == SPOKES ? 2.0f * PI : 0.0f);
            constexpr int SEG = 6;
            eng::Vec2 prev = c + eng::Vec2(std::cos(a0), std::sin(a0)) * r0;
            for (int s = 1; s <= SEG; ++s) {
                const float t = static_cast<float>(s) / SEG;
                // The sag is 0 at both spokes and 6 % halfway: on ring 60 the middle lies at 60.4
                // * 0.94, about 56.8.
                const float rr = (r0 + (r1 - r0) * t) * (1.0f - 0.06f * std::sin(PI * t));
                const float a = a0 + (a1 - a0) * t;
                const eng::Vec2 p = c + eng::Vec2(std::cos(a), std::sin(a)) * rr;
                line(img, prev, p, Color(1, 1, 1, 0.7f));
                prev = p;
            }
        }
    tex = eng::Texture::create(img, true);
    return tex;
}

// A change made to this material for one web shows on all of them. Culling is off so that the flat
// patch can be seen from both sides.
const std::shared_ptr<eng::StandardMaterial>& SpiderWeb::material() {
    static std::shared_ptr<eng::StandardMaterial> mat;
    if (mat) return mat;
    mat = eng::StandardMaterial::create(Color(0.92f, 0.94f, 1.0f, 0.9f));
    mat->albedo_texture = texture();
    mat->unshaded = true;
    mat->transparency = eng::Transparency::ALPHA;
    mat->cull = eng::CullMode::DISABLED;
    mat->cast_shadows = false;
    return mat;
}

// ---- the class services ----

SpiderWeb* SpiderWeb::place(const Vec3& at, float r, double lifetime) {
    eng::Node3D* world = run_world();
    IslandLink* isl = run_island();
    if (!world || !isl) return nullptr;
    auto* w = world->add<SpiderWeb>();
    w->radius = r;
    w->life = lifetime;
    w->set_global_position(Vec3(at.x, isl->height_at(at) + 0.06f, at.z));
    return w;
}

double SpiderWeb::slow_at(const Vec3& p) {
    for (SpiderWeb* w : live_webs()) {
        const Vec3 c = w->get_global_position();
        // The first hit ends the search, so overlapping webs slow no more than one does.
        if (eng::flat_distance(c, p) < w->radius && std::fabs(c.y - p.y) < 2.0f) return SLOW;
    }
    return 1.0;
}

int SpiderWeb::cut_near(const Vec3& p, float r) {
    int n = 0;
    for (SpiderWeb* w : live_webs()) {
        const Vec3 c = w->get_global_position();
        // With a radius of 1.7 and the default r of 2.4, a web is reached from less than 1.7 + 1.2
        // = 2.9 m away.
        if (eng::flat_distance(c, p) < w->radius + r / 2.0f && std::fabs(c.y - p.y) < 2.5f) {
            w->tear(true);
            ++n;
        }
    }
    return n;
}

int SpiderWeb::count() { return static_cast<int>(live_webs().size()); }

void SpiderWeb::thread_fx(const Vec3& from, const Vec3& to) {
    eng::Node3D* world = run_world();
    if (!world) return;
    static eng::MeshRef thread;
    if (!thread) thread = eng::PrimitiveMesh::mesh(eng::PrimitiveMesh::cylinder(0.025f, 0.025f, 1.0f, 4, 1));
    // A material of its own, because the fade below changes its alpha; a shared one would fade all
    // threads in the air together.
    auto mat = eng::StandardMaterial::create(Color(0.95f, 0.95f, 1.0f, 0.8f));
    mat->unshaded = true;
    mat->transparency = eng::Transparency::ALPHA;
    mat->cast_shadows = false;
    auto* root = world->add<eng::Node3D>("Thread");
    root->set_global_position(from);
    const Vec3 d = to - from;
    const float len = std::max(glm::length(d), 0.1f);
    // The root's local +y runs along the thread, so its start stays at `from` while it grows.
    root->set_basis(Tree3D::basis_up(glm::length(d) > 1e-4f ? d / glm::length(d) : Vec3(0, 1, 0)));
    auto* mi = root->add<eng::MeshInstance3D>();
    mi->mesh = thread;
    mi->material_override = mat;
    mi->cast_shadow = eng::ShadowCasting::OFF;
    // Starts at a sliver instead of 0, since a zero scale would flatten the transform beyond
    // inverting. The tween then scales the unit cylinder to length l and lifts it by l / 2, as the
    // mesh is centred on its origin.
    mi->set_scale(Vec3(1.0f, 0.001f, 1.0f));
    eng::Handle<eng::MeshInstance3D> h(mi);
    eng::Handle<eng::Node3D> rh(root);
    auto tw = root->create_tween();
    tw->tween_method<double>(
        [h, len](const double& k) {
            if (auto* m = h.get()) {
                const float l = std::max(static_cast<float>(k) * len, 0.001f);
                m->set_scale(Vec3(1.0f, l, 1.0f));
                m->set_position(Vec3(0.0f, l / 2.0f, 0.0f));
            }
        },
        0.0, 1.0, 0.2);
    tw->tween_method<double>([mat](const double& a) { mat->albedo_color.a = static_cast<float>(a); }, 0.8, 0.0, 0.5);
    tw->tween_callback([rh] {
        if (auto* r = rh.get()) r->queue_free();
    });
}

// ---- one web ----

void SpiderWeb::_enter_tree() {
    // Entering the tree a second time must not build a second patch.
    if (_mesh) return;
    add_to_group("webs");
    static eng::MeshRef square;
    if (!square) square = eng::PrimitiveMesh::mesh(eng::PrimitiveMesh::plane(eng::Vec2(2.0f)));
    _mesh = add<eng::MeshInstance3D>("Patch");
    _mesh->mesh = square;
    _mesh->material_override = material();
    _mesh->cast_shadow = eng::ShadowCasting::OFF;
    // The webs share one picture; a random turn keeps them from looking alike.
    _mesh->set_rotation(Vec3(0.0f, eng::Rng::global().randf() * 2.0f * PI, 0.0f));
    _mesh->set_scale(Vec3(0.1f, 1.0f, 0.1f));
    eng::Handle<eng::MeshInstance3D> h(_mesh);
    const float r = radius;
    create_tween()
        ->tween_method<double>(
            [h](const double& s) {
                if (auto* m = h.get()) m->set_scale(Vec3(static_cast<float>(s), 1.0f, static_cast<float>(s)));
            },
            0.1, static_cast<double>(r), 0.35)
        .set_trans(eng::Trans::BACK)
        .set_ease(eng::Ease::OUT);
}

void SpiderWeb::_process(double delta) {
    if (_dying) return;
    _age += delta;
    _test_t -= delta;
    if (_test_t > 0.0) return;
    // Age is counted each frame, but the tests run about four times a second. The timer starts at
    // 0, so a new web is tested on its first frame.
    _test_t = TEST_EVERY;
    _test();
}

bool SpiderWeb::_test() {
    if (life >= 0.0 && _age > life) {
        tear(false);
        return true;
    }
    // _tied tells a web that never had a nest from one whose nest is gone, as the handle is null
    // in both cases.
    if (_tied && !is_living(nest.get())) {  // its nest broke, drowned or was freed
        tear(false);
        return true;
    }
    IslandLink* isl = run_island();
    const Vec3 p = get_global_position();
    // The water must stand more than 0.1 over the ground: at a ground height of 1.0 the web holds
    // at a level of 1.05 and tears at 1.2.
    if (isl && isl->height_at(p) < Flood::cur - 0.1) {
        tear(false);
        return true;
    }
    if (life >= 0.0) {
        GameState* gs = GameState::get();
        auto* camp = Camp::of(gs);
        if (camp && camp->is_alive() && eng::flat_distance(camp->get_global_position(), p) < BURN_R) {
            _burn();
            return true;
        }
    }
    return false;
}

void SpiderWeb::_burn() {
    const Vec3 p = get_global_position();
    Burst::spawn(p + Vec3(0.0f, 0.1f, 0.0f), {.amount = Burst::chip_count(12.0),
                                              .lifetime = 0.7f,
                                              .spread = 30.0f,
                                              .speed_min = 0.8f,
                                              .speed_max = 1.8f,
                                              .gravity = Vec3(0.0f, 0.5f, 0.0f),
                                              .color = Color(1.0f, 0.6f, 0.2f),
                                              .free_after = 1.5});
    if (Sfx* sfx = Sfx::get()) sfx->play_at("fizz", p, -10.0f);
    // Passing false leaves out the whoosh and the scraps of silk, which belong to a cut.
    tear(false);
}

void SpiderWeb::tear(bool cut) {
    if (_dying) return;
    _dying = true;
    // Leaving the group now stops the slowing and the counting while the collapse still plays.
    remove_from_group("webs");
    const Vec3 p = get_global_position();
    if (cut) {
        if (Sfx* sfx = Sfx::get()) sfx->play_at("whoosh", p, -8.0f);
        Burst::spawn(p + Vec3(0.0f, 0.1f, 0.0f), {.amount = Burst::chip_count(10.0),
                                                  .lifetime = 0.9f,
                                                  .spread = 70.0f,
                                                  .speed_min = 1.0f,
                                                  .speed_max = 2.5f,
                                                  .gravity = Vec3(0.0f, -2.0f, 0.0f),
                                                  .color = Color(0.95f, 0.95f, 1.0f, 0.9f),
                                                  .free_after = 1.5});
    }
    eng::Handle<eng::MeshInstance3D> h(_mesh);
    eng::Handle<SpiderWeb> self(this);
    // Starting from the current scale avoids a jump when the web is torn while still growing.
    const Vec3 from = _mesh ? _mesh->get_scale() : Vec3(radius, 1.0f, radius);
    // The patch shrinks to a strip, wider in x and a tenth in z: 2.04 by 0.17 for a radius of 1.7.
    const Vec3 to(1.2f * radius, 1.0f, 0.1f * radius);
    auto tw = create_tween();
    tw->tween_method<double>(
        [h, from, to](const double& k) {
            if (auto* m = h.get()) m->set_scale(glm::mix(from, to, static_cast<float>(k)));
        },
        0.0, 1.0, 0.35);
    tw->tween_interval(0.6);
    tw->tween_callback([self] {
        if (SpiderWeb* w = self.get()) w->queue_free();
    });
}

}  // namespace game
