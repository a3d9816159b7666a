/*
 * Pictures of two harvestable spots and a washed-up bottle, each judged by counting or averaging
 * pixel colours. The forage test photographs a hive and a bush before and after harvest() and
 * compares each pair by colour count, so the camera must not move between the two pictures. The
 * bottle test compares a patch on the beam with one beside it in a single picture. Both set the
 * hour by hand, because the colour limits only fit a known light.
 */
#include "render/game/game_render_fixture.h"

#include <cmath>
#include <string>

#include "game/core/game_state.h"
#include "game/gather/bottle.h"
#include "game/gather/forage.h"
#include "game/gather/forage_service.h"
#include "game/gather/log3d.h"
#include "game/gather/notes.h"
#include "game/scenes/game_scene.h"
#include "game/world/day_cycle.h"
#include "game/world/island3d.h"

using namespace render_test;
using game::RunState;

namespace {

class ForageRenderTest : public RunRenderTest {
public:
    void SetUp() override {
        RunRenderTest::SetUp();
        if (skipped()) return;
        cam->fov = 60.0f;
    }
    // Holds the clock at that phase and moment.
    void at_phase(int phase, double t) {
        // The phase is held both in the game state and in the cycle, so both are set together;
        // apply_look then brings the light to that moment without a frame having to pass.
        gs->phase = phase;
        game::DayCycle* c = scene->cycle();
        c->phase = phase;
        c->t = t;
        c->apply_look();
    }
    // Handles whose spot is gone are skipped; a null result means none of that kind stands, so
    // callers assert before using it.
    game::Forage* first(const char* kind) const {
        for (const auto& h : game::ForageService::inst.get()->forage)
            if (h.get() && h->kind == kind) return h.get();
        return nullptr;
    }
    void clear_pickups() {
        for (const auto& c : scene->world->children())
            if (dynamic_cast<game::Log3D*>(c.get())) c->queue_free();
        // queue_free leaves the removal to the frame step, so without it the next picture would
        // still show the logs.
        tree->step_frame(1.0 / 60.0);
    }
    // The camera 3.2 m before the spot's front, a little above, looking at its middle.
    void face(game::Forage* f, float up, float dist = 3.2f, float above = 0.6f) {
        const Vec3 p = f->get_global_position();
        const Vec3 fwd = f->get_global_basis().z();
        // The facing's vertical part is dropped, so a tilted spot does not lift or sink the eye.
        // For the hive (up 1.0) the eye is 1.6 m above its origin, looking at 1.0 m.
        const Vec3 eye = p + Vec3(fwd.x, 0.0f, fwd.z) * dist + Vec3(0.0f, up + above, 0.0f);
        cam->look_at_from_position(eye, p + Vec3(0.0f, up, 0.0f));
    }
};

int count_px(const Image& img, bool (*pred)(const Color&)) {
    int n = 0;
    for (int y = 0; y < img.get_height(); ++y)
        for (int x = 0; x < img.get_width(); ++x) n += pred(img.get_pixel(x, y));
    return n;
}
bool honey(const Color& c) { return c.r > 0.75f && c.g > 0.45f && c.g < 0.85f && c.b < 0.3f; }
bool berry(const Color& c) { return c.r > 0.45f && c.g < 0.2f && c.b < 0.3f && c.r > 2.5f * c.g; }

}  // namespace

// A full hive by day: its combs glow at the entrance and the bees swarm yellow round it; robbed, both go.
TEST_F(ForageRenderTest, HiveWithBeesAndABush) {
    at_phase(RunState::DAY, 60.0);
    game::Forage* hive = first("hive");
    game::Forage* bush = first("berry");
    ASSERT_TRUE(hive && bush);
    for (int i = 0; i < 90; ++i) tree->step_frame(1.0 / 60.0);
    face(hive, 1.0f);
    const IVec2 size(480, 270);
    Image full = render("forage_hive_full", size, 2);
    const int gold = count_px(full, honey);
    EXPECT_GT(gold, 150) << "combs and bees";
    hive->harvest();
    for (int i = 0; i < 150; ++i) tree->step_frame(1.0 / 60.0);  // the bees' last flights end
    clear_pickups();
    Image empty = render("forage_hive_taken", size, 2);
    // The limit scales with the first count, in whole numbers: 151 gold pixels before allow at
    // most 36 after.
    EXPECT_LT(count_px(empty, honey), gold / 4) << "no combs, no bees";

    face(bush, 0.5f, 2.2f, 1.6f);
    Image b = render("forage_bush", size, 2);
    const int red = count_px(b, berry);
    EXPECT_GT(red, 40) << "raspberries on the bush";
    bush->harvest();
    clear_pickups();
    Image bare = render("forage_bush_taken", size, 2);
    EXPECT_LT(count_px(bare, berry), red / 4);
}

// At dusk the morning's bottle is found by its beam: a warm column standing over the water.
TEST_F(ForageRenderTest, BottleBeamAtDusk) {
    for (int i = 0; i < 200; ++i) tree->step_frame(1.0 / 60.0);  // the first wash, 3 s in
    game::Notes* notes = nullptr;
    for (const auto& c : scene->children())
        if (auto* n = dynamic_cast<game::Notes*>(c.get())) notes = n;
    ASSERT_TRUE(notes);
    // Fatal, since front() on an empty list is undefined.
    ASSERT_FALSE(notes->bottles().empty());
    game::Bottle* b = notes->bottles().front();
    at_phase(RunState::EVENING, 17.0);
    tree->step_frame(1.0 / 60.0);
    const Vec3 p = b->get_global_position();
    const Vec3 c = scene->island->spawn_point;
    const Vec3 in = glm::normalize(Vec3(c.x - p.x, 0.0f, c.z - p.z));
    // From the sea, with the darkening shore behind it.
    cam->look_at_from_position(p - in * 12.0f + Vec3(0.0f, 2.5f, 0.0f), p + Vec3(0.0f, 4.0f, 0.0f));
    const IVec2 size(480, 270);
    Image img = render("bottle_beam_dusk", size, 2);
    bool front = false;
    const Vec2 s = cam->unproject_position(p + Vec3(0.0f, 5.0f, 0.0f), size, &front);
    ASSERT_TRUE(front);
    // The camera aims along the beam's upright plane, so s.x is about 240: this patch spans 237 to
    // 242, the other starts at 280.
    const Color beam = mean(img, int(s.x) - 3, int(s.y) - 10, 6, 20);
    const Color beside = mean(img, int(s.x) + 40, int(s.y) - 10, 6, 20);
    EXPECT_GT(beam.r, beside.r + 0.05f) << "the beam stands out against the dusk";
    EXPECT_GE(beam.r, beam.b) << "warm";
}
