#pragma once
// A headless run for the world's objects: the core singletons, a world node and a local player
// that records view shakes, stepped on fixed frames.
#include <string>
#include <vector>

#include "game/core/capabilities.h"
#include "game/core/core_fixture.h"
#include "game/gather/log3d.h"

namespace gather_test {

class ShakyPlayer : public eng::Node3D, public game::PlayerLink {
public:
    std::vector<double> shakes;
    void on_hurt(const eng::Vec3&, double) override {}
    void shake(double s) override { shakes.push_back(s); }
};

struct Sent {
    int target;
    std::string type;
    eng::Array args;
};

class GatherFixture : public game_test::CoreFixture {
public:
    GatherFixture() : CoreFixture({.world = true}) {}
    void SetUp() override;
    void run(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60.0 + 0.5); ++i) tree->step_frame(1.0 / 60.0);
    }
    std::vector<game::Log3D*> pickups() const {
        std::vector<game::Log3D*> out;
        for (const auto& c : world->children())
            if (auto* l = dynamic_cast<game::Log3D*>(c.get()); l && !l->is_queued_for_deletion()) out.push_back(l);
        return out;
    }
    int sent_of(const std::string& type) const {
        int n = 0;
        for (const Sent& s : sent) n += s.type == type;
        return n;
    }
    ShakyPlayer* player = nullptr;
    std::vector<Sent> sent;
};

}  // namespace gather_test
