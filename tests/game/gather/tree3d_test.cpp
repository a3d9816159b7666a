/*
 * Takes trees through standing, falling, stump and regrowth, both alone and as host or client. The
 * tests build a tree with make(), fell it with hits_to_fell() and step the clock with run() to
 * reach the later states. A host applies hits, mirrors the remaining hit points and announces the
 * fall; a client shows its own hits, sends them on and falls or regrows when told to. The
 * remaining tests cover drop positions, message checks, shared foliage materials and the random
 * draws behind a tree's tint.
 */
#include "game/gather/tree3d.h"

#include <gtest/gtest.h>

#include "engine/physics/static_body3d.h"
#include "engine/render/mesh_instance3d.h"
#include "game/replication/net_game.h"
#include "game/net/msg_gather.h"
#include "game/gather/gather_fixture.h"
#include "game/net/net.h"

using eng::Vec3;
using game::Tree3D;
namespace msg = game::proto::msg;

namespace {

class TreeTest : public gather_test::GatherFixture {
public:
    // Size is overwritten after setup(), so a test that needs exact distances can fix it without
    // changing the draws setup() takes from the seed. The default of -1 keeps the size that
    // setup() drew.
    Tree3D* make(Tree3D::Kind k, float size = -1.0f, uint64_t seed = 3) {
        eng::Rng rng(seed);
        auto* t = world->add<Tree3D>();
        t->setup(k, rng);
        if (size > 0.0f) t->s = size;
        return t;
    }
    // Returns the number of hits it took. The cap of 100 ends the loop for a tree that stays
    // choppable, as on a client, and the result is then exactly 100.
    static int hits_to_fell(Tree3D* t, double damage) {
        int n = 0;
        while (t->is_choppable() && n < 100) {
            t->hit(damage, t->get_position() + Vec3(2.0f, 0.0f, 0.0f), t->get_position() + Vec3(0.3f, 1.0f, 0.0f));
            ++n;
        }
        return n;
    }
};

TEST_F(TreeTest, HitsToFellByKindAndAxe) {
    struct Case {
        Tree3D::Kind kind;
        bool ancient;
        double damage;
        int hits;
    };
    // Damage left over after the fall is lost, so the count rounds up: an oak has 8 hit points and
    // 7.0 leaves 1, hence two hits; an ancient oak has 24, and three hits of 7.0 leave 3, hence
    // four.
    const Case cases[] = {
        {Tree3D::OAK, false, 1.0, 8}, {Tree3D::OAK, false, 7.0, 2}, {Tree3D::OAK, true, 1.0, 24},
        {Tree3D::OAK, true, 7.0, 4},  {Tree3D::SNAG, false, 1.0, 5}, {Tree3D::PINE, false, 2.0, 4},
    };
    for (const Case& c : cases) {
        Tree3D* t = make(c.kind);
        if (c.ancient) t->make_ancient();
        EXPECT_EQ(hits_to_fell(t, c.damage), c.hits) << c.kind << " " << c.ancient << " " << c.damage;
        EXPECT_EQ(t->state, Tree3D::FALLING);
        EXPECT_FALSE(t->collider_on());
    }
}

TEST_F(TreeTest, DropsLieAlongTheFallLine) {
    Tree3D* pine = make(Tree3D::PINE, 1.0f);
    const Vec3 dir(1.0f, 0.0f, 0.0f);
    const auto pd = pine->drop_points(dir);
    ASSERT_EQ(pd.size(), 4u);
    // At size 1.0 a pine's four logs lie 1.12 m apart, starting one step from the trunk, and are
    // thrown from 0.6 m up.
    const float expect[] = {1.12f, 2.24f, 3.36f, 4.48f};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(pd[i].kind, "wood");
        EXPECT_NEAR(pd[i].at.x, expect[i], 1e-4f);
        EXPECT_NEAR(pd[i].at.y, 0.6f, 1e-5f);
    }
    Tree3D* snag = make(Tree3D::SNAG, 1.0f);
    const auto sd = snag->drop_points(dir);
    ASSERT_EQ(sd.size(), 3u);
    // The resin is a drop of its own at 0.78 m, nearer the trunk than the log listed before it, so
    // the list is not ordered by distance.
    EXPECT_NEAR(sd[0].at.x, 1.3f, 1e-4f);
    EXPECT_EQ(sd[1].kind, "resin");
    EXPECT_NEAR(sd[1].at.x, 0.78f, 1e-4f);
    EXPECT_NEAR(sd[2].at.x, 1.56f, 1e-4f);
    Tree3D* old = make(Tree3D::OAK, 1.0f);
    old->make_ancient();
    const auto od = old->drop_points(dir);
    ASSERT_EQ(od.size(), 5u);
    EXPECT_EQ(od[4].kind, "bigwood");
    EXPECT_NEAR(od[4].at.x, 5.4f * 0.75f, 1e-4f);
    // A hitter at the base: the tree falls toward -z.
    EXPECT_EQ(pine->fall_direction(pine->get_position()), Vec3(0.0f, 0.0f, -1.0f));
}

// Fall, landing, stump and regrowth on the frame clock.
TEST_F(TreeTest, FallLandsLogsThenStumpRegrowsWhenNobodyIsNear) {
    Tree3D* t = make(Tree3D::OAK);
    t->set_position(Vec3(0.0f));
    hits_to_fell(t, 10.0);
    // One hit of 10.0 fells the 8-point oak at once, so the clock starts with the fall: nothing is
    // dropped at 1.3 s, the logs are there by 1.5 s and the stump by 3 s.
    run(1.3);
    EXPECT_TRUE(pickups().empty());
    run(0.2);
    EXPECT_EQ(pickups().size(), 3u) << "the logs come when it lands";
    ASSERT_FALSE(player->shakes.empty());
    EXPECT_TRUE(t->model()->mesh) << "it falls in its own mesh";
    run(1.5);
    EXPECT_EQ(t->state, Tree3D::STUMP);
    EXPECT_EQ(t->model()->mesh, nullptr) << "a stump keeps none";
    run(Tree3D::REGROW_MIN - 1.0);
    EXPECT_EQ(t->state, Tree3D::STUMP) << "not before its shortest wait";
    player->set_position(Vec3(1.9f, 0.0f, 0.0f));
    // Together with the run before it this covers the longest wait, so only the player at 1.9 m
    // can still be holding the stump back.
    run(Tree3D::REGROW_MAX - Tree3D::REGROW_MIN + 1.0);
    EXPECT_EQ(t->state, Tree3D::STUMP) << "someone stands within 2 m";
    player->set_position(Vec3(3.0f, 0.0f, 0.0f));
    run(0.05);
    EXPECT_EQ(t->state, Tree3D::GROWING);
    EXPECT_TRUE(t->model()->is_visible() && t->model()->mesh);
    run(2.1);
    EXPECT_EQ(t->state, Tree3D::ALIVE);
    EXPECT_TRUE(t->collider_on());
    EXPECT_DOUBLE_EQ(t->hp, t->max_hp);
}

TEST_F(TreeTest, AncientStumpAndDrownedTreesNeverRegrow) {
    Tree3D* old = make(Tree3D::OAK);
    old->make_ancient();
    // A hit of 30.0 exceeds even the ancient oak's 24 points, so each tree here falls at the first
    // blow.
    hits_to_fell(old, 30.0);
    Tree3D* sunk = make(Tree3D::PALM);
    hits_to_fell(sunk, 30.0);
    run(3.0);
    int big = 0;
    for (auto* l : pickups()) {
        EXPECT_EQ(l->look_kind(), l->kind) << "each pickup looks like what it is";
        big += l->kind == "bigwood";
    }
    EXPECT_GT(big, 0) << "the ancient oak throws its great log";
    sunk->drown();
    run(Tree3D::REGROW_MAX + 1.0);
    EXPECT_EQ(old->state, Tree3D::STUMP);
    EXPECT_EQ(sunk->state, Tree3D::STUMP);
    // Drowning while it grows back leaves a stump without collider.
    Tree3D* g = make(Tree3D::PINE);
    hits_to_fell(g, 30.0);
    run(3.0);
    // net_regrow() skips the wait and the check for people nearby, which puts the tree into
    // GROWING at a known moment so that drown() can interrupt it.
    g->net_regrow();
    ASSERT_EQ(g->state, Tree3D::GROWING);
    g->drown();
    // Growing back takes about 2 s, so 6 s is ample for an unfinished growth to have turned the
    // tree ALIVE again.
    run(6.0);
    EXPECT_EQ(g->state, Tree3D::STUMP);
    EXPECT_TRUE(g->is_drowned());
    EXPECT_FALSE(g->collider_on());
    g->net_regrow();
    EXPECT_EQ(g->state, Tree3D::STUMP);
}

// The host's "tg" can overtake the fall on a client: the tree regrows and stays standing.
TEST_F(TreeTest, RegrowDuringTheFallIsNotUndoneByItsLateSteps) {
    Tree3D* t = make(Tree3D::OAK);
    hits_to_fell(t, 10.0);
    run(0.5);
    t->net_regrow();
    EXPECT_EQ(t->state, Tree3D::GROWING);
    // The fall began 0.5 s earlier and would land before 1.5 s and become a stump by 3 s. Running
    // to 4.5 s passes both moments as well as the end of the growth, so a leftover step of the
    // fall would show here.
    run(4.0);
    EXPECT_EQ(t->state, Tree3D::ALIVE);
    EXPECT_TRUE(t->model()->is_visible_in_tree());
}

TEST_F(TreeTest, ClientShowsItsHitsAndAsksTheHost) {
    networked(2, true);
    Tree3D* t = make(Tree3D::OAK);
    t->net_id = 7;
    EXPECT_EQ(hits_to_fell(t, 1.0), 100) << "a client never fells on its own";
    // Hit points stop just above zero: the tree looks worn down but stays choppable, and each
    // further hit still goes to the host, which decides when it falls.
    EXPECT_DOUBLE_EQ(t->hp, 0.01);
    EXPECT_EQ(sent_of(msg::TREE_HIT), 100);
    EXPECT_EQ(sent.front().target, 1);
    EXPECT_EQ(sent.front().args[0].as_int(), 7);
    t->net_fall(Vec3(5.0f, 0.0f, 0.0f), 2);
    EXPECT_EQ(t->state, Tree3D::FALLING);
    EXPECT_EQ(t->felled_by(), 2);
}

TEST_F(TreeTest, HostMirrorsHitsToAllButTheHitter) {
    networked(3);
    Tree3D* t = make(Tree3D::OAK);
    t->net_id = 4;
    // The last argument is the peer that struck. A negative target means everyone except that
    // peer, so -2 leaves out peer 2, which has already shown its own hit. The message carries what
    // remains, 8 - 3 = 5, not the damage.
    t->apply_hit(3.0, Vec3(2.0f, 0.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f), 2);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, msg::TREE_FX);
    EXPECT_EQ(sent[0].target, -2);
    EXPECT_DOUBLE_EQ(sent[0].args[1].as_float(), 5.0);
    // This hit takes the last 5 points, so two messages follow in order: the effect, then the fall
    // with the host's id, 1, as the feller.
    t->hit(6.0, Vec3(2.0f, 0.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f));
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1].target, 0) << "the host's own hit goes to everyone";
    EXPECT_EQ(sent[2].type, msg::TREE_FALL);
    EXPECT_EQ(sent[2].args[2].as_int(), 1);
}

// Every decoded value is checked before it reaches a tree.
TEST_F(TreeTest, MalformedTreeMessagesAreDropped) {
    networked(2, true);
    auto* ng = add_node<game::NetGame>();
    Tree3D* t = make(Tree3D::OAK);
    ng->objects.number(tree.get());
    ng->objects.register_handlers(*net);
    ASSERT_EQ(t->net_id, 0);
    const Vec3 p(1.0f, 1.0f, 1.0f);
    const double nan = std::nan("");
    const eng::Array bad_fx[] = {
        {1, 3.0, p, p},              // no such tree
        {-1, 3.0, p, p},             // negative id
        {0.0, 3.0, p, p},            // id not whole
        {0, nan, p, p},              // hit points not finite
        {0, 3.0, Vec3(nan), p},      // position not finite
        {0, 3.0, p, Vec3(1e9f)},     // far outside any world
        {0, 3.0, p},                 // too short
        {0, "x", p, p},              // wrong type
    };
    for (const eng::Array& a : bad_fx) net->receive(1, msg::TREE_FX, a);
    net->receive(2, msg::TREE_FX, {0, 3.0, p, p});  // not from the host
    net->receive(1, msg::TREE_FALL, {0, p, 99999});  // no such peer
    net->receive(1, msg::TREE_FALL, {0, Vec3(INFINITY), 1});
    EXPECT_DOUBLE_EQ(t->hp, t->max_hp);
    EXPECT_EQ(t->state, Tree3D::ALIVE);
    // The same message in good form does act, which shows that the ones above were refused for
    // their content and not for want of a handler. Its 3.0 replaces the hit points and is not
    // subtracted from them.
    net->receive(1, msg::TREE_FX, {0, 3.0, p, p});
    EXPECT_DOUBLE_EQ(t->hp, 3.0);
    net->receive(1, msg::TREE_FALL, {0, p, 2});
    EXPECT_EQ(t->state, Tree3D::FALLING);
}

TEST_F(TreeTest, HostActsOnClientHitsWithinBounds) {
    networked(2);
    auto* ng = add_node<game::NetGame>();
    Tree3D* t = make(Tree3D::OAK);
    ng->objects.number(tree.get());
    ng->objects.register_handlers(*net);
    const Vec3 p(1.0f, 1.0f, 1.0f);
    // Damage out of range is dropped whole, not clamped: neither -5.0 nor 1e12 changes the hit
    // points, while the 2.0 that follows counts in full.
    net->receive(2, msg::TREE_HIT, {0, -5.0, p, p});
    net->receive(2, msg::TREE_HIT, {0, 1e12, p, p});
    EXPECT_DOUBLE_EQ(t->hp, t->max_hp);
    net->receive(2, msg::TREE_HIT, {0, 2.0, p, p});
    EXPECT_DOUBLE_EQ(t->hp, t->max_hp - 2.0);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().target, -2);
}

TEST_F(TreeTest, FoliageMaterialsAreSharedByQuantisedTint) {
    // Colours a and b differ by less than one rounding step in each channel and share a material;
    // c is 0.029 redder than a and gets another.
    const eng::Color a(0.301f, 0.5f, 0.2f), b(0.305f, 0.497f, 0.198f), c(0.33f, 0.5f, 0.2f);
    EXPECT_EQ(Tree3D::tint_key(a), Tree3D::tint_key(b));
    EXPECT_EQ(Tree3D::foliage_material(a), Tree3D::foliage_material(b));
    EXPECT_NE(Tree3D::foliage_material(a), Tree3D::foliage_material(c));
    // get_if gives null for a parameter of another type, so the ASSERT has to come before the
    // reads. The material holds the rounded tint, 0.3 for a red of 0.301, so it doesn't matter
    // which tree asked first.
    const auto* tint = std::get_if<eng::Color>(Tree3D::foliage_material(a)->get_shader_parameter("tint"));
    ASSERT_TRUE(tint);
    EXPECT_NEAR(tint->r, 0.3f, 1e-6f);
    EXPECT_EQ(Tree3D::foliage_material(a)->get_shader(), "foliage");
    // One merged mesh per tree: bark and leaves are a surface each. Outside any forest it draws
    // itself from its first frame.
    Tree3D* oak = make(Tree3D::OAK);
    run(1.0 / 60.0);
    ASSERT_TRUE(oak->model() && oak->model()->mesh);
    EXPECT_EQ(oak->model()->mesh->get_surface_count(), 2);
    EXPECT_TRUE(oak->model()->is_in_group("far_cull"));
}

TEST(TreeBasis, UpAxisFromADirection) {
    // With the direction along the forward axis, a cross product of the two would be zero, so the
    // sideways axis has to come from elsewhere.
    const eng::Basis b = Tree3D::basis_up(Vec3(0.0f, 0.0f, -1.0f));  // parallel to forward
    EXPECT_NEAR(glm::length(b.y() - Vec3(0.0f, 0.0f, -1.0f)), 0.0f, 1e-6f);
    EXPECT_NEAR(glm::dot(b.x(), b.y()), 0.0f, 1e-6f);
    // This direction is about 1.414 long, so the unit length checked below shows that basis_up()
    // normalises it.
    const eng::Basis c = Tree3D::basis_up(Vec3(1.0f, 1.0f, 0.0f));
    EXPECT_NEAR(glm::dot(c.x(), c.z()), 0.0f, 1e-6f);
    EXPECT_NEAR(glm::length(c.y()), 1.0f, 1e-6f);
}

}  // namespace

// A tree's look takes its seeded draws in the order written (size, then hue, saturation and value),
// so every peer and every compiler grows the same forest from one seed.
TEST_F(TreeTest, TintDrawsComeInTheirWrittenOrder) {
    struct Case {
        Tree3D::Kind kind;
        float hue, spread, sat_lo, sat_hi, val_lo, val_hi;
        bool resized;
    };
    // Pine takes one more draw before its tint than the others. Palm has equal saturation bounds,
    // which stands for a fixed 0.62 and no draw at all.
    for (const Case& c : {Case{Tree3D::OAK, 0.27f, 0.035f, 0.55f, 0.7f, 0.42f, 0.58f, false},
                          Case{Tree3D::PINE, 0.38f, 0.03f, 0.5f, 0.65f, 0.26f, 0.36f, true},
                          Case{Tree3D::PALM, 0.25f, 0.02f, 0.62f, 0.62f, 0.5f, 0.62f, false}}) {
        eng::Rng rng(11);
        rng.randf();  // the size
        if (c.resized) rng.randf();
        // Each draw has its own statement because C++ leaves the evaluation order of function
        // arguments open: drawn inside the from_hsv() call, hue and value could swap numbers
        // between compilers.
        const float h = c.hue + rng.randf_range(-c.spread, c.spread);
        const float sat = c.sat_hi > c.sat_lo ? rng.randf_range(c.sat_lo, c.sat_hi) : c.sat_lo;
        const float val = rng.randf_range(c.val_lo, c.val_hi);
        const eng::Color want = eng::Color::from_hsv(h, sat, val);
        // Seed 11 matches the generator above, and the size of -1 leaves setup() to its own draws.
        const Tree3D* t = make(c.kind, -1.0f, 11);
        EXPECT_FLOAT_EQ(t->tint().r, want.r) << c.kind;
        EXPECT_FLOAT_EQ(t->tint().g, want.g) << c.kind;
        EXPECT_FLOAT_EQ(t->tint().b, want.b) << c.kind;
    }
}
