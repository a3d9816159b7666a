#pragma once
// The players' campfire camp: fire, tents, walls, rug, alarm and the heal radius. Its fall ends the
// run; it stays as a ruin.
#include <string>

#include "game/build/structure.h"
#include "game/core/services.h"

namespace eng {
class OmniLight3D;
class AudioPlayer3D;
}  // namespace eng

namespace game {

class GameState;

class Camp : public Structure, public CampLink {
public:
    static constexpr double BASE_HP = 400.0;
    static constexpr double WALL_HP = 150.0;
    static constexpr double RUG_HP = 100.0;
    static constexpr double REPAIR_AMOUNT = 0.4;  // a bought repair, of the maximum
    static constexpr double HEAL_RADIUS = 5.0;
    static constexpr double ALARM_EVERY = 9.0;

    Camp();
    ~Camp() override;
    // The run's camp (the one GameState links to) when it is a Camp, else null.
    static Camp* of(const GameState* gs);

    int level = 0;  // wall levels built, 0..2

    void upgrade_walls();
    void repair(double frac) override;
    void destroy() override;
    // Once per run: more hit points, faster and wider healing.
    static void lay_rug(int by);
    static double heal_radius();  // 5 m, 8 m with the rug
    static double heal_mult();    // 1, 2 with the rug

    int wall_level() const override { return level; }
    void rug_laid() override;

    void _process(double delta) override;

protected:
    void _build() override;
    void _on_damaged(double amount, const eng::Vec3& from) override;
    void _on_flooded() override;

private:
    void _show_rug();
    void _emit_hp();

    eng::OmniLight3D* _light = nullptr;
    eng::Node3D* _fire = nullptr;
    eng::AudioPlayer3D* _fire_snd = nullptr;
    eng::Node3D* _walls = nullptr;
    eng::Node3D* _flag = nullptr;
    double _last_alarm = -100.0;
};

}  // namespace game
