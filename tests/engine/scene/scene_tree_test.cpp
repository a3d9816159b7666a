/*
 * Builds small scene trees, steps them by hand with step_frame and checks when hooks, timers,
 * tweens, signals, groups, scene changes and services take effect. Several kinds of change are
 * only queued by the call that asks for them, so those tests check that nothing has happened yet,
 * step a frame and look again. Order is checked through logs: Probe writes its hooks to the shared
 * g_log, Worker writes its frames to a vector owned by its test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/scene/node3d.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/subtree.h"
#include "engine/scene/tween.h"

using namespace eng;

namespace {
// Outlives each test, and Probes add to it even in tests that never read it. A test that compares
// it must clear it first.
std::vector<std::string> g_log;

struct Probe : Node {
    explicit Probe(std::string n) : Node(std::move(n)) {}
    void _enter_tree() override { g_log.push_back("enter " + get_name()); }
    void _ready() override { g_log.push_back("ready " + get_name()); }
    void _exit_tree() override { g_log.push_back("exit " + get_name()); }
    void _process(double) override { ++frames; }
    void _physics_process(double d) override {
        ++ticks;
        last_physics_delta = d;
    }
    // A frame calls _process once but may run no fixed step or several, so the two are counted
    // apart.
    int frames = 0, ticks = 0;
    double last_physics_delta = 0;
};
}  // namespace

TEST(Scene, HookOrderEnterReadyExit) {
    g_log.clear();
    SceneTree tree;
    auto a = std::make_unique<Probe>("a");
    // add returns the new child, so the chain nests c under b under a. Nothing is logged yet: the
    // hooks wait until the whole branch is put into the tree.
    a->add<Probe>("b")->add<Probe>("c");
    Probe* ap = a.get();
    tree.get_root()->add_child(std::move(a));
    tree.step_frame(1.0 / 60);
    EXPECT_EQ(ap->frames, 1);
    EXPECT_EQ(ap->ticks, 1);
    // The node lives until the end of the next step; ap must not be used after that.
    ap->queue_free();
    tree.step_frame(1.0 / 60);
    // Entering goes from parent to child, while ready and exit go from child to parent. So a
    // parent's _ready finds its children ready, and its _exit_tree runs after theirs.
    std::vector<std::string> want{"enter a", "enter b", "enter c", "ready c", "ready b", "ready a",
                                  "exit c",  "exit b",  "exit a"};
    EXPECT_EQ(g_log, want);
}

TEST(Scene, PauseStopsPausableButNotAlwaysNorSignals) {
    SceneTree tree;
    auto* p = tree.get_root()->add<Probe>("pausable");
    auto* a = tree.get_root()->add<Probe>("always");
    a->set_process_mode(ProcessMode::ALWAYS);
    auto* child_of_always = a->add<Probe>("inherits");
    int fired = 0, always_fired = 0, signalled = 0;
    // 0.05 s is three frames of 1/60 s, well within the 12 frames stepped under pause. The second
    // timer's true lets it run on through the pause.
    tree.create_timer(0.05)->timeout.connect([&] { ++fired; });
    tree.create_timer(0.05, true)->timeout.connect([&] { ++always_fired; });
    float tweened = 0.0f;
    // A tween made by a node stops with that node, so during the pause it does not even write its
    // first step.
    p->create_tween()->tween_method<float>([&](const float& v) { tweened = v; }, 0.0f, 1.0f, 0.1);
    Signal<int> sig;
    sig.connect(p, [&](int) { ++signalled; });
    tree.set_pause(true);
    for (int i = 0; i < 12; ++i) tree.step_frame(1.0 / 60);
    // Emitting calls the slots directly, without waiting for a frame, so a paused receiver still
    // hears it.
    sig.emit(1);
    EXPECT_EQ(p->frames, 0);
    EXPECT_EQ(p->ticks, 0);
    EXPECT_EQ(a->frames, 12);
    EXPECT_EQ(a->ticks, 12);
    EXPECT_EQ(child_of_always->frames, 12);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(always_fired, 1);
    EXPECT_EQ(tweened, 0.0f);
    EXPECT_EQ(signalled, 1);
    tree.set_pause(false);
    // 0.2 s more is enough for the 0.05 s timer and the 0.1 s tween, both of which had stood
    // still.
    for (int i = 0; i < 12; ++i) tree.step_frame(1.0 / 60);
    EXPECT_EQ(fired, 1);
    EXPECT_FLOAT_EQ(tweened, 1.0f);
    EXPECT_EQ(p->frames, 12);
}

TEST(Scene, TimeScaleSlowsTweensAndPhysicsDelta) {
    SceneTree tree;
    auto* p = tree.get_root()->add<Probe>("p");
    float v = 0.0f;
    p->create_tween()->tween_method<float>([&](const float& x) { v = x; }, 0.0f, 1.0f, 1.0);
    tree.set_time_scale(0.03);
    for (int i = 0; i < 60; ++i) tree.step_frame(1.0 / 60);  // one real second
    // One real second at 0.03 is 0.03 s of scaled time, 3% of a tween that lasts one second.
    EXPECT_NEAR(v, 0.03f, 1e-3f);
    // The scale shrinks the delta handed to each fixed step, not the number of steps: 60 steps of
    // 0.0005 s.
    EXPECT_NEAR(p->last_physics_delta, 0.03 / 60.0, 1e-9);
    EXPECT_EQ(p->ticks, 60);  // fixed steps stay at 60 per real second
}

TEST(Scene, FixedStepsFollowRealTime) {
    SceneTree tree;
    auto* p = tree.get_root()->add<Probe>("p");
    tree.step_frame(0.5 / 60);
    tree.step_frame(0.5 / 60);
    // The three frames add up to 3.5 fixed steps. Three run, and the half left over waits for
    // later frames; dropping each frame's remainder would give only two.
    tree.step_frame(2.5 / 60);
    EXPECT_EQ(p->ticks, 3);
    EXPECT_EQ(p->frames, 3);
}

TEST(Scene, GroupsKeepInsertionOrderAndDropFreedAtOnce) {
    SceneTree tree;
    std::vector<Node*> made;
    for (int i = 0; i < 5; ++i) {
        Node* n = tree.get_root()->add<Node>("n" + std::to_string(i));
        n->add_to_group("trees");
        made.push_back(n);
    }
    made[1]->remove_from_group("trees");
    // Follows the node without owning it: it still holds after queue_free and turns false once the
    // node is destroyed at the end of the frame.
    Handle<Node> h(made[3]);
    made[3]->queue_free();
    auto g = tree.get_nodes_in_group("trees");
    ASSERT_EQ(g.size(), 3u);  // left at once, before the frame ends
    EXPECT_EQ(g[0], made[0]);
    EXPECT_EQ(g[1], made[2]);
    EXPECT_EQ(g[2], made[4]);
    EXPECT_TRUE(h);
    tree.step_frame(1.0 / 60);
    EXPECT_FALSE(h);
    // Joining again puts the node last, not back in its old place between 0 and 2.
    made[1]->add_to_group("trees");
    EXPECT_EQ(tree.get_nodes_in_group("trees").back(), made[1]);
    // A subtree leaving the tree leaves its groups; re-entering joins at the end.
    auto owned = tree.get_root()->remove_child(made[0]);
    // Nodes 2, 4 and 1 are left. Node 0 is out of the tree but kept alive by owned, so the same
    // pointer can be looked for after it returns.
    EXPECT_EQ(tree.get_group_count("trees"), 3u);
    tree.get_root()->add_child(std::move(owned));
    EXPECT_EQ(tree.get_nodes_in_group("trees").back(), made[0]);
}

// A walk visits each node before the nodes under it, children in order, and leaves out what lies
// under a node it is told to skip; the typed walk sees only nodes of its type.
TEST(Scene, SubtreeWalkGoesInOrderAndSkipsWhatItIsTold) {
    SceneTree tree;
    Node* a = tree.get_root()->add<Node>("a");
    Node3D* b = a->add<Node3D>("b");
    b->add<Node>("b1");
    b->add<Node3D>("b2");
    a->add<Node3D>("c")->add<Node>("c1");
    std::string seen;
    walk_subtree(a, [&seen](Node* n) { seen += n->get_name() + " "; });
    EXPECT_EQ(seen, "a b b1 b2 c c1 ");
    seen.clear();
    // Returning false skips what lies under the node, not the node itself: b is in the result, b1
    // and b2 are not. A callback that returns nothing, as above, goes everywhere.
    walk_subtree(a, [&seen](Node* n) {
        seen += n->get_name() + " ";
        return n->get_name() != "b";
    });
    EXPECT_EQ(seen, "a b c c1 ");
    seen.clear();
    // The start node is a plain Node, so the callback never gets it, yet the walk still goes
    // through it to the Node3Ds below.
    walk_subtree_of<Node3D>(a, [&seen](Node3D* n) { seen += n->get_name() + " "; });
    EXPECT_EQ(seen, "b b2 c ");
    // Walking from null visits nothing, so seen keeps its text.
    walk_subtree(nullptr, [&seen](Node*) { seen += "?"; });
    EXPECT_EQ(seen, "b b2 c ");
}

TEST(Scene, ChangeSceneExitsOldBeforeNewEnters) {
    g_log.clear();
    SceneTree tree;
    tree.register_scene("one", [] { return std::make_unique<Probe>("one"); });
    // The maker logs when it is called, which shows that the new scene is built at the switch and
    // not when it is registered or asked for.
    tree.register_scene("two", [] {
        g_log.push_back("make two");
        return std::make_unique<Probe>("two");
    });
    ASSERT_TRUE(tree.change_scene("one"));
    tree.step_frame(1.0 / 60);
    EXPECT_EQ(tree.get_current_scene()->get_name(), "one");
    g_log.clear();
    tree.change_scene("two");
    EXPECT_EQ(tree.get_current_scene()->get_name(), "one");  // only at the end of the frame
    tree.step_frame(1.0 / 60);
    // The old scene has left before the new one is even made, so the two are never in the tree
    // together.
    std::vector<std::string> want{"exit one", "make two", "enter two", "ready two"};
    EXPECT_EQ(g_log, want);
    // An unknown name is refused at once through the return value.
    EXPECT_FALSE(tree.change_scene("missing"));
    EXPECT_TRUE(tree.reload_current_scene());
}

TEST(Scene, EmitIsSafeWhenSlotFreesItsOwnerOrDisconnects) {
    SceneTree tree;
    Signal<> sig;
    int calls = 0;
    auto owner = std::make_unique<Node>("owner");
    Node* raw = owner.get();
    // Declared ahead of the first slot, which captures it by reference, and filled in below once
    // the second slot is connected.
    ConnectionId second = 0;
    sig.connect(raw, [&] {
        // The slot goes on to use its captures after its owner is gone, so emit must keep the
        // callable alive until it returns, although the connection died with the owner.
        ++calls;
        owner.reset();  // destroys the slot's owner mid-emit
        sig.disconnect(second);
    });
    second = sig.connect([&] { ++calls; });
    sig.connect([&] { ++calls; }, CONNECT_ONE_SHOT);
    sig.emit();
    // The first slot and the one-shot make two.
    EXPECT_EQ(calls, 2);  // the disconnected slot did not run
    sig.emit();
    EXPECT_EQ(calls, 2);  // owner gone, one-shot gone
    EXPECT_EQ(sig.connection_count(), 0u);
}

TEST(Scene, DeferredSignalRunsAtFrameEnd) {
    SceneTree tree;
    Signal<int> sig;
    int got = 0;
    sig.connect([&](int v) { got = v; }, CONNECT_DEFERRED);
    // The argument is kept along with the call, so 7 still arrives when the slot runs at the end
    // of the frame.
    sig.emit(7);
    EXPECT_EQ(got, 0);
    tree.step_frame(1.0 / 60);
    EXPECT_EQ(got, 7);
}

TEST(Scene, Node3DGlobalTransformsAndTopLevel) {
    SceneTree tree;
    auto* a = tree.get_root()->add<Node3D>("a");
    auto* b = a->add<Node3D>("b");
    auto* c = a->add<Node3D>("c");
    // A top-level node ignores its parent's transform: c stays at x = 5 although a is moved and
    // turned.
    c->set_as_top_level(true);
    a->set_position({1, 0, 0});
    a->rotate_y(PI / 2);
    b->set_position({0, 0, -2});
    // A quarter turn about Y takes b's (0, 0, -2) to (-2, 0, 0), and a's own (1, 0, 0) brings that
    // to x = -1.
    Vec3 gp = b->get_global_position();
    EXPECT_NEAR(gp.x, -1.0f, 1e-5f);
    EXPECT_NEAR(gp.z, 0.0f, 1e-5f);
    c->set_position({5, 5, 5});
    EXPECT_NEAR(c->get_global_position().x, 5.0f, 1e-5f);
    // b still hangs under the turned a, so its local position has to be worked out backwards from
    // the global one asked for.
    b->set_global_position({3, 3, 3});
    EXPECT_NEAR(b->get_global_position().y, 3.0f, 1e-5f);
    // Nothing is set on b itself; it is hidden through its parent.
    a->hide();
    EXPECT_FALSE(b->is_visible_in_tree());
}

TEST(Scene, EmitSurvivesASlotThatDestroysTheSignal) {
    struct Owner {
        Signal<> pinged;
    };
    auto owner = std::make_unique<Owner>();
    int later = 0;
    // The signal is a member of Owner, so this destroys it together with its list of slots while
    // emit is still going through them. The slot after it must then not run.
    owner->pinged.connect([&] { owner.reset(); });
    owner->pinged.connect([&] { ++later; });
    owner->pinged.emit();  // must not touch the freed signal (ASan checks this on CI)
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(later, 0);
}

TEST(Scene, GroupsKeepOrderThroughManyRemovals) {
    SceneTree tree;
    std::vector<Node*> made, want;
    for (int i = 0; i < 1000; ++i) {
        made.push_back(tree.get_root()->add<Node>());
        made.back()->add_to_group("rocks");
    }
    // From the back (how children leave), every third, and the whole front: holes are squeezed out on the way.
    for (int i = 999; i >= 900; --i) made[i]->remove_from_group("rocks");
    // No frame is stepped in this test, so the queued nodes stay allocated and the pointers in
    // made remain good.
    for (int i = 0; i < 900; i += 3) made[i]->queue_free();
    for (int i = 1; i < 300; i += 3) made[i]->remove_from_group("rocks");
    // Of the first 900, 300 were freed and 100 removed from the front, which leaves 500; made[4],
    // one of those removed, comes back as number 501.
    for (int i = 0; i < 900; ++i)
        if (i % 3 != 0 && !(i < 300 && i % 3 == 1)) want.push_back(made[i]);
    made[4]->add_to_group("rocks");  // back in: now the last
    want.push_back(made[4]);
    EXPECT_EQ(tree.get_nodes_in_group("rocks"), want);
    EXPECT_EQ(tree.get_group_count("rocks"), want.size());
    EXPECT_EQ(tree.get_first_node_in_group("rocks"), want.front());
    // A group goes away with its last member, so has_group turns false instead of reporting an
    // empty group.
    for (Node* n : want) n->remove_from_group("rocks");
    EXPECT_FALSE(tree.has_group("rocks"));
    EXPECT_EQ(tree.get_first_node_in_group("rocks"), nullptr);
}

namespace {
// Logs its frames; a hook given to it runs inside its _process.
struct Worker : Node {
    explicit Worker(std::string n, std::vector<std::string>* log) : Node(std::move(n)), log(log) {}
    void _process(double) override {
        log->push_back(get_name());
        if (then) then();
    }
    // Borrowed from the test and written only in _process, so it must be alive whenever a frame is
    // stepped.
    std::vector<std::string>* log;
    std::function<void()> then;
};
}  // namespace

TEST(Scene, ProcessListFollowsChangesDuringAFrame) {
    SceneTree tree;
    std::vector<std::string> log;
    Node* root = tree.get_root();
    auto* a = root->add<Worker>("a", &log);
    auto* box = root->add<Node>("box");
    auto* b = box->add<Worker>("b", &log);
    auto* c = root->add<Worker>("c", &log);
    auto* d = root->add<Worker>("d", &log);
    auto* e = root->add<Worker>("e", &log);
    root->add<Node3D>("idle");  // nothing overrides its hook: it drops out of the list
    // a comes first in the tree, so its hook changes the list while b, c, d and e are still
    // waiting for their turn in this frame. Only b may follow it: c is switched off, d is queued,
    // e is gone and the new one has to wait.
    a->then = [&] {
        box->add<Worker>("new", &log);  // joins next frame, in tree order
        c->set_process(false);
        d->queue_free();
        // e is still due in this frame when it is destroyed, so the running loop must not reach it
        // through a stale pointer.
        root->remove_child(e).reset();  // freed at once
        // Lets the hook run only once. It has to stay the last statement, as it destroys this
        // lambda and its captures.
        a->then = nullptr;
    };
    tree.step_frame(1.0 / 60);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
    log.clear();
    // The list must be put in tree order again: b and the new node under box, then c, then a.
    root->move_child(a, -1);  // now last
    c->set_process(true);
    tree.step_frame(1.0 / 60);
    EXPECT_EQ(log, (std::vector<std::string>{"b", "new", "c", "a"}));
    // Pause still stops them, and the modes still hold.
    log.clear();
    // The new Worker is b's sibling, not its child, so it does not take over this mode and stops
    // with the rest.
    b->set_process_mode(ProcessMode::ALWAYS);
    tree.set_pause(true);
    tree.step_frame(1.0 / 60);
    EXPECT_EQ(log, (std::vector<std::string>{"b"}));
}

TEST(Scene, ServicesAreMadeOnceAndDieWithTheirTreeAfterItsNodes) {
    struct World {
        std::vector<std::string>* log;
        ~World() { log->push_back("world gone"); }
    };
    struct User : Node {
        std::vector<std::string>* log;
        // Looks the service up during teardown, which works only if the tree keeps its services
        // until its nodes have left.
        void _exit_tree() override { log->push_back(get_tree()->find_service<World>() ? "exit, world up" : "exit"); }
    };
    // Declared outside the inner block because the tree writes to it while being destroyed.
    std::vector<std::string> log;
    std::weak_ptr<World> weak;
    {
        SceneTree tree;
        int made = 0;
        auto make = [&] {
            ++made;
            auto w = std::make_shared<World>();
            w->log = &log;
            return w;
        };
        // Held weakly, so that the test does not keep the World alive and the tree alone decides
        // when it dies.
        weak = tree.service<World>(make);
        // The second call must hand back the first World without running make again.
        EXPECT_EQ(tree.service<World>(make).get(), tree.find_service<World>());
        EXPECT_EQ(made, 1);
        tree.get_root()->add<User>()->log = &log;
        EXPECT_FALSE(weak.expired());
    }
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(log, (std::vector<std::string>{"exit, world up", "world gone"}));
}
