// TeamPlay's pings: aiming and sending, the markers in the world that follow a creature or a player,
// and the edge arrows toward teammates and pings outside the view.
#include <algorithm>
#include <cmath>

#include "engine/core/text.h"
#include "engine/physics/collision_object3d.h"
#include "engine/physics/physics_world.h"
#include "engine/render/camera3d.h"
#include "engine/render/font.h"
#include "engine/render/label3d.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/standard_material.h"
#include "engine/render/world3d.h"
#include "engine/scene/node3d.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/gui.h"
#include "game/core/game_state.h"
#include "game/creatures/enemy.h"
#include "game/net/message.h"
#include "game/core/net_link.h"
#include "game/net/msg_team.h"
#include "game/player/player_fp.h"
#include "game/replication/net_game.h"
#include "game/replication/remote_player.h"
#include "game/replication/team_play.h"
#include "game/sound/sfx.h"
#include "game/visual/menu_kit.h"
#include "game/visual/ui_theme.h"

namespace game {

namespace msg = proto::msg;
using eng::Color;
using eng::Vec2;
using eng::Vec3;

namespace {

const Color ALARM{1.0f, 0.35f, 0.3f};
constexpr float CONE_R = 0.28f, CONE_H = 0.5f;
constexpr float BOB_Y = 1.3f, BOB = 0.12f;  // the cone's tip above the marker, and how far it bobs
constexpr float LABEL_GAP = 0.05f;          // between the cone and the labels above and below it
constexpr float LABEL_PIXEL = 0.001f;
constexpr float LABEL_SCREEN = 0.6f;  // as the avatars' names

// Finds the camera through the local player, or through the run's world when there is no player.
// It may return null, and each caller copes: aiming gives up, markers show 0 m and keep their last
// scale, and no arrows are collected.
eng::Camera3D* camera() {
    const eng::Node3D* anchor = run_player() ? run_player() : run_world();
    const auto w = anchor ? eng::World3D::of(anchor) : nullptr;
    return w ? w->get_camera() : nullptr;
}

// A ray may hit a collider nested inside a creature, so the search starts at the node itself and
// climbs its parents. Null in gives null out.
Enemy* enemy_of(eng::Node* n) {
    for (; n; n = n->get_parent())
        if (auto* e = dynamic_cast<Enemy*>(n)) return e;
    return nullptr;
}

}  // namespace

// A kind not listed here, "here" included, falls back to "Сюда", so a kind received from another
// peer always has a title.
std::string TeamPlay::ping_title(const std::string& kind) {
    if (kind == "enemy") return "Враг!";
    if (kind == "help") return PHRASES[0];
    if (kind == "res") return PHRASES[3];
    return "Сюда";
}

// Alarms look the same whoever sends them; other kinds carry the sender's own colour, lightened.
Color TeamPlay::ping_color(int peer, const std::string& kind) const {
    if (kind == "enemy" || kind == "help") return ALARM;
    return RemotePlayer::color_for(peer).lightened(0.3f);
}

// Casts a ray from the camera along its view and pings what it meets: a creature by its id,
// anything else as a spot. A ray that meets nothing within PING_RANGE sends nothing and does not
// start the cooldown.
void TeamPlay::ping_aim() {
    const GameState* gs = GameState::get();
    eng::Camera3D* cam = camera();
    if (_ping_cd > 0.0 || !cam || !gs) return;
    eng::SceneTree* tree = get_tree();
    eng::PhysicsWorld* pw = tree ? eng::PhysicsWorld::of(tree) : nullptr;
    if (!pw) return;
    const eng::Transform3D xf = cam->get_global_transform();
    eng::RayQuery q;
    q.from = xf.origin;
    q.to = xf.origin + glm::normalize(-xf.basis.z()) * PING_RANGE;
    q.collide_with_areas = true;
    // The ray starts at the player's eyes, so without this exclusion it could stop at the player's
    // own body.
    if (const PlayerFP* body = PlayerFP::local()) q.exclude.push_back(body);
    const eng::RayHit hit = pw->intersect_ray(q);
    if (!hit) return;
    // Other peers find the creature by net_id, so one without a positive id is pinged as a plain
    // spot at the point of the hit.
    if (const Enemy* e = enemy_of(hit.collider); e && e->net_id > 0)
        send_ping("enemy", e->get_global_position(), e->net_id);
    else
        send_ping("here", hit.position, 0);
}

void TeamPlay::send_ping(const std::string& kind, const Vec3& pos, int enemy_id) {
    // The cooldown starts before the link is checked, so it runs even when nothing can be sent.
    _ping_cd = PING_COOLDOWN;
    NetLink* net = NetLink::get();
    if (!net) return;
    // At sea a spot on deck travels in the ship's frame, so it lands on every peer's own deck.
    const Vec3 sent = _ng ? _ng->net_enc(pos) : pos;
    net->to_all(msg::PING, {{"kind", kind}, {"at", sent}, {"target", enemy_id}});
    // The local marker takes the position as given, not the encoded one, which is only for the
    // message; _h_ping decodes it at the other end.
    _place_ping(net->my_id, kind, pos, enemy_id);
}

bool TeamPlay::_h_ping(const Message& m) {
    const Vec3 at = _ng ? _ng->net_dec(m.point("at")) : m.point("at");
    _place_ping(m.sender, m.text("kind"), at, m.id("target"));
    return true;
}

// The marker is a handle because the world may have freed it already. The cone and the text are
// plain pointers to its children, so they may be used only while the marker is alive.
void TeamPlay::_remove_ping(int peer) {
    auto it = _pings.find(peer);
    if (it == _pings.end()) return;
    if (it->second.marker) it->second.marker->queue_free();
    _pings.erase(it);
}

// Each member has at most one ping, keyed by peer, so a new one replaces the old with a full
// lifetime. An "enemy" ping follows the creature, "help" and "res" follow the sender, and the rest
// stay at the given spot, as does a ping whose target is not found here.
void TeamPlay::_place_ping(int peer, const std::string& kind, const Vec3& pos, int enemy_id) {
    eng::Node3D* world = run_world();
    if (!world) return;
    eng::Node3D* follow = nullptr;
    if (kind == "enemy" && _ng)
        follow = _ng->creatures.of(enemy_id);
    else if ((kind == "help" || kind == "res") && _ng)
        follow = _ng->player_node(peer);
    _remove_ping(peer);

    Ping p;
    p.kind = kind;
    p.color = ping_color(peer, kind);
    p.follow = follow;
    // Kept apart from the handle so that a marker whose target disappears stops following and
    // stays where it was last seen until its time runs out.
    p.following = follow != nullptr;
    p.marker = world->add<eng::Node3D>("Ping");
    // One's own call for help hangs at one's own eyes: the feed says it went out, teammates see it.
    if (const NetLink* net = NetLink::get(); net && peer == net->my_id && follow) p.marker->set_visible(false);
    p.marker->set_global_position(follow ? follow->get_global_position() + Vec3(0.0f, 0.3f, 0.0f) : pos);
    p.cone = p.marker->add<eng::MeshInstance3D>("Cone");
    // Four sides, wide at the top and pointing down at the spot.
    p.cone->mesh = eng::PrimitiveMesh::mesh(eng::PrimitiveMesh::cylinder(CONE_R, 0.0f, CONE_H, 4, 1, false, true));
    // Each ping has its own material because its alpha fades separately. With the depth test off
    // the marker shows through walls, and render priority then settles the order: cone and text
    // outline at 2, the text itself at 3.
    p.mat = eng::StandardMaterial::create(p.color);
    p.mat->unshaded = true;
    p.mat->no_depth_test = true;
    p.mat->transparency = eng::Transparency::ALPHA;
    p.mat->render_priority = 2;
    p.mat->cast_shadows = false;
    p.cone->material_override = p.mat;
    p.cone->cast_shadow = eng::ShadowCasting::OFF;
    UITheme::get_theme();  // loads the interface font
    p.text = p.marker->add<eng::Label3D>("Title");
    p.text->set_font(eng::Font::named("ui"));
    p.text->set_font_size(28);
    p.text->set_outline_size(8);
    p.text->set_pixel_size(LABEL_PIXEL);
    p.text->billboard = eng::BillboardMode::ENABLED;
    p.text->no_depth_test = true;
    p.text->render_priority = 3;
    p.text->outline_render_priority = 2;
    p.text->modulate = p.color;
    p.text->cast_shadow = eng::ShadowCasting::OFF;
    _pings[peer] = std::move(p);
    // A step of zero time ages nothing but places the cone and fills in the text and its scale, so
    // the marker is complete before its first frame. p has been moved into the map by now and must
    // not be used again.
    _update_pings(0.0);

    if (Sfx* s = Sfx::get()) {
        s->play_at("click", pos, 2.0f, 0.0f);
        // A second, unplaced sound marks a ping from someone else, so it is noticed however far
        // away the spot is.
        if (const NetLink* net = NetLink::get(); net && peer != net->my_id) s->play("hover", -2.0f, 0.0f);
    }
}

void TeamPlay::_update_pings(double delta) {
    const eng::Camera3D* cam = camera();
    for (auto it = _pings.begin(); it != _pings.end();) {
        Ping& p = it->second;
        p.left -= delta;
        // A marker may go before its time, along with the world. This check has to come first,
        // because everything below uses the marker and its children.
        if (p.left <= 0.0 || !p.marker || p.marker->is_queued_for_deletion()) {
            if (p.marker) p.marker->queue_free();
            it = _pings.erase(it);
            continue;
        }
        if (p.following) {
            eng::Node3D* f = p.follow.get();
            const auto* e = dynamic_cast<const Enemy*>(f);
            // A dead creature is let go at once, even while its node still exists, so the marker
            // stays at the place of death.
            if (!f || f->is_queued_for_deletion() || (e && e->state == Enemy::DEAD))
                p.following = false;
            else if (auto* rp = dynamic_cast<RemotePlayer*>(f))
                // Over a teammate the cone hangs above its name and bubble, which keep their size on
                // screen and so reach higher the farther it stands.
                p.marker->set_global_position(rp->overhead_top() + Vec3(0.0f, LABEL_GAP - (BOB_Y - BOB), 0.0f));
            else
                p.marker->set_global_position(f->get_global_position() + Vec3(0.0f, 0.3f, 0.0f));
        }
        // The remaining time doubles as the clock of the bobbing, so no other state is needed. The
        // tip swings between 1.18 and 1.42 above the marker, about once in 1.6 seconds.
        const float bob = BOB_Y + BOB * std::sin(4.0f * static_cast<float>(p.left));
        p.cone->set_position(Vec3(0.0f, bob + CONE_H * 0.5f, 0.0f));
        // Fully opaque until the last second, then fading in step with the time left: 0.4 s left
        // gives an alpha of 0.4.
        const float a = static_cast<float>(std::clamp(p.left, 0.0, 1.0));
        p.mat->albedo_color = p.color.with_alpha(a);
        p.text->modulate = p.color.with_alpha(a);
        p.text->outline_modulate = Color(0, 0, 0, a);
        const Vec3 at = p.marker->get_global_position();
        const int dist = cam ? static_cast<int>(std::lround(glm::length(cam->get_global_position() - at))) : 0;
        p.text->set_text(eng::format("%s\n%s · %d м", ping_title(p.kind).c_str(), _nick(it->first).c_str(), dist));
        if (cam) {
            // A constant size on screen, like the names over the avatars.
            const float d = std::max(glm::length(cam->get_global_position() - p.text->get_global_position()), 0.1f);
            // view_h is the height of the view in world units at the label's distance. Scaling by
            // it makes one font pixel 0.6 of a pixel on a screen 720 high, so the size 28 title
            // stands about 17 pixels tall at any distance.
            const float view_h = 2.0f * d * std::tan(eng::deg_to_rad(cam->fov) * 0.5f);
            p.text->set_scale(Vec3(LABEL_SCREEN * view_h / (720.0f * LABEL_PIXEL)));
        }
        // The text's lower edge stays above the cone however large it stands.
        const float half = 0.5f * p.text->get_size().y * p.text->get_scale().y;
        // Must come after the text and the scale are set, since half depends on both. A small
        // label sits 0.55 above the cone; one with a half height of 0.8 moves up to 0.85, which
        // keeps its lower edge 0.05 clear.
        p.text->set_position(Vec3(0.0f, bob + CONE_H + std::max(0.55f, LABEL_GAP + half), 0.0f));
        ++it;
    }
}

// ---- edge arrows ----

bool TeamPlay::edge_arrow(const eng::Transform3D& cam, float fov_deg, Vec2 view, const Vec3& point, Arrow& out) {
    const Vec3 c = cam.xform_inv(point);  // x right, y up, z backward
    const bool behind = c.z > 0.0f;
    const Vec2 centre = view * 0.5f;
    if (!behind) {
        // The focal length in pixels, from the vertical field of view. With 90 degrees and a view
        // of 1280 by 720 it is 360, so a point 10 ahead and 5 to the right lands at x = 640 + 180
        // = 820. Depth is kept above zero for points level with the camera.
        const float f = centre.y / std::tan(eng::deg_to_rad(fov_deg) * 0.5f);
        const float depth = std::max(-c.z, 1e-4f);
        const Vec2 s(centre.x + c.x / depth * f, centre.y - c.y / depth * f);
        // A point inside the inset needs no arrow, and out is left untouched.
        if (s.x > ARROW_INSET && s.x < view.x - ARROW_INSET && s.y > ARROW_INSET && s.y < view.y - ARROW_INSET) return false;
    }
    // Dividing by depth would only change the length, not the direction, so the camera-space
    // offset is enough here. Its y is flipped because screen y grows downward.
    Vec2 d(c.x, -c.y);
    if (behind) d.y = std::fabs(c.y) * 0.3f;  // points behind lean toward the lower border
    // A point straight behind has no sideways direction to normalise, so its arrow points down.
    if (glm::length(d) < 0.001f) d = Vec2(0.0f, 1.0f);
    d = glm::normalize(d);
    const Vec2 h = centre - Vec2(ARROW_INSET);
    // Stretches d from the centre until it meets the nearer border of the inset rectangle. In a
    // 1280 by 720 view h is (592, 312); for d = (1, 0) k is 592 and the base lands at x = 1232, 48
    // from the right edge. The small floors avoid dividing by zero along an axis.
    const float k = std::min(h.x / std::max(std::fabs(d.x), 1e-4f), h.y / std::max(std::fabs(d.y), 1e-4f));
    out.base = centre + d * k;
    out.dir = d;
    out.dist = glm::length(point - cam.origin);
    return true;
}

void TeamPlay::_collect_arrows() {
    // Cleared before any check, so every early return leaves an empty list and not the arrows of
    // the last frame.
    _arrows.clear();
    const GameState* gs = GameState::get();
    const eng::Camera3D* cam = camera();
    if (!cam || !gs || gs->game_over || (_ng && _ng->waiting) || !_arrow_layer) {
        if (_arrow_layer) _arrow_layer->queue_redraw();
        return;
    }
    const Vec2 view = eng::Gui::get().get_view_size();
    // A view no larger than both insets would give edge_arrow a rectangle with no room in it.
    if (view.x <= 2.0f * ARROW_INSET || view.y <= 2.0f * ARROW_INSET) return;
    const eng::Transform3D xf = cam->get_global_transform();
    auto add = [&](const Vec3& at, const Color& col, const std::string& text, float scale) {
        ShownArrow a;
        if (!edge_arrow(xf, cam->fov, view, at, a.arrow)) return;
        a.color = col;
        a.text = text;
        a.scale = scale;
        _arrows.push_back(std::move(a));
    };
    if (_ng)
        for (const auto& [peer, h] : _ng->puppets) {
            const RemotePlayer* rp = _avatar(peer);
            if (!rp) continue;
            if (rp->down) {
                // k swings between 0 and 1, so a downed teammate's arrow pulses from red to white;
                // it is also drawn larger than a standing one's.
                const float k = static_cast<float>(0.5 + 0.5 * std::sin(0.008 * GameState::now() * 1000.0));
                add(rp->head_position(), Color(1.0f, 0.3f, 0.25f).lerp(Color(1, 1, 1), k), "! " + rp->nick, 1.0f);
            } else {
                add(rp->head_position(), RemotePlayer::color_for(peer).lightened(0.25f), rp->nick, 0.7f);
            }
        }
    for (const auto& [peer, p] : _pings) {
        // This also drops one's own "help" or "res" ping, whose marker _place_ping hides while it
        // follows the local player.
        if (!p.marker || !p.marker->is_visible()) continue;
        // Aims at the middle height of the cone's tip, BOB_Y, and not at the spot below it. The
        // arrow fades with its marker over the last second.
        add(p.marker->get_global_position() + Vec3(0.0f, 1.3f, 0.0f),
            p.color.with_alpha(static_cast<float>(std::clamp(p.left, 0.0, 1.0))), ping_title(p.kind), 1.0f);
    }
    _arrow_layer->queue_redraw();
}

}  // namespace game
