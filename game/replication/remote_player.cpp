/*
 * Turns the snapshots of another player into a moving, animated figure with labels and a bar over
 * it. apply_state only stores targets and starts transitions; each frame _process closes part of
 * the gap to them and measures the speed that results. That speed drives the gait phase, and the
 * phase drives both the pose and the footstep sounds, so _follow, _animate and _footsteps must run
 * in this order. The lying weight _down_w is written by a tween and read by the pose and by the
 * overhead layout. Model, labels and bar are built once, on first entry into the tree, and until
 * then the pointers to them are null.
 */
#include "game/replication/remote_player.h"

#include <algorithm>
#include <cmath>

#include "engine/render/camera3d.h"
#include "engine/render/font.h"
#include "engine/render/label3d.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/shader_material.h"
#include "engine/render/world3d.h"
#include "engine/scene/tween.h"
#include "game/core/game_state.h"
#include "game/core/services.h"
#include "game/net/net.h"
#include "game/net/player_looks.h"
#include "game/net/protocol.h"
#include "game/sound/sfx.h"
#include "game/visual/ui_theme.h"

namespace game {

static_assert(proto::msg::MAX_TOOL + 1 == AvatarModel::TOOL_COUNT, "the state's row admits every tool and no other");

using eng::Color;
using eng::Vec3;
using J = AvatarModel;

namespace {

constexpr float PI = eng::PI;
const Color BAR_RED{0.85f, 0.25f, 0.25f};
const Color BAR_GREEN{0.45f, 0.85f, 0.4f};
const Color REVIVE_GREEN{0.4f, 0.9f, 0.45f};
const Color OUTLINE_COLOR{0.05f, 0.04f, 0.03f, 0.9f};
constexpr float LABEL_PIXEL = 0.001f;
// Labels keep about this share of their font size in screen pixels at a 720-pixel-high view.
constexpr float LABEL_SCREEN = 0.6f;

const IslandLink* island_map() { return run_island(); }

// Caps a blending weight at 1, so a long frame lands on the target instead of passing it: at 14
// per second a frame of 0.1 s would give 1.4.
float fmin1(double v) { return static_cast<float>(std::min(v, 1.0)); }

// The labels ignore depth, so walls do not hide them, and the text's higher render priority keeps
// it in front of its own outline.
eng::Label3D* make_label(eng::Node3D* parent, const char* name, int font, int outline) {
    UITheme::get_theme();  // loads the interface font
    auto* l = parent->add<eng::Label3D>(name);
    l->set_font(eng::Font::named("ui"));
    l->set_font_size(font);
    l->set_outline_size(outline);
    l->set_pixel_size(LABEL_PIXEL);
    l->billboard = eng::BillboardMode::ENABLED;
    l->no_depth_test = true;
    l->render_priority = 3;
    l->outline_render_priority = 2;
    l->outline_modulate = OUTLINE_COLOR;
    l->cast_shadow = eng::ShadowCasting::OFF;
    return l;
}

}  // namespace

RemotePlayer::RemotePlayer() : eng::Node3D("RemotePlayer") {}

RemotePlayer::~RemotePlayer() = default;

// _build reads the look through peer_id once, so an id set after the figure entered the tree would
// not recolour it.
void RemotePlayer::setup(int id, const std::string& name) {
    peer_id = id;
    nick = Net::shown_nick(name);
    set_name("Avatar" + std::to_string(id));
    _refresh_name();
}

// Takes the look from the first source present: the explicit vector if it has at least two
// entries, then Net's record of the peer, then the peer id alone. Without Net, id 3 gives colour
// and hat 2 before wrapping, and ids below 1 count as 1. Wrapping colour and hat keeps _build's
// index into COLORS in range.
std::vector<int> RemotePlayer::look_used() const {
    int c = 0, h = 0, r = 0;
    if (look.size() >= 2) {
        c = look[0];
        h = look[1];
        r = look.size() >= 3 ? look[2] : 0;
    } else if (const Net* net = Net::get()) {
        const Net::Look l = net->look_of(peer_id);
        c = l.color;
        h = l.hat;
        r = l.role;
    } else {
        c = h = std::max(peer_id, 1) - 1;
    }
    return {looks::wrap_color(c), looks::wrap_hat(h), r};
}

Color RemotePlayer::color_for(int id) { return looks::color_for(id); }

// The node may enter a tree more than once; _built keeps the second entry from adding another
// model, labels and bar. preview has to be set before the first entry to stay out of the group.
void RemotePlayer::_enter_tree() {
    if (!preview) add_to_group("players");
    if (!_built) _build();
}

// _down_w keeps the value the tween had reached; the next change of down starts from there.
void RemotePlayer::_exit_tree() {
    if (_down_tween) _down_tween->kill();
    _down_tween.reset();
}

void RemotePlayer::_build() {
    _built = true;
    const std::vector<int> lk = look_used();
    const Color col = looks::COLORS[static_cast<size_t>(lk[0])];
    _model.build(this, col, lk[1], role_of_index(lk[2]));
    _model.show_tool(tool);
    _model.set_tool_level(tool_lv);

    const Color light = col.lightened(0.35f);
    _name = make_label(this, "Name", NAME_FONT, NAME_OUTLINE);
    _name->modulate = light;
    _bubble = make_label(this, "Bubble", BUBBLE_FONT, BUBBLE_OUTLINE);
    _bubble->modulate = Color(1.0f, 1.0f, 1.0f);
    _bubble->hide();

    _bar_mat = eng::ShaderMaterial::create(BAR_SHADER);
    _bar_mat->transparent = true;
    _bar_mat->cast_shadows = false;
    _bar_mat->cull = eng::CullMode::DISABLED;
    _bar_mat->set_shader_parameter("alpha", 0.0f);
    _bar_mat->set_shader_parameter("fill", 1.0f);
    _bar_mat->set_shader_parameter("color", Vec3(BAR_GREEN.r, BAR_GREEN.g, BAR_GREEN.b));
    _bar = add<eng::MeshInstance3D>("Bar");
    _bar->mesh = eng::PrimitiveMesh::mesh(eng::PrimitiveMesh::quad({BAR_SIZE_X, BAR_SIZE_Y}), _bar_mat);
    _bar->cast_shadow = eng::ShadowCasting::OFF;
    _bar->hide();
    if (preview) _name->hide();
    _refresh_name();
}

// The text depends on both nick and down, so a change of either needs this call. Before _build
// there is no label, and _build calls it again at its end.
void RemotePlayer::_refresh_name() {
    if (_name) _name->set_text(down ? nick + "\n(упал)" : nick);
}

void RemotePlayer::apply_state(const Vec3& pos, float yaw, float pitch, int tool_i, double hp_v, bool is_down, int lv) {
    if (preview) return;
    _net_pos = pos;
    _net_yaw = yaw;
    _net_pitch = pitch;
    // The first snapshot places the figure at once; otherwise it would glide or jump there from
    // wherever it was created.
    if (!_has_state) {
        _has_state = true;
        set_global_position(pos);
        set_rotation(Vec3(0.0f, yaw, 0.0f));
    }
    if (tool_i != tool) {
        tool = tool_i;
        _model.show_tool(tool);
    }
    if (lv >= 0 && lv != tool_lv) {
        _model.set_tool_level(lv);
        tool_lv = _model.tool_level();
    }
    // Only a loss of more than 0.5 counts as a hit: 80 to 75 flashes and brings up the bar, 80 to
    // 79.7 just changes the fill. The comparison needs the old hp, so it comes before the
    // assignment.
    if (std::fabs(hp_v - hp) > 1e-4 || is_down != down) {
        if (hp_v < hp - 0.5) {
            _flash = 1.0f;
            _hurt_seen = GameState::now();
        }
        hp = hp_v;
        const bool changed = is_down != down;
        // _start_down_tween and _refresh_name both read down, so it has to hold the new value
        // first.
        down = is_down;
        if (changed) _start_down_tween();
        _refresh_name();
    }
}

void RemotePlayer::_start_down_tween() {
    // Two live tweens would both write _down_w. The new one starts from the current weight, so a
    // figure raised in mid-fall turns back without a jump.
    if (_down_tween) _down_tween->kill();
    // The callback holds a handle instead of this, so a step that runs after the figure is gone
    // does nothing.
    eng::Handle<RemotePlayer> self(this);
    auto set_w = [self](const float& w) {
        if (RemotePlayer* p = self.get()) p->_down_w = w;
    };
    _down_tween = create_tween();
    if (down) {
        _swing_t = -1.0;
        _down_tween->tween_method<float>(set_w, _down_w, 1.0f, 0.7).set_trans(eng::Trans::BOUNCE).set_ease(eng::Ease::OUT);
    } else {
        revive_pct = 0.0;
        _down_tween->tween_method<float>(set_w, _down_w, 0.0f, 0.6).set_trans(eng::Trans::BACK).set_ease(eng::Ease::OUT);
    }
}

// Moving both points by the same transform keeps the ship's motion out of the gap between them, so
// _follow does not take it for walking.
void RemotePlayer::carry(const eng::Transform3D& m) {
    set_global_position(m.xform(get_global_position()));
    _net_pos = m.xform(_net_pos);
}

// _swing_t is the share of the swing done, 0 to 1, and −1 means none; the length only sets how
// fast it grows. A new call restarts a swing already under way.
void RemotePlayer::play_swing(bool charged) {
    if (down) return;
    _swing_t = 0.0;
    _swing_heavy = charged;
    _swing_len = charged ? SWING_CHARGED : SWING_TIME;
    if (Sfx* sfx = Sfx::get()) sfx->play_at("whoosh", get_global_position() + Vec3(0.0f, 1.4f, 0.0f), -10.0f, 0.15f);
}

void RemotePlayer::say(const std::string& text) {
    _bubble_t = BUBBLE_TIME;
    if (!_bubble) return;
    _bubble->set_text(text);
    // The previous bubble may have faded out, so full opacity is restored; the outline follows in
    // the next _overhead.
    _bubble->modulate = Color(1.0f, 1.0f, 1.0f);
    _bubble->show();
}

// clamp would let a NaN through, so non-finite values become 0. Each call renews the lapse, and
// progress not repeated within REVIVE_LAPSE seconds falls back to 0 in _overhead.
void RemotePlayer::set_revive_progress(double p) {
    revive_pct = std::isfinite(p) ? std::clamp(p, 0.0, 1.0) : 0.0;
    _revive_lapse = REVIVE_LAPSE;
}

// hp stays as it is here: the damage goes to the owner, and apply_state takes over the health the
// owner reports. The flash is shown without waiting for that.
void RemotePlayer::remote_hurt(double amount, const Vec3& from) {
    if (down) return;
    _flash = 1.0f;
    if (Net* net = Net::get()) net->send(peer_id, proto::msg::HURT, {{"amount", amount}, {"from", from}});
}

Vec3 RemotePlayer::head_position() const { return get_global_position() + Vec3(0.0f, down ? 0.4f : 1.7f, 0.0f); }

double RemotePlayer::hp_ratio() const { return std::clamp(hp / GameState::MAX_HP, 0.0, 1.0); }

// An exponent between 0 and 1 starts fast, one from 1 up starts slowly, and a negative one is slow
// at both ends. ease(0.5, 0.5) is 0.75, ease(0.5, 2) is 0.25 and ease(0.25, -2) is 0.125. Zero
// gives 0 for any x.
float RemotePlayer::ease(float x, float e) {
    x = std::clamp(x, 0.0f, 1.0f);
    if (e > 0.0f && e < 1.0f) return 1.0f - std::pow(1.0f - x, 1.0f / e);
    if (e >= 1.0f) return std::pow(x, e);
    if (e < 0.0f) return x < 0.5f ? std::pow(2.0f * x, -e) * 0.5f : 1.0f - std::pow(2.0f - 2.0f * x, -e) * 0.5f;
    return 0.0f;
}

void RemotePlayer::_process(double delta) {
    _t += delta;
    if (preview) {
        if (_name) _name->hide();
        if (_bar) _bar->hide();
        rotate_y(static_cast<float>(0.7 * delta));
        _animate(delta);
        _model.update();
        return;
    }
    // Runs before the state check, so name and bubble work even before the first snapshot.
    _overhead(delta);
    if (!_has_state) return;
    _follow(delta);
    const IslandLink* isl = island_map();
    const Vec3 p = get_global_position();
    // Without an island the ground is taken to be at height 0.
    const float above = isl ? p.y - isl->height_at(p) : p.y;
    _air = eng::move_toward(_air, above > 0.3f && !down ? 1.0f : 0.0f, static_cast<float>(6.0 * delta));
    _flash = std::max(0.0f, _flash - static_cast<float>(3.0 * delta));
    _model.set_flash(_flash);
    _animate(delta);
    _model.update();
    _footsteps();
}

void RemotePlayer::_follow(double delta) {
    const Vec3 p = get_global_position();
    const Vec3 off = _net_pos - p;
    const float k = fmin1(14.0 * delta);
    Vec3 moved(0.0f);
    // A jump leaves moved at zero, so the leap does not show up as speed and set the legs racing.
    if (glm::length(off) > JUMP_DIST) {
        set_global_position(_net_pos);
    } else {
        moved = off * k;
        set_global_position(p + moved);
    }
    Vec3 rot = get_rotation();
    // lerp_angle turns the shorter way round. Pitch and roll are written as zero, which keeps the
    // figure upright.
    rot.y = eng::lerp_angle(rot.y, _net_yaw, k);
    set_rotation(Vec3(0.0f, rot.y, 0.0f));
    // Only horizontal motion counts, so a fall does not move the legs. The cap of 9 holds back
    // bursts when the figure catches up, and the floor on delta avoids a division by zero.
    const float speed = glm::length(eng::Vec2(moved.x, moved.z)) / static_cast<float>(std::max(delta, 0.0001));
    _spd += (std::min(speed, 9.0f) - _spd) * fmin1(8.0 * delta);
}

void RemotePlayer::_footsteps() {
    // One step falls on each multiple of PI in the phase. At speed 4.6 the phase grows by 2 + 1.55
    // * 4.6 = 9.13 a second, about 2.9 steps. The phase also advances while standing, so
    // _last_step is updated before the tests below and no old step sounds late.
    const long step = static_cast<long>(std::floor(_phase / PI));
    if (step == _last_step) return;
    _last_step = step;
    const IslandLink* isl = island_map();
    if (_spd <= 1.2f || _air >= 0.1f || down || !isl) return;
    const auto w = eng::World3D::of(this);
    const eng::Camera3D* cam = w ? w->get_camera() : nullptr;
    const Vec3 p = get_global_position();
    if (!cam || glm::length(cam->get_global_position() - p) > 25.0f) return;
    if (Sfx* sfx = Sfx::get()) sfx->play_at("step_" + isl->step_surface(p), p, _spd > 5.5f ? -3.0f : -6.0f, 0.15f);
}

eng::Vec3 RemotePlayer::overhead_top() {
    eng::Label3D* l = _bubble && _bubble->is_visible() ? _bubble : _name;
    if (!l) return head_position();
    return l->get_global_position() + Vec3(0.0f, 0.5f * l->get_size().y * l->get_scale().y, 0.0f);
}

void RemotePlayer::_keep_screen_size(eng::Label3D* l, const Vec3& cam, float fov_deg) const {
    // view_h is the height of the world seen at distance d. With a 90 degree view and d = 10 it is
    // 20, and the scale becomes 0.6 * 20 / 0.72 = 16.7. A font of 30 then stands 0.5 high, a
    // fortieth of the view or 18 of 720 pixels. The floor of 0.1 keeps the scale above zero.
    const float d = std::max(glm::length(cam - l->get_global_position()), 0.1f);
    const float view_h = 2.0f * d * std::tan(eng::deg_to_rad(fov_deg) * 0.5f);
    const float s = LABEL_SCREEN * view_h / (720.0f * LABEL_PIXEL);
    l->set_scale(Vec3(s));
}

void RemotePlayer::_overhead(double delta) {
    // The bubble fades over its last half second.
    if (_bubble_t > 0.0) {
        _bubble_t -= delta;
        if (_bubble) {
            _bubble->modulate.a = std::clamp(static_cast<float>(2.0 * _bubble_t), 0.0f, 1.0f);
            // The outline has its own colour, so it must fade separately, scaled from its normal
            // opacity.
            _bubble->outline_modulate.a = OUTLINE_COLOR.a * _bubble->modulate.a;
            if (_bubble_t <= 0.0) _bubble->hide();
        }
    }
    // Revive progress lapses when it is not renewed.
    if (_revive_lapse > 0.0) {
        _revive_lapse -= delta;
        if (_revive_lapse <= 0.0) revive_pct = 0.0;
    }
    // Is the bar wanted?
    const auto w = eng::World3D::of(this);
    const eng::Camera3D* cam = w ? w->get_camera() : nullptr;
    // Height 2.12 when standing and 0.75 when lying; halfway through the fall, at weight 0.5, it
    // is 1.435.
    const float y = 2.12f - (2.12f - 0.75f) * _down_w;
    const Vec3 head = get_global_position() + Vec3(0.0f, y, 0.0f);
    bool wanted = false;
    if (cam) {
        const Vec3 eye = cam->get_global_position();
        const Vec3 to = head - eye;
        const float d = glm::length(to);
        const Vec3 fwd = -cam->get_global_transform().basis.z();
        // A cosine of 0.985 is a cone of about 10 degrees around the view direction. The lower
        // bound on d guards the division.
        const bool aimed = d < 35.0f && d > 1e-4f && glm::dot(glm::normalize(fwd), to / d) > 0.985f;
        wanted = d < 10.0f || aimed || GameState::now() - _hurt_seen < HURT_BAR_TIME || revive_pct > 0.0 || down;
    }
    // Fade and fill.
    _bar_a = eng::move_toward(_bar_a, wanted ? 1.0f : 0.0f, static_cast<float>(4.0 * delta));
    if (_bar) {
        _bar->set_visible(_bar_a > 0.01f);
        double fill = 0.0;
        Color c = BAR_GREEN;
        if (revive_pct > 0.0) {
            fill = revive_pct;
            c = REVIVE_GREEN;
        } else if (!down) {
            fill = std::clamp(hp / GameState::MAX_HP, 0.0, 1.0);
            // Red up to 30 % health, green from 80 %, blended between: 55 % gives (0.55 - 0.3) /
            // 0.5 = 0.5.
            c = BAR_RED.lerp(BAR_GREEN, std::clamp(static_cast<float>((fill - 0.3) / 0.5), 0.0f, 1.0f));
        }
        _bar_mat->set_shader_parameter("alpha", _bar_a);
        _bar_mat->set_shader_parameter("fill", static_cast<float>(fill));
        // A downed figure without revive progress shows an empty bar and leaves the last colour in
        // place.
        if (revive_pct > 0.0 || !down) _bar_mat->set_shader_parameter("color", Vec3(c.r, c.g, c.b));
    }
    // Heights above the feet, also while lying.
    if (_bar) _bar->set_position(Vec3(0.0f, y, 0.0f));
    if (_name) _name->set_position(Vec3(0.0f, y + 0.18f, 0.0f));
    if (_bubble) _bubble->set_position(Vec3(0.0f, y + 0.43f, 0.0f));
    // Scaling measures the distance from each label, so it follows the positioning above.
    if (cam) {
        if (_name) _keep_screen_size(_name, cam->get_global_position(), cam->fov);
        if (_bubble) _keep_screen_size(_bubble, cam->get_global_position(), cam->fov);
    }
}

// Builds the pose in layers: gait blended with the airborne pose, then the swing over the tool
// arm, then lying over everything by _down_w. Joints are written only at the end. Index 0 is the
// left side, 1 the right, which holds the tool.
void RemotePlayer::_animate(double delta) {
    auto jn = [this](J::Joint j) { return _model.joint(j); };
    if (!jn(J::BODY)) return;
    const float t = static_cast<float>(_t);
    // amp reaches full swing at WALK_REF, while run grows from speed 5.2 to 7.2. Both vanish in
    // the air, where the fixed leg angles take over.
    const float amp = std::clamp(_spd / WALK_REF, 0.0f, 1.0f) * (1.0f - _air);
    const float run = std::clamp((_spd - 5.2f) / 2.0f, 0.0f, 1.0f) * (1.0f - _air);
    _phase += delta * (2.0 + 1.55 * _spd);
    const float ph = static_cast<float>(_phase);
    const float s = std::sin(ph), c = std::cos(ph);
    const float b = 0.015f * std::sin(2.2f * t);
    const float leg_amp = 0.55f + 0.35f * run;
    const float arm_amp = 0.45f + 0.5f * run;

    Vec3 thigh[2], knee[2], shoulder[2], elbow[2];
    for (int i = 0; i < 2; ++i) {
        const float sg = i == 0 ? 1.0f : -1.0f;
        const float tp = sg * s * leg_amp * amp;
        // Each knee bends only in the half cycle in which its own thigh angle is falling, so the
        // two legs alternate.
        const float kp = -std::max(0.0f, -std::cos(ph + (i == 0 ? 0.0f : PI))) * (0.7f + 0.6f * run) * amp;
        thigh[i] = Vec3(eng::lerp(tp, i == 0 ? 0.7f : 0.25f, _air), 0.0f, 0.0f);
        knee[i] = Vec3(eng::lerp(kp, i == 0 ? -1.1f : -0.5f, _air), 0.0f, 0.0f);
        const float sp = eng::lerp(-sg * s * arm_amp * amp, 1.9f, 0.7f * _air);
        const float sr = eng::lerp(-sg * 0.06f, -sg * 0.55f, _air);
        shoulder[i] = Vec3(sp, 0.0f, sr);
        elbow[i] = Vec3(0.25f + 0.9f * run * amp + 0.1f * amp, 0.0f, 0.0f);
    }
    // The tool arm carries the tool a little forward.
    shoulder[1].x = eng::lerp(shoulder[1].x, 0.35f, 0.5f * (1.0f - _air));
    elbow[1].x = std::max(elbow[1].x, 0.55f);
    float hip_y = HIP_Y + std::fabs(c) * (0.04f + 0.04f * run) * amp - 0.02f * run;
    Vec3 spine(-0.08f * amp - 0.18f * run + b, 0.12f * s * amp, 0.0f);
    const float look = std::clamp(_net_pitch, -1.0f, 1.0f) * 0.55f + 0.1f * run;
    _neck_pitch += (look - _neck_pitch) * fmin1(10.0 * delta);
    float neck = _neck_pitch;

    // Swing.
    if (_swing_t >= 0.0) {
        _swing_t += delta / _swing_len;
        if (_swing_t >= 1.0) {
            _swing_t = -1.0;
        } else {
            const float peak = _swing_heavy ? 2.9f : 2.6f;
            const float st = static_cast<float>(_swing_t);
            float k, sp0, sp1, ep0, ep1, tw0, tw1, ln0, ln1;
            // Wind-up takes 40 % of the swing, the strike 18 % and the return the rest; a charged
            // strike lasts 0.18 * 0.75 = 0.135 s. Each part starts at the values where the one
            // before ended, so a change to one end must be repeated in its neighbour or the arm
            // jumps.
            if (st < 0.4f) {
                k = ease(st / 0.4f, 0.5f);
                sp0 = 0.35f, sp1 = peak, ep0 = 0.55f, ep1 = 0.9f, tw0 = 0.0f, tw1 = 0.35f, ln0 = 0.0f, ln1 = 0.12f;
            } else if (st < 0.58f) {
                k = ease((st - 0.4f) / 0.18f, 2.2f);
                sp0 = peak, sp1 = 0.3f, ep0 = 0.9f, ep1 = 0.15f, tw0 = 0.35f, tw1 = -0.3f, ln0 = 0.12f, ln1 = -0.3f;
            } else {
                k = ease((st - 0.58f) / 0.42f, -1.8f);
                sp0 = 0.3f, sp1 = 0.35f, ep0 = 0.15f, ep1 = 0.55f, tw0 = -0.3f, tw1 = 0.0f, ln0 = -0.3f, ln1 = 0.0f;
            }
            shoulder[1].x = eng::lerp(sp0, sp1, k);
            shoulder[1].z = -0.1f;
            elbow[1].x = eng::lerp(ep0, ep1, k);
            spine.y += eng::lerp(tw0, tw1, k);
            spine.x += eng::lerp(ln0, ln1, k);
            shoulder[0].x = eng::lerp(shoulder[0].x, 0.6f, 0.6f);
        }
    }

    // Lying on the back.
    const float w = _down_w;
    eng::Node3D* body = jn(J::BODY);
    // The BACK curve used for getting up can dip below zero, and such weights count as standing.
    if (w <= 0.001f) {
        body->set_rotation(Vec3(0.0f));
        body->set_position(Vec3(0.0f));
    } else {
        body->set_rotation(Vec3(0.48f * PI * w, 0.0f, 0.0f));
        body->set_position(Vec3(0.0f, 0.05f * w, -0.85f * w));
        shoulder[1] = eng::lerp(shoulder[1], Vec3(1.4f + 0.25f * std::sin(1.6f * t), 0.0f, -0.2f), w);
        elbow[1] = eng::lerp(elbow[1], Vec3(0.4f, 0.0f, 0.0f), w);
        shoulder[0] = eng::lerp(shoulder[0], Vec3(0.2f, 0.0f, 0.5f), w);
        for (int i = 0; i < 2; ++i) {
            const float fi = static_cast<float>(i);
            thigh[i] = eng::lerp(thigh[i], Vec3(0.15f + 0.25f * fi, 0.0f, 0.12f * (1.0f - 2.0f * fi)), w);
            knee[i] = eng::lerp(knee[i], Vec3(-0.3f * fi, 0.0f, 0.0f), w);
        }
        spine = eng::lerp(spine, Vec3(0.03f * std::sin(2.0f * t), 0.0f, 0.0f), w);
        neck = eng::lerp(neck, -0.35f, w);
        hip_y = eng::lerp(hip_y, HIP_Y, w);
    }

    for (int i = 0; i < 2; ++i) {
        // Adding i relies on each right joint directly following its left one in the enum.
        jn(static_cast<J::Joint>(J::THIGH_L + i))->set_rotation(thigh[i]);
        jn(static_cast<J::Joint>(J::KNEE_L + i))->set_rotation(knee[i]);
        jn(static_cast<J::Joint>(J::SHOULDER_L + i))->set_rotation(shoulder[i]);
        jn(static_cast<J::Joint>(J::ELBOW_L + i))->set_rotation(elbow[i]);
    }
    jn(J::HIPS)->set_position(Vec3(0.0f, hip_y, 0.0f));
    jn(J::SPINE)->set_rotation(spine);
    jn(J::NECK)->set_rotation(Vec3(neck, 0.0f, 0.0f));
}

}  // namespace game
