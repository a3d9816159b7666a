/*
 * Forage spots made through the service are struck, harvested, drowned and moved, and the tests
 * read the result from three shared places: the game state, the pickups lying in the world, and
 * the messages that the fixture's transport records. Spots get net ids in the order they are made,
 * starting at 0, and messages name a spot by that id. The day and phase are set by hand before
 * each action, because harvests, stings and refills depend on them. Host and client cases differ
 * in who may empty a spot: the host decides, while a client asks and waits.
 */
#include "game/gather/forage.h"

#include <gtest/gtest.h>

#include <map>

#include "engine/physics/static_body3d.h"
#include "engine/render/cpu_particles3d.h"
#include "engine/render/mesh_instance3d.h"
#include "game/gather/forage_service.h"
#include "game/gather/gather_fixture.h"
#include "game/net/msg_gather.h"
#include "game/world/flood.h"
#include "game/core/game_state.h"
#include "game/net/net.h"

using eng::Vec3;
using game::Forage;
using game::ForageService;
namespace msg = game::proto::msg;

namespace {

class ForageTest : public gather_test::GatherFixture {
public:
    void SetUp() override {
        GatherFixture::SetUp();
        // The base SetUp has to run first, since the service is added to the world that it uses.
        service = world->add<ForageService>();
    }
    Forage* make(const char* kind, const Vec3& at = Vec3(0.0f)) {
        Forage* f = service->add(kind);
        f->set_global_position(at);
        return f;
    }
    // Day and phase are written before the signal goes out, so whatever it calls already reads the
    // new morning. No frame is stepped.
    void dawn(int day) {
        gs->day = day;
        gs->phase = game::GameState::DAWN;
        gs->phase_changed.emit(game::GameState::DAWN);
    }
    // Counts pickup nodes and not their count fields, so a merged pickup would count as one. The
    // tests that use it step no frames between harvest and count, which leaves no time for
    // merging.
    std::map<std::string, int> drops_by_owner(int owner) const {
        std::map<std::string, int> out;
        for (auto* l : pickups())
            if (l->owner_peer == owner) ++out[l->kind];
        return out;
    }
    void flat_island() {
        island = add_node<game_test::FlatIsland>();
        gs->set_island(island);
    }
    ForageService* service = nullptr;
    game_test::FlatIsland* island = nullptr;
};

TEST_F(ForageTest, RefillTable) {
    struct Case {
        const char* kind;
        int taken, dawn;
        bool drowned, full;
    };
    // A bush taken on day 3 is still empty at a dawn of day 3 and full at day 4. Hive and nest are
    // empty at day 4 and full at day 5, so they need two days. The drowned rows wait 6 and 19 days
    // and stay empty: time alone does not refill them.
    const Case cases[] = {
        {"berry", 3, 3, false, false}, {"berry", 3, 4, false, true},     {"hive", 3, 4, false, false},
        {"hive", 3, 5, false, true},   {"gullnest", 3, 4, false, false}, {"gullnest", 3, 5, false, true},
        {"berry", 3, 9, true, false},  {"hive", 1, 20, true, false},
    };
    for (const Case& c : cases) {
        Forage* f = make(c.kind);
        // The day must be set before the harvest, which stamps it on the spot as taken_day. Spots
        // of earlier rows stay in the world, but the checks look only at the new one.
        gs->day = c.taken;
        f->harvest();
        ASSERT_FALSE(f->full);
        EXPECT_FALSE(f->fruit_shown());
        f->drowned = c.drowned;
        dawn(c.dawn);
        EXPECT_EQ(f->full, c.full) << c.kind << " taken " << c.taken << " dawn " << c.dawn << " drowned " << c.drowned;
        EXPECT_EQ(f->fruit_shown(), c.full) << c.kind;
    }
    // Only a dawn refills: the day after does nothing.
    Forage* f = make("berry");
    gs->day = 1;
    f->harvest();
    // Four days after the harvest is more than the one day a bush needs, so only the phase can
    // hold the refill back here.
    gs->day = 5;
    gs->phase = game::GameState::DAY;
    gs->phase_changed.emit(game::GameState::DAY);
    EXPECT_FALSE(f->full);
}

// The bees sting before the host decides: a client is stung for a request the host may refuse.
TEST_F(ForageTest, StrikeTable) {
    enum Role { ALONE, HOST, CLIENT };
    struct Case {
        int phase;
        bool ready;
        Role role;
        bool stung, took, asked, told, result;
    };
    const int D = game::GameState::DAY, E = game::GameState::EVENING, N = game::GameState::NIGHT, W = game::GameState::DAWN;
    // Bees sting by day and in the evening, not at night or dawn, and only from a ready hive.
    // Taking the first CLIENT row: the player is stung, nothing drops, one FORAGE goes out, no
    // FORAGED does, and hit returns true although the host has not answered yet.
    const Case cases[] = {
        {D, true, ALONE, true, true, false, false, true},     {E, true, ALONE, true, true, false, false, true},
        {N, true, ALONE, false, true, false, false, true},    {W, true, ALONE, false, true, false, false, true},
        {D, false, ALONE, false, false, false, false, false}, {N, false, HOST, false, false, false, false, false},
        {D, true, HOST, true, true, false, true, true},       {N, true, HOST, false, true, false, true, true},
        {D, true, CLIENT, true, false, true, false, true},    {E, true, CLIENT, true, false, true, false, true},
        {W, true, CLIENT, false, false, true, false, true},   {D, false, CLIENT, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        // Brings the health back to MAX_HP, so a sting from one row does not show up in the next.
        gs->reset();
        net->active = net->in_room = c.role != ALONE;
        if (c.role != ALONE) networked(2, c.role == CLIENT);
        gs->phase = c.phase;
        // Cleared after the network setup, so the counts below cover this row's hive alone.
        sent.clear();
        Forage* hive = make("hive");
        // Emptying the hive directly sends no FORAGED: the HOST row with an empty hive still
        // expects none. The pickup count is taken afterwards, so only what the hit itself drops is
        // measured.
        if (!c.ready) hive->harvest();
        const size_t before = pickups().size();
        const bool r = hive->hit(Vec3(0.0f, 1.0f, 0.4f));
        EXPECT_EQ(r, c.result) << "phase " << c.phase << " role " << c.role;
        EXPECT_DOUBLE_EQ(gs->hp, c.stung ? game::GameState::MAX_HP - Forage::STING : game::GameState::MAX_HP)
            << "phase " << c.phase << " role " << c.role;
        EXPECT_EQ(pickups().size() - before, c.took ? 2u : 0u) << "phase " << c.phase << " role " << c.role;
        EXPECT_EQ(sent_of(msg::FORAGE), c.asked ? 1 : 0);
        EXPECT_EQ(sent_of(msg::FORAGED), c.told ? 1 : 0);
        if (c.role == CLIENT && c.ready) {
            EXPECT_TRUE(hive->full) << "a client's copy waits for the host";
        }
        // Holds for each row, the refused ones included: even an empty hive shakes when struck.
        EXPECT_GT(hive->shake_left(), 0.9);
    }
}

TEST_F(ForageTest, HarvestYieldsAndOwnersAndNoStingForBushes) {
    gs->phase = game::GameState::DAY;
    networked(3);
    Forage* bush = make("berry");
    Forage* nest = make("gullnest", Vec3(5.0f, 0.0f, 0.0f));
    Forage* hive = make("hive", Vec3(9.0f, 0.0f, 0.0f));
    // The phase is DAY, when a hive would sting, so the unchanged health below shows that a bush
    // has no bees.
    EXPECT_TRUE(bush->hit(Vec3(0.0f, 0.5f, 0.0f)));
    EXPECT_DOUBLE_EQ(gs->hp, game::GameState::MAX_HP);
    // Asks for the host's decision directly, without a message. The first argument is the asking
    // peer, and the drops belong to that peer and not to the host.
    ASSERT_TRUE(service->host_forage(3, nest->net_id));
    ASSERT_TRUE(service->host_forage(2, hive->net_id));
    EXPECT_EQ(drops_by_owner(1), (std::map<std::string, int>{{"berries", 3}}));
    EXPECT_EQ(drops_by_owner(3), (std::map<std::string, int>{{"eggs", 2}}));
    EXPECT_EQ(drops_by_owner(2), (std::map<std::string, int>{{"honey", 2}}));
    // The host's own harvest and each granted request tell every other member who took it.
    std::vector<std::pair<int64_t, int64_t>> told;
    for (const auto& s : sent)
        if (s.type == msg::FORAGED) {
            EXPECT_EQ(s.target, 0);
            told.emplace_back(s.args[0].as_int(), s.args[1].as_int());
        }
    // Each pair is a net id and the peer who took the spot: bush 0 went to the host itself, peer
    // 1, nest 1 to peer 3 and hive 2 to peer 2.
    EXPECT_EQ(told, (std::vector<std::pair<int64_t, int64_t>>{{0, 1}, {1, 3}, {2, 2}}));
    // A second request for a taken spot, or one out of the list, is refused without an answer.
    sent.clear();
    EXPECT_FALSE(service->host_forage(2, hive->net_id));
    // With three spots the valid ids are 0 to 2, so 99 and -1 try both ends of the range.
    EXPECT_FALSE(service->host_forage(2, 99));
    EXPECT_FALSE(service->host_forage(2, -1));
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(hive->taken_day, gs->day);
}

TEST_F(ForageTest, HostWordHarvestsTheClientsCopy) {
    networked(2, true);
    ForageService::register_handlers(*net);
    Forage* bush = make("berry");
    // The arguments are the net id and the taker. Here the taker is this client, peer 2, so the
    // three berries on its side carry its own number.
    ASSERT_TRUE(net->receive(1, msg::FORAGED, {bush->net_id, 2}));
    EXPECT_EQ(net->dropped, 0);
    EXPECT_FALSE(bush->full);
    EXPECT_EQ(drops_by_owner(2).at("berries"), 3);
    // Out of the list, or not from the host: dropped; for a taken spot nothing more happens.
    net->receive(1, msg::FORAGED, {7, 2});
    net->receive(3, msg::FORAGED, {bush->net_id, 3});
    EXPECT_EQ(net->dropped, 2);
    // A well-formed word from the host about a spot already empty: the three pickups of the first
    // harvest remain the only ones, and peer 1 gets none.
    net->receive(1, msg::FORAGED, {bush->net_id, 1});
    EXPECT_EQ(pickups().size(), 3u);
}

TEST_F(ForageTest, HostGrantsTheFirstOfTwoRequests) {
    networked(3);
    ForageService::register_handlers(*net);
    Forage* bush = make("berry");
    net->receive(2, msg::FORAGE, {bush->net_id});
    net->receive(3, msg::FORAGE, {bush->net_id});
    net->receive(3, msg::FORAGE, {40});
    // The late request for the taken bush counts as dropped, just like the one for the unknown id
    // 40.
    EXPECT_EQ(net->dropped, 2);
    EXPECT_EQ(drops_by_owner(2).at("berries"), 3);
    EXPECT_EQ(drops_by_owner(3).size(), 0u);
    EXPECT_EQ(sent_of(msg::FORAGED), 1);
}

TEST_F(ForageTest, DrownsBelowTheSeaAndComesBackWhenRelocated) {
    flat_island();  // ground at 2 m
    Forage* nest = make("gullnest");
    Forage* hive = make("hive", Vec3(3.0f, 0.0f, 0.0f));
    ASSERT_EQ(nest->body()->get_collision_layer(), Forage::STRUCK_LAYER);
    ASSERT_EQ(hive->body()->get_collision_layer(), Forage::SOLID_LAYER);
    game::Flood::cur = 1.94;  // 2.0 is not below 1.99
    // 1.6 s is 96 frames, enough for the test of every spot to come round at least once.
    run(1.6);
    EXPECT_FALSE(nest->drowned);
    // The margin over the sea is 0.05 m, so the limit is now 2.01 and the ground at 2.0 lies below
    // it.
    game::Flood::cur = 1.96;
    run(1.6);  // every spot is tested once in 90 frames
    for (Forage* f : {nest, hive}) {
        EXPECT_TRUE(f->drowned);
        EXPECT_FALSE(f->is_ready());
        EXPECT_FALSE(f->is_visible());
        EXPECT_EQ(f->body()->get_collision_layer(), 0u);
        EXPECT_FALSE(f->hit(Vec3(0.0f)));
    }
    dawn(10);
    // Nobody harvested this nest, yet after drowning it is not full, and a dawn does not change
    // that.
    EXPECT_FALSE(nest->full);
    gs->day = 4;
    nest->taken_day = 3;
    // Taken on day 3 and now day 4, a nest would be a day short of its refill. Moving it fills it
    // at once all the same, and taken_day stays as it was.
    nest->relocate(Vec3(20.0f, 5.0f, 0.0f));
    EXPECT_TRUE(nest->is_ready());
    EXPECT_TRUE(nest->is_visible());
    EXPECT_TRUE(nest->fruit_shown());
    EXPECT_EQ(nest->body()->get_collision_layer(), Forage::STRUCK_LAYER);
    EXPECT_EQ(nest->taken_day, 3);
    EXPECT_EQ(nest->get_global_position(), Vec3(20.0f, 5.0f, 0.0f));
}

// Far off a model draws its round parts with fewer sides: every kind's leaves, log, roof, ring,
// berries and eggs; the hive's six-sided combs have nothing coarser.
TEST_F(ForageTest, MergedModelsCarryCoarseCopiesOfTheirRoundParts) {
    struct Case {
        const char* kind;
        const char* group;
        bool coarse;
    };
    const Case cases[] = {{"berry", "Parts", true}, {"berry", "Fruit", true},    {"hive", "Parts", true},
                          {"hive", "Fruit", false}, {"gullnest", "Parts", true}, {"gullnest", "Fruit", true}};
    for (const Case& c : cases) {
        Forage* f = make(c.kind);
        auto* group = f->find_child(c.group);
        ASSERT_TRUE(group) << c.kind << " " << c.group;
        ASSERT_EQ(group->get_child_count(), 1) << c.kind << " " << c.group << ": one merged mesh";
        auto* mi = dynamic_cast<eng::MeshInstance3D*>(group->get_child(0));
        ASSERT_TRUE(mi && mi->mesh);
        const eng::Mesh* coarse = mi->mesh->coarse();
        EXPECT_EQ(coarse != nullptr, c.coarse) << c.kind << " " << c.group;
        // The hive's Fruit row ends here, as it has no coarse copy to measure.
        if (!coarse) continue;
        EXPECT_LT(coarse->triangle_count(), mi->mesh->triangle_count() * 3 / 4) << c.kind << " " << c.group;
        // Switched at half a pixel of this: within a few centimetres it comes no nearer than ~20 m.
        EXPECT_GT(mi->mesh->coarse_error(), 0.0f);
        EXPECT_LT(mi->mesh->coarse_error(), 0.12f) << c.kind << " " << c.group;
    }
}

class Listener : public Forage::Listener {
public:
    std::vector<std::pair<int, int>> heard;
    void on_harvest(Forage& f, int by) override { heard.emplace_back(f.net_id, by); }
};

TEST_F(ForageTest, ListenerHearsEveryHarvestAndBeesFollowTheDay) {
    Listener l;
    Forage::listener = &l;
    Forage* hive = make("hive");
    make("berry")->harvest(4);
    hive->harvest();
    hive->harvest();  // empty: no second word
    // The listener pointer is static and l lives on this test's stack, so it has to be cleared
    // before l goes away.
    Forage::listener = nullptr;
    // Words come in harvest order: the bush was made second and has id 1, and a harvest without an
    // argument reports -1 as the taker.
    EXPECT_EQ(l.heard, (std::vector<std::pair<int, int>>{{1, 4}, {0, -1}}));

    Forage* busy = make("hive");
    for (int phase : {game::GameState::DAY, game::GameState::NIGHT}) {
        // Only the field is written and no signal is sent, so the bees must pick the phase up in
        // the three frames that follow.
        gs->phase = phase;
        run(0.05);
        EXPECT_EQ(busy->bees()->is_emitting(), phase == game::GameState::DAY);
    }
    gs->phase = game::GameState::DAY;
    busy->harvest();
    run(0.05);
    EXPECT_FALSE(busy->bees()->is_emitting()) << "no bees at an empty hive";
}

}  // namespace
