#pragma once
// RemotePlayer: another member's figure in a networked run. It follows its owner's state snapshots,
// walks, runs, jumps, swings, lies down when its owner is down, steps audibly, and carries the name,
// a health or revive bar and a speech bubble over its head. A member of "players": creatures choose
// it like the local player, and what they do to it goes to its owner. In preview mode it only turns
// and breathes (the lobby's look preview).
#include <memory>
#include <string>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/math.h"
#include "engine/scene/node3d.h"
#include "game/core/capabilities.h"
#include "game/replication/avatar_model.h"
#include "protocol/relay_protocol.h"

namespace eng {
class Label3D;
class MeshInstance3D;
class ShaderMaterial;
class Tween;
}  // namespace eng

namespace game {

class RemotePlayer : public eng::Node3D, public Health, public Named, public RemoteHurtable, public DownState, public MemberBody {
public:
    static constexpr float HIP_Y = AvatarModel::HIP_Y;
    static constexpr float WALK_REF = 4.6f;  // speed of the full walking swing
    static constexpr const char* BAR_SHADER = "bar3d";
    static constexpr float JUMP_DIST = 6.0f;  // a target farther than this is jumped to
    static constexpr double SWING_TIME = 0.55;
    static constexpr double SWING_CHARGED = 0.75;
    static constexpr double BUBBLE_TIME = 3.5;
    static constexpr double REVIVE_LAPSE = 0.4;
    static constexpr double HURT_BAR_TIME = 3.0;
    static constexpr float BAR_SIZE_X = 0.62f, BAR_SIZE_Y = 0.075f;
    static constexpr int NAME_FONT = 30, NAME_OUTLINE = 8, BUBBLE_FONT = 34, BUBBLE_OUTLINE = 10;

    RemotePlayer();
    ~RemotePlayer() override;

    int peer_id = 0;
    int member_peer() const override { return peer_id; }
    bool preview = false;
    std::vector<int> look;  // [colour, hat, role] for the preview; empty in a run
    std::string nick = proto::DEFAULT_NICK;
    double hp = 100.0;
    int tool = 0;
    int tool_lv = 0;
    bool down = false;
    double revive_pct = 0.0;

    // Called before the avatar enters the scene.
    void setup(int id, const std::string& name);
    // One snapshot of the owner; lv −1 keeps the tool level.
    void apply_state(const eng::Vec3& pos, float yaw, float pitch, int tool_i, double hp_v, bool is_down, int lv = -1);
    // The last reported state, the targets the figure follows; none before the first snapshot.
    bool has_state() const { return _has_state; }
    const eng::Vec3& reported_position() const { return _net_pos; }
    float reported_yaw() const { return _net_yaw; }
    // The ship moved by `m` under the figure: it and its reported spot move along.
    void carry(const eng::Transform3D& m);
    void play_swing(bool charged);
    void say(const std::string& text);
    void set_revive_progress(double p);
    // Damage the host's world does to the figure goes to its owner ("hurt").
    void remote_hurt(double amount, const eng::Vec3& from) override;
    bool is_down() const override { return down; }
    eng::Vec3 head_position() const;
    // The top of the highest label over the figure (its speech bubble while it shows, else its name).
    eng::Vec3 overhead_top();
    double hp_ratio() const override;
    std::string shown_name() const override { return nick; }
    // The look this figure is built from: [colour, hat, role] wrapped into range.
    std::vector<int> look_used() const;
    static eng::Color color_for(int id);
    // ease(x, e) of the swing curves.
    static float ease(float x, float e);

    // Read-outs for the overlay, the network layer and tests.
    const AvatarModel& model() const { return _model; }
    float down_weight() const { return _down_w; }
    double swing_progress() const { return _swing_t; }
    float gait_speed() const { return _spd; }
    float airborne() const { return _air; }
    float hurt_flash() const { return _flash; }
    double hurt_seen() const { return _hurt_seen; }
    float bar_opacity() const { return _bar_a; }
    eng::Label3D* name_label() const { return _name; }
    eng::Label3D* bubble_label() const { return _bubble; }
    eng::MeshInstance3D* bar() const { return _bar; }
    eng::ShaderMaterial* bar_material() const { return _bar_mat.get(); }

    void _enter_tree() override;
    void _exit_tree() override;
    void _process(double delta) override;

private:
    void _build();
    void _refresh_name();
    void _start_down_tween();
    void _overhead(double delta);
    void _follow(double delta);
    void _animate(double delta);
    void _footsteps();
    void _keep_screen_size(eng::Label3D* l, const eng::Vec3& cam, float fov_deg) const;

    eng::Vec3 _net_pos{0.0f};
    float _net_yaw = 0.0f;
    float _net_pitch = 0.0f;
    bool _has_state = false;
    AvatarModel _model;
    bool _built = false;
    double _t = 0.0;
    double _phase = 0.0;
    float _spd = 0.0f;
    float _air = 0.0f;
    double _swing_t = -1.0;
    double _swing_len = SWING_TIME;
    bool _swing_heavy = false;
    float _down_w = 0.0f;
    float _flash = 0.0f;
    long _last_step = 0;
    double _hurt_seen = -100.0;
    float _neck_pitch = 0.0f;
    double _revive_lapse = 0.0;
    double _bubble_t = 0.0;
    float _bar_a = 0.0f;
    std::shared_ptr<eng::Tween> _down_tween;
    eng::Label3D* _name = nullptr;
    eng::Label3D* _bubble = nullptr;
    eng::MeshInstance3D* _bar = nullptr;
    std::shared_ptr<eng::ShaderMaterial> _bar_mat;
};

}  // namespace game
