/*
 * Drives the engine frame by frame on a ManualClock, so time moves only when a test advances it.
 * Recorder components append their name and hook to g_calls, and tests compare that list with the
 * expected order of lifecycle hooks, fixed steps and waits. Later tests throw from components,
 * waits and phase hooks to show that the failure is logged, the culprit is disabled or removed,
 * and the frame goes on. g_calls is shared by the whole file, so the fixture clears it before each
 * test, and many tests clear it again after their set-up frame.
 */
#include "platform/Engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Assert.h"
#include "platform/Log.h"

using namespace Platform;

namespace {
std::vector<std::string> g_calls;

class Recorder : public Component {
public:
    explicit Recorder(std::string name) : name_(std::move(name)) {}
    void Awake() override { g_calls.push_back(name_ + ".awake"); }
    void OnEnable() override { g_calls.push_back(name_ + ".enable"); }
    void Start() override { g_calls.push_back(name_ + ".start"); }
    void FixedUpdate() override { g_calls.push_back(name_ + ".fixed"); }
    void Update() override { g_calls.push_back(name_ + ".update"); }
    void OnDisable() override { g_calls.push_back(name_ + ".disable"); }
    void OnDestroy() override { g_calls.push_back(name_ + ".destroy"); }
    void OnApplicationPause(bool p) override { g_calls.push_back(name_ + (p ? ".pause" : ".resume")); }

private:
    std::string name_;
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { g_calls.clear(); }
    // One frame after `dt` seconds.
    void Frame(double dt = 0.0) {
        clock.Advance(dt);
        engine.RunFrame();
    }
    ManualClock clock;
    // Must stay below clock: members are built in declaration order and the engine takes the clock
    // in its constructor. It is also destroyed first, while the clock still exists.
    Engine engine{clock};
};
}  // namespace

TEST_F(EngineTest, LifecycleRunsInOrderFromCreationToDestruction) {
    SceneObject& o = engine.CreateObject("A");
    o.AddComponent<Recorder>("A");
    // No time passes in this frame, so no fixed step is due and A.fixed is missing from it. The
    // next frame brings 0.02 s, one whole step, which runs ahead of Update.
    Frame();
    Frame(0.02);
    engine.Destroy(o);
    EXPECT_TRUE(o.IsDestroyed());
    Frame();  // destroyed objects get no more updates; their hooks run at the frame's end
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A.awake", "A.enable", "A.start", "A.update", "A.fixed", "A.update",
                                                 "A.disable", "A.destroy"}));
}

TEST_F(EngineTest, DestructionIsDeferredToTheEndOfTheFrameChildrenFirst) {
    SceneObject& parent = engine.CreateObject("A");
    parent.AddComponent<Recorder>("A");
    SceneObject& child = engine.CreateObject("B", &parent.GetTransform());
    child.AddComponent<Recorder>("B");
    Ref<SceneObject> childRef = child.MakeRef();
    Frame();
    g_calls.clear();
    engine.Destroy(parent);
    // Destroy() marks the parent and its child at once, but the hooks and the release of memory
    // wait for the next frame to finish. Until then a Ref still resolves, so code holding one has
    // to ask IsDestroyed() as well.
    EXPECT_TRUE(childRef.Get() != nullptr) << "object memory lives until the end of the frame";
    EXPECT_TRUE(child.IsDestroyed());
    EXPECT_TRUE(g_calls.empty());
    Frame();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"B.disable", "B.destroy", "A.disable", "A.destroy"}));
    EXPECT_FALSE(childRef);
    EXPECT_EQ(engine.Find("B"), nullptr);
}

TEST_F(EngineTest, InactiveParentMakesChildrenInactiveAndBack) {
    SceneObject& parent = engine.CreateObject("P");
    SceneObject& child = engine.CreateObject("C", &parent.GetTransform());
    child.AddComponent<Recorder>("C");
    Frame();
    g_calls.clear();
    parent.SetActive(false);
    EXPECT_FALSE(child.ActiveInHierarchy());
    // ActiveSelf() is the object's own flag and stays true. ActiveInHierarchy() also depends on
    // the parent, and it is what stops the updates.
    EXPECT_TRUE(child.ActiveSelf());
    Frame();  // no update while inactive
    parent.SetActive(true);
    Frame();
    // Coming back gives only enable and update: awake and start belong to the first activation and
    // are not repeated.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"C.disable", "C.enable", "C.update"}));
}

TEST_F(EngineTest, ComponentAddedToInactiveObjectAwakesOnActivation) {
    SceneObject& o = engine.CreateObject("A");
    o.SetActive(false);
    o.AddComponent<Recorder>("A");
    Frame();
    // Even awake is held back while the object is inactive, so a component added this way has run
    // none of its hooks yet.
    EXPECT_TRUE(g_calls.empty());
    o.SetActive(true);
    Frame();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A.awake", "A.enable", "A.start", "A.update"}));
}

// An answer to a request made in Update is often there before the frame is drawn (a fast
// link): it is handed over then, so it shows in this frame and its follow-up requests go out
// before the drawing; what arrives during the drawing is handed over at the end.
TEST_F(EngineTest, AnswersAreHandedOverBeforeTheFrameIsDrawnAndAgainAtItsEnd) {
    SceneObject& o = engine.CreateObject("O");
    o.AddComponent<Recorder>("A");
    engine.AddHook(Phase::HttpCompletions, [] { g_calls.push_back("answers"); });
    engine.AddHook(Phase::Tweens, [] { g_calls.push_back("tweens"); });
    engine.AddHook(Phase::Render, [] { g_calls.push_back("render"); });
    auto token = std::make_shared<LifeToken>();
    Frame();
    g_calls.clear();
    engine.WaitEndOfFrame(token, [] { g_calls.push_back("end of frame"); });
    Frame(0.01);
    // The HttpCompletions hook is registered once but runs twice in the frame, the second time
    // after the end-of-frame waits. A.fixed is absent because 0.01 s is less than one fixed step.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A.update", "answers", "tweens", "render", "end of frame", "answers"}));
}

TEST_F(EngineTest, ObjectCreatedDuringUpdateStartsBeforeEndOfFrameWaits) {
    struct Spawner : Component {
        void Update() override {
            // Without this flag every frame would create another object and queue another wait.
            if (done) return;
            done = true;
            SceneObject& o = Object().GetEngine().CreateObject("late");
            o.AddComponent<Recorder>("L");
            Object().GetEngine().WaitEndOfFrame(Token(), [] { g_calls.push_back("endOfFrame"); });
        }
        bool done = false;
    };
    engine.CreateObject("S").AddComponent<Spawner>();
    Frame();
    // The new object awakes inside the Update that creates it and still starts in the same frame,
    // but its own first update does not come in this frame.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"L.awake", "L.enable", "L.start", "endOfFrame"}));
}

TEST_F(EngineTest, FixedStepsFollowFrameTime) {
    SceneObject& o = engine.CreateObject("A");
    o.AddComponent<Recorder>("A");
    Frame();
    g_calls.clear();
    Frame(0.05);  // two whole steps, 0.01 carried over
    Frame(0.01);  // one more
    int fixed = 0;
    for (const auto& c : g_calls) fixed += c == "A.fixed";
    EXPECT_EQ(fixed, 3);
}

TEST_F(EngineTest, WaitsResumeInDueOrderAndDieWithTheirOwner) {
    SceneObject& owner = engine.CreateObject("owner");
    auto& comp = owner.AddComponent<Recorder>("O");
    SceneObject& other = engine.CreateObject("other");
    auto& otherComp = other.AddComponent<Recorder>("X");
    Frame();
    g_calls.clear();
    // The waits are set out of due order, so the list must follow due time and not the order of
    // the calls. The clock then stands 0.05, 0.1, 0.4 and 0.6 s after this point: "tenth" falls
    // due well before "half", and "eof" runs at the end of the first of these frames.
    engine.WaitSeconds(comp.Token(), 0.5, [] { g_calls.push_back("half"); });
    engine.WaitSeconds(comp.Token(), 0.1, [] { g_calls.push_back("tenth"); });
    engine.WaitSeconds(otherComp.Token(), 0.2, [] { g_calls.push_back("never"); });
    engine.WaitEndOfFrame(comp.Token(), [] { g_calls.push_back("eof"); });
    // The wait of 0.2 s belongs to a component of this object. Its token dies with the owner, so
    // the callback must not run although its time passes.
    engine.Destroy(other);
    Frame(0.05);
    Frame(0.05);
    Frame(0.3);
    Frame(0.2);
    std::vector<std::string> waits;
    // Recorder entries such as "O.update" contain a dot and the wait entries do not, so this keeps
    // only the waits.
    for (const auto& c : g_calls)
        if (c.find('.') == std::string::npos) waits.push_back(c);
    EXPECT_EQ(waits, (std::vector<std::string>{"eof", "tenth", "half"}));
}

TEST_F(EngineTest, CancelledAndStaleHandlesDoNothing) {
    SceneObject& o = engine.CreateObject("A");
    int runs = 0;
    WaitHandle h = engine.WaitSeconds(o.Token(), 0.1, [&] { ++runs; });
    EXPECT_TRUE(engine.IsPending(h));
    engine.Cancel(h);
    WaitHandle reused = engine.WaitSeconds(o.Token(), 0.1, [&] { runs += 10; });
    engine.Cancel(h);  // stale: must not cancel the new wait in the same slot
    EXPECT_TRUE(engine.IsPending(reused));
    Frame();
    Frame(0.2);
    // 10 means that the second wait alone ran, once. 11 would mean that the cancelled wait ran
    // too, and 0 that the stale handle cancelled its successor.
    EXPECT_EQ(runs, 10);
}

TEST_F(EngineTest, WaitQueuedAtEndOfFrameRunsAtTheNextOne) {
    SceneObject& o = engine.CreateObject("A");
    int frameSeen = -1;
    // The inner wait is queued while the end-of-frame waits are being run. It must not join that
    // same pass, or a callback that queues itself again would keep the frame from ever ending. It
    // runs in the second frame, where FrameCount() is 2.
    engine.WaitEndOfFrame(o.Token(), [&] {
        engine.WaitEndOfFrame(o.Token(), [&] { frameSeen = static_cast<int>(engine.FrameCount()); });
    });
    Frame();
    EXPECT_EQ(frameSeen, -1);
    Frame();
    EXPECT_EQ(frameSeen, 2);
}

TEST_F(EngineTest, ComponentDestroyedDuringUpdateIsSkippedForTheRestOfThePhase) {
    struct Killer : Component {
        Component* victim = nullptr;
        void Update() override {
            if (victim) Object().GetEngine().Destroy(*victim);
            // The pointer is dropped after one use, because the component is gone once the frame
            // ends and a second Destroy() would touch freed memory.
            victim = nullptr;
        }
    };
    // The killer's object is created before the victim's, so its Update comes first and the victim
    // is still waiting for its turn in the same phase.
    SceneObject& a = engine.CreateObject("A");
    auto& killer = a.AddComponent<Killer>();
    SceneObject& b = engine.CreateObject("B");
    auto& victim = b.AddComponent<Recorder>("B");
    Frame();
    g_calls.clear();
    killer.victim = &victim;
    Frame();
    // There is no B.update: the victim is skipped at once, while its disable and destroy hooks
    // still run at the frame's end. Object B itself stays, only without the component.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"B.disable", "B.destroy"}));
    EXPECT_EQ(b.GetComponent<Recorder>(), nullptr);
}

TEST_F(EngineTest, PauseAndResumeReachActiveComponents) {
    engine.CreateObject("A").AddComponent<Recorder>("A");
    Frame();
    g_calls.clear();
    engine.SetApplicationPaused(true);
    // Setting the state it already has is no change, so this call must not send a second A.pause.
    engine.SetApplicationPaused(true);
    engine.SetApplicationPaused(false);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A.pause", "A.resume"}));
}

TEST_F(EngineTest, SceneLoadKeepsOnlyPersistentObjects) {
    engine.RegisterScene("first", [](Engine& e) { e.CreateObject("fromFirst"); });
    engine.RegisterScene("second", [](Engine& e) { e.CreateObject("fromSecond"); });
    // Scenes are numbered in the order of registration: "first" is 0 and "second" is 1.
    ASSERT_TRUE(engine.LoadSceneImmediately(0));
    SceneObject& keep = engine.CreateObject("keeper");
    keep.SetPersistsAcrossScenes(true);
    EXPECT_TRUE(engine.LoadScene("second"));
    // An unknown name is refused and does not disturb the load of "second" requested just before,
    // which the active index 1 below confirms.
    EXPECT_FALSE(engine.LoadScene("missing"));
    Frame();
    EXPECT_EQ(engine.ActiveSceneIndex(), 1);
    EXPECT_EQ(engine.Find("fromFirst"), nullptr);
    EXPECT_NE(engine.Find("fromSecond"), nullptr);
    EXPECT_NE(engine.Find("keeper"), nullptr);
}

// Throws from the hooks named in `failIn`, and records every hook it gets.
class Faulty : public Recorder {
public:
    // The base is initialised first and takes a copy of name; only afterwards is name moved into
    // this class's own member. Moving it into the base would leave name_ here empty. The second
    // member is needed because the one in Recorder is private.
    Faulty(std::string name, std::string failIn) : Recorder(name), name_(std::move(name)), failIn_(std::move(failIn)) {}
    void Start() override {
        // The call is recorded before the throw, so g_calls shows the hook even when it fails.
        Recorder::Start();
        Fail("Start");
    }
    void FixedUpdate() override {
        Recorder::FixedUpdate();
        Fail("FixedUpdate");
    }
    void Update() override {
        Recorder::Update();
        Fail("Update");
    }
    void LateUpdate() override { Fail("LateUpdate"); }

private:
    void Fail(const std::string& hook) {
        if (hook == failIn_) throw std::runtime_error(name_ + " broke");
    }
    std::string name_;
    std::string failIn_;
};

TEST_F(EngineTest, AFailingComponentIsNamedDisabledAndTheFrameGoesOn) {
    for (const char* hook : {"Start", "FixedUpdate", "Update", "LateUpdate"}) {
        SCOPED_TRACE(hook);
        g_calls.clear();
        // Broken is created before Healthy, so the failure comes first and would cost Healthy its
        // turn if it ended the phase.
        SceneObject& bad = engine.CreateObject("Broken");
        auto& faulty = bad.AddComponent<Faulty>("F", hook);
        engine.CreateObject("Healthy").AddComponent<Recorder>("H");
        ScopedLogCapture log;
        // Each frame brings 0.02 s so that FixedUpdate is reached as well as the other hooks. The
        // second frame shows that a disabled component is not called again: its message is logged
        // once, not twice.
        Frame(0.02);
        Frame(0.02);
        std::string expected = "Engine: Faulty on 'Broken' failed in " + std::string(hook) +
                               ": F broke; the component is disabled";
        EXPECT_EQ(log.Count(expected), 1u) << (log.Lines().empty() ? "" : log.Lines()[0].text);
        EXPECT_FALSE(faulty.Enabled());
        EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "H.update"), 2) << "the others go on";
        EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "F.disable"), 1);
        // Destruction waits for the end of a frame, so the extra frame below empties the engine
        // before the next hook is tried with the same object names.
        for (SceneObject* o : engine.Objects()) engine.Destroy(*o);
        Frame();
    }
}

// Stands outside the unnamed namespace, so the function name in the logged message is plain
// Asserting::Update(). The assertion throws out of Update, and the engine handles it like any
// other failure of a component.
class Asserting : public Component {
public:
    Component* partner = nullptr;
    void Update() override { TRALVO_ASSERT(partner != nullptr, "no partner assigned"); }
};

TEST_F(EngineTest, AFailedAssertionNamesItsFunctionAndDisablesOnlyItsComponent) {
    SceneObject& o = engine.CreateObject("Pair");
    auto& asserting = o.AddComponent<Asserting>();
    auto& sibling = o.AddComponent<Recorder>("S");
    ScopedLogCapture log;
    Frame();
    Frame();
    // The line has two sources: the engine names the component, object and hook, and the
    // assertion's own text, from the function name to "no partner assigned", is put in the middle.
    EXPECT_EQ(log.Count("Engine: Asserting on 'Pair' failed in Update: Asserting::Update(): no partner assigned; the "
                        "component is disabled"),
              1u);
    EXPECT_FALSE(asserting.Enabled());
    EXPECT_TRUE(sibling.Enabled());
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "S.update"), 2);
}

TEST_F(EngineTest, AFailingWaitDisablesItsOwnerAndAFailingHookIsRemoved) {
    SceneObject& o = engine.CreateObject("Waiter");
    auto& owner = o.AddComponent<Recorder>("W");
    // The wait is a bare lambda, so the token is the only link from the failure back to the
    // component that gets disabled.
    engine.WaitEndOfFrame(owner.Token(), [] { throw std::logic_error("late"); });
    int hookRuns = 0;
    engine.AddHook(Phase::Tweens, [&] {
        ++hookRuns;
        throw std::runtime_error("tween");
    });
    int laterHookRuns = 0;
    engine.AddHook(Phase::Tweens, [&] { ++laterHookRuns; });
    ScopedLogCapture log;
    Frame();
    Frame();
    EXPECT_FALSE(owner.Enabled());
    EXPECT_TRUE(log.Contains("Recorder on 'Waiter' failed in an end-of-frame wait: late; the component is disabled"));
    EXPECT_EQ(hookRuns, 1);
    // The hook registered after the failing one runs in both frames, so removing its neighbour in
    // the middle of the phase neither skips it nor ends the phase.
    EXPECT_EQ(laterHookRuns, 2);
    EXPECT_TRUE(log.Contains("of the tween hooks failed: tween; the hook is removed"));
}

TEST_F(EngineTest, AnObjectDestroyedInTheFrameItWasCreatedMissesItsEndOfFrameWait) {
    SceneObject& o = engine.CreateObject("Short-lived");
    auto& r = o.AddComponent<Recorder>("S");
    SceneObject& other = engine.CreateObject("Other");
    auto& kept = other.AddComponent<Recorder>("K");
    engine.WaitEndOfFrame(r.Token(), [] { g_calls.push_back("S.endOfFrame"); });
    // A wait of 0 s is due at once, so only the death of its owner can keep "S.due" from running.
    // In the same way "K.endOfFrame" proves that the end-of-frame waits were run at all.
    engine.WaitSeconds(r.Token(), 0, [] { g_calls.push_back("S.due"); });
    engine.WaitEndOfFrame(kept.Token(), [] { g_calls.push_back("K.endOfFrame"); });
    engine.Destroy(o);
    Frame();
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "S.endOfFrame"), 0);
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "S.due"), 0);
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "K.endOfFrame"), 1);
}

TEST(Transform, WorldPoseFollowsParentsAndSurvivesReparenting) {
    ManualClock clock;
    Engine engine(clock);
    SceneObject& parent = engine.CreateObject("P");
    parent.GetTransform().SetLocalPosition({1, 0, 0});
    parent.GetTransform().SetLocalRotation(EulerDegrees(0, 90, 0));
    parent.GetTransform().SetLocalScale({2, 2, 2});
    SceneObject& child = engine.CreateObject("C", &parent.GetTransform());
    child.GetTransform().SetLocalPosition({0, 0, 1});
    Vector3 w = child.GetTransform().Position();
    // x is the parent's own 1 plus the child's rotated offset 1 times the scale 2, which makes 3.
    EXPECT_NEAR(w.x, 3, 1e-5);  // +z rotated by 90° about y is +x, scaled by 2
    EXPECT_NEAR(w.y, 0, 1e-5);
    EXPECT_NEAR(w.z, 0, 1e-5);
    // With true the world pose is kept, so the local values take over what the parent contributed:
    // the position stays at x = 3 and the local scale becomes 2.
    child.GetTransform().SetParent(nullptr, true);
    Vector3 after = child.GetTransform().Position();
    EXPECT_NEAR(after.x, 3, 1e-5);
    EXPECT_NEAR(child.GetTransform().LocalScale().x, 2, 1e-5);
    EXPECT_EQ(parent.GetTransform().ChildCount(), 0u);
}
