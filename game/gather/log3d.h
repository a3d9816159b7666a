#pragma once
// Log3D: the one pickup of every resource. Thrown by whatever yields resources, it flies, bounces on
// the terrain and rests; once older than 0.7 s it is drawn to its owner within MAGNET metres. Only the
// owner's own copy is collected and credited; other peers' copies fly to the owner's avatar and vanish.
// No physics body: it integrates against the island's height itself.
#include <memory>
#include <string>

#include "engine/core/color.h"
#include "engine/core/math.h"
#include "engine/scene/node3d.h"

namespace game {

class Log3D : public eng::Node3D {
public:
    static constexpr float MAGNET = 3.2f;
    static constexpr double MAGNET_AGE = 0.7;   // s before the magnet takes it
    static constexpr double ORPHAN_AGE = 30.0;  // s before another peer's copy without its owner goes
    static constexpr float GROUND_LIFT = 0.16f;
    static constexpr float GRAVITY = 18.0f;
    static constexpr float BOUNCE_SPEED = 1.5f;  // m/s of fall above which it bounces
    // Uncollected pickups do not pile up: one left lying MERGE_AGE seconds joins the oldest such one of
    // its kind and owner within MERGE_RADIUS, and past CAP resting ones on this peer the oldest goes.
    static constexpr double MERGE_AGE = 20.0;
    static constexpr float MERGE_RADIUS = 2.5f;
    static constexpr int CAP = 150;
    static constexpr const char* GROUP = "pickups";

    Log3D() : eng::Node3D("Log3D") {}
    explicit Log3D(std::string k) : eng::Node3D("Log3D"), kind(std::move(k)) {}

    int owner_peer = -1;  // -1: whichever peer runs this copy
    eng::Vec3 velocity{0.0f};
    std::string kind = "wood";
    int count = 1;  // pickups of its kind merged into this one

    // The look of a kind: pieces and the colour of its floating text.
    struct Look {
        int pieces;
        eng::Color text;
    };
    static Look look_of(const std::string& kind);
    // "+1 монета", "+3 монеты", "+2 дерево", ...
    static std::string collect_text(const std::string& kind, int n);
    // A pickup of every resource with its look, outside the tree, for the warm-up of a run's first picture.
    static std::unique_ptr<eng::Node> every_kind();

    // This peer's copy is the owner's.
    bool is_mine() const;
    // Whom it flies to: the local player for the owner's copy, else the owner's avatar (or null).
    eng::Node3D* target_body() const;
    bool is_resting() const { return _rest; }
    double age() const { return _age; }
    // The kind its look was built for; it follows `kind` on the next frame when that changes.
    const std::string& look_kind() const { return _look_kind; }

    void _enter_tree() override;
    void _process(double delta) override;

private:
    void _build_look();
    void _collect();
    void _merge();
    void _keep_to_cap();
    float _ground() const;

    eng::Vec3 _spin{0.0f};
    double _age = 0.0;
    bool _rest = false;
    bool _merge_tried = false;
    eng::Node3D* _visual = nullptr;
    std::string _look_kind;
};

}  // namespace game
