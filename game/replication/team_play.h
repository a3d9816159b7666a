#pragma once
// TeamPlay: what teammates do for each other in a networked run. Raising a downed teammate by holding
// the interact key, handing over resources, quick phrases, pings with edge arrows toward teammates and
// pings, a feed of short team lines, and the exchange of every member's end-of-run record. One lives
// under NetGame in every networked run; it draws on the team overlay and keeps running while paused.
#include <array>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/signal.h"
#include "engine/core/variant.h"
#include "engine/scene/node.h"
#include "game/net/msg_team.h"

namespace eng {
class Button;
class CanvasLayer;
class ColorRect;
class Control;
class InputEvent;
class Label;
class Label3D;
class MeshInstance3D;
class Node3D;
class StandardMaterial;
class VBoxContainer;
}  // namespace eng

namespace game {

class DrawnControl;
class Message;
class NetGame;
class RemotePlayer;

// Records by member in the order they first arrived; a newer record of a member keeps its place, so
// ties are told in one order on every refresh.
class TeamRecords {
public:
    void put(int peer, const eng::Dictionary& rec);
    const eng::Dictionary* find(int peer) const;
    const std::vector<std::pair<int, eng::Dictionary>>& list() const { return _list; }
    std::size_t size() const { return _list.size(); }
    bool empty() const { return _list.empty(); }
    void clear() { _list.clear(); }

private:
    std::vector<std::pair<int, eng::Dictionary>> _list;
};

class TeamPlay : public eng::Node {
public:
    static constexpr double REVIVE_TIME = 3.0;
    static constexpr float REVIVE_DIST = 2.4f;
    // A "revive" counts only from a member whose figure lies this near here: the reviver's own
    // reach plus what the player stream's lag can put between two views of one place.
    static constexpr float REVIVE_TRUST = REVIVE_DIST + 2.0f;
    static constexpr double REVIVE_HP = 40.0;
    static constexpr float GIVE_DIST = 4.0f;
    static constexpr double PING_LIFE = 10.0;
    static constexpr float PING_RANGE = 90.0f;
    static constexpr double PING_COOLDOWN = 0.4;
    static constexpr double RV_EVERY = 0.2;  // progress while a hold lasts
    static constexpr double RV_LAPSE = 0.5;  // the downed player forgets its reviver without news
    static constexpr double HIT_DROP = 0.5;  // hit points lost in one frame that break a hold
    static constexpr double PHRASE_TIME = 5.0;
    static constexpr double FEED_LIFE = 8.0;
    static constexpr std::size_t FEED_MAX = 6;
    // The feed's bottom edge above the screen's, clear of the camp and health bars, and its gap above
    // whatever the overlay shows over them.
    static constexpr float FEED_BOTTOM = 104.0f, FEED_GAP = 4.0f;
    // The column's right edge from the screen's left as built; the overlay may narrow it.
    static constexpr float FEED_RIGHT = 620.0f;
    static constexpr int GIFT_MAX = proto::msg::MAX_GIFT;  // the most a receiver takes in one gift
    static constexpr float ARROW_INSET = 48.0f;
    static constexpr float BAR_W = 220.0f, BAR_H = 14.0f;  // the revive bar under the crosshair
    static const std::array<const char*, 5> PHRASES;
    static const std::array<const char*, 4> KINDS;
    static const std::array<int, 3> GIVE_STEPS;  // then "Всё"

    TeamPlay();
    ~TeamPlay() override;
    static inline TeamPlay* inst = nullptr;

    // Keeps the replication, registers the team handlers (after NetGame's), follows the run's end and
    // builds the overlay.
    void setup(NetGame* net_game);

    // Shared state read by the team summary.
    TeamRecords team_stats;
    eng::Signal<> stats_updated;

    // ---- acting, reviving ----
    // The downed avatar nearest the local player and nearer than REVIVE_DIST, else null.
    RemotePlayer* downed_near() const;
    std::string revive_status_text() const;
    void finish_revive(int peer);
    int rev_target() const { return _rev_target; }
    double rev_time() const { return _rev_t; }
    int rev_by() const { return _rev_by; }
    double rev_by_pct() const { return _rev_by_pct; }

    // ---- giving ----
    // The standing teammate in view and reach that [G] would give to; 0 for none.
    int give_focus() const { return _focus_give; }
    void open_give(int peer);
    void close_give();
    bool give_open() const { return _give_peer != 0; }
    int give_peer() const { return _give_peer; }
    bool give(int peer, const std::string& kind, int n);
    // Gifts sent to that teammate that it has not confirmed yet.
    std::size_t unconfirmed_gifts(int peer) const;
    // The panel's buttons of one kind ("1", "5", "10", "Всё"): enabled or not, as shown.
    std::vector<bool> give_buttons(const std::string& kind) const;

    // ---- phrases and the feed ----
    void say(int idx);
    void toggle_phrases();
    bool phrases_open() const;
    void feed(const std::string& text, const eng::Color& col = eng::Color(0.97f, 0.93f, 0.85f), double life = FEED_LIFE);
    std::vector<std::string> feed_lines() const;
    // The feed's column, which grows upward from its bottom edge.
    eng::Control* feed_column() const;
    // Set by the overlay every frame: how far above the bottom its own lines of the lower-left corner
    // reach (the heal line while it shows), 0 with none. The feed stands above them.
    float feed_floor = 0.0f;
    // Set by the overlay every frame: how far from the screen's left edge the feed's lines may reach
    // (short of the hotbar at the bottom centre), 0 for as built. Longer lines wrap.
    float feed_right = 0.0f;
    std::string prompt_text() const;
    std::string revive_label_text() const;
    float revive_bar() const;  // 0 .. 100 while the local hold shows, else -1

    // ---- pings ----
    struct Ping {
        eng::Handle<eng::Node3D> marker;  // under the world, which may go first
        eng::MeshInstance3D* cone = nullptr;
        eng::Label3D* text = nullptr;
        std::shared_ptr<eng::StandardMaterial> mat;
        std::string kind;
        eng::Handle<eng::Node3D> follow;
        bool following = false;
        double left = PING_LIFE;
        eng::Color color;
    };
    void ping_aim();
    void send_ping(const std::string& kind, const eng::Vec3& pos, int enemy_id = 0);
    const std::map<int, Ping>& pings() const { return _pings; }
    double ping_cooldown() const { return _ping_cd; }
    // A kind's title over its marker, and the marker's colour for that member.
    static std::string ping_title(const std::string& kind);
    eng::Color ping_color(int peer, const std::string& kind) const;

    // One edge arrow for a point, on a layer of `view` pixels: where its triangle points from and in
    // which screen direction, or nothing when the point shows inside the inset.
    struct Arrow {
        eng::Vec2 base{0.0f};
        eng::Vec2 dir{0.0f, 1.0f};
        float dist = 0.0f;
    };
    static bool edge_arrow(const eng::Transform3D& cam, float fov_deg, eng::Vec2 view, const eng::Vec3& point, Arrow& out);
    struct ShownArrow {
        Arrow arrow;
        eng::Color color;
        std::string text;
        float scale = 1.0f;
    };
    // The arrows drawn this frame.
    const std::vector<ShownArrow>& arrows() const { return _arrows; }

    void _process(double delta) override;
    void _input(eng::InputEvent& e) override;
    void _unhandled_input(eng::InputEvent& e) override;
    void _exit_tree() override;

private:
    NetGame* _ng = nullptr;
    bool _can_act() const;
    RemotePlayer* _teammate_in_view() const;
    void _place_ping(int peer, const std::string& kind, const eng::Vec3& pos, int enemy_id);
    std::string _nick(int peer) const;
    RemotePlayer* _avatar(int peer) const;
    bool _register();
    void _send_stats();

    // Handlers of the team messages.
    bool _h_rv(const Message& m);
    bool _h_revive(const Message& m);
    bool _h_revived(const Message& m);
    bool _h_give(const Message& m);
    bool _h_gift_taken(const Message& m);
    // The teammate left: what it never confirmed comes back.
    void _refund_gifts(int peer);
    bool _h_ping(const Message& m);
    bool _h_say(const Message& m);
    bool _h_stats(const Message& m);

    void _update_revive(double delta);
    void _update_prompt();
    void _update_pings(double delta);
    void _update_feed(double delta);
    void _show_phrase(int peer, int idx);
    void _remove_ping(int peer);
    void _collect_arrows();

    // The overlay (team_play_overlay.cpp).
    void _build_overlay();
    void _refresh_give_rows();
    void _draw_arrows(DrawnControl& c) const;

    int _rev_target = 0;
    double _rev_t = 0.0;
    double _rev_hp = 0.0;
    double _rev_send = 0.0;
    int _rev_by = 0;
    double _rev_by_pct = 0.0;
    double _rev_by_t = 0.0;
    bool _rev_bar_on = false;

    int _give_peer = 0;
    int _focus_give = 0;
    std::map<int, std::deque<std::pair<std::string, int>>> _unconfirmed;
    double _phr_t = 0.0;
    double _ping_cd = 0.0;
    std::map<int, Ping> _pings;
    std::vector<ShownArrow> _arrows;
    struct FeedLine {
        eng::Label* label = nullptr;
        double left = 0.0;
    };
    std::vector<FeedLine> _feed;
    std::string _prompt;

    eng::CanvasLayer* _layer = nullptr;
    eng::Label* _prompt_label = nullptr;
    eng::ColorRect* _bar_bg = nullptr;
    eng::ColorRect* _bar_fill = nullptr;
    eng::Label* _rev_label = nullptr;
    eng::VBoxContainer* _feed_box = nullptr;
    eng::Control* _phrase_panel = nullptr;
    eng::Control* _give_panel = nullptr;
    eng::Label* _give_title = nullptr;
    eng::VBoxContainer* _give_rows = nullptr;
    DrawnControl* _arrow_layer = nullptr;
};

}  // namespace game
