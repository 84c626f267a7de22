/*
 * Runs animator controllers and tweens inside an engine on a hand-advanced clock and checks what
 * they leave on transforms, canvas groups and materials. Controllers are parsed from JSON text, a
 * trigger picks the state, and a Recorder on the same object collects the events the clips raise.
 * The tween cases start a tween, step frames, then read the target, the completion callback and
 * the running count. Time moves only through Scene::Run, so a check placed before it sees what the
 * call itself did.
 */
#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/ui/Animator.h"
#include "platform/render/Tween.h"
#include "platform/render/Material.h"
#include "platform/ui/CanvasGroup.h"

using namespace Platform;

namespace {
// The clock is declared before the engine that is bound to it: members are destroyed in reverse
// order, so it outlives the engine.
struct Scene {
    ManualClock clock;
    Engine engine{clock};
    // Turns seconds into whole frames of 1/60 s. Adding 0.5 rounds to the nearest count, so a
    // product that lands just under a whole number does not lose a frame: 0.3 gives 18 frames,
    // 0.55 gives 33.
    void Run(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) {
            clock.Advance(1.0 / 60.0);
            engine.RunFrame();
        }
    }
};

const char* kController = R"({
  "defaultState": "Idle",
  "states": [{"name": "Idle", "clip": "idle"}, {"name": "Open", "clip": "open"}, {"name": "Closed", "clip": "close"}],
  "transitions": [{"trigger": "open", "to": "Open"}, {"trigger": "close", "to": "Closed"}],
  "clips": [
    {"name": "idle", "length": 0},
    {"name": "open", "length": 0.5, "curves": [{"property": "alpha", "keys": [[0, 0], [0.5, 1]]}],
     "events": [{"time": 0.25, "function": "Half"}, {"time": 0.5, "function": "Opened"}]},
    {"name": "close", "length": 1.0, "curves": [{"property": "scale", "keys": [[0, 1], [1, 0]]}],
     "events": [{"function": "Closed"}]}
  ]})";

// The log pointer is used without a check, so it must be set before a clip raises an event.
struct Recorder : Component, AnimationEventReceiver {
    std::vector<std::string>* log = nullptr;
    void OnAnimationEvent(const std::string& f) override { log->push_back(f); }
};
}  // namespace

TEST(Animators, TriggersSwitchStatesAndClipsRaiseTheirEventsOnce) {
    Scene s;
    std::vector<std::string> log;
    SceneObject& o = s.engine.CreateObject("O");
    auto& a = o.AddComponent<Animator>();
    o.AddComponent<Recorder>().log = &log;
    a.SetController(AnimatorController::Parse(kController, "test"));
    ASSERT_TRUE(a.controller);
    EXPECT_EQ(a.CurrentStateName(), "Idle");
    a.SetTrigger("open");
    // No frame has run yet: the state switches inside SetTrigger.
    EXPECT_EQ(a.CurrentStateName(), "Open");
    EXPECT_FLOAT_EQ(a.CurrentClipLength(), 0.5f);
    // The test never adds a CanvasGroup, so it must have been supplied by now, with the first
    // key's alpha of 0 in place.
    EXPECT_NEAR(o.GetComponent<UI::CanvasGroup>()->alpha, 0.0f, 1e-6f);
    s.Run(0.3);
    // A straight line between the keys (0, 0) and (0.5, 1) stands at 0.6 after 0.3 s.
    EXPECT_GT(o.GetComponent<UI::CanvasGroup>()->alpha, 0.5f);
    s.Run(1.0);
    EXPECT_FLOAT_EQ(o.GetComponent<UI::CanvasGroup>()->alpha, 1.0f);
    a.SetTrigger("open");  // already there: used up, no restart
    EXPECT_FALSE(a.IsTriggerSet("open"));
    // Long enough for a restarted clip to raise Half a second time, which the log check below
    // would reveal.
    s.Run(0.5);
    a.SetTrigger("close");
    s.Run(1.1);
    EXPECT_EQ(log, (std::vector<std::string>{"Half", "Opened", "Closed"}));
    EXPECT_FLOAT_EQ(o.GetTransform().LocalScale().x, 0.0f);
}

TEST(Animators, TriggersWaitWhileInactiveAndActivationRestartsTheDefaultState) {
    Scene s;
    SceneObject& o = s.engine.CreateObject("O");
    auto& a = o.AddComponent<Animator>();
    a.SetController(AnimatorController::Parse(kController, "test"));
    // Leaves the default state first, so that finding Idle after reactivation proves a reset.
    a.SetTrigger("open");
    o.SetActive(false);
    a.SetTrigger("close");
    EXPECT_TRUE(a.IsTriggerSet("close"));
    o.SetActive(true);  // enabling starts over: default state, no triggers
    EXPECT_EQ(a.CurrentStateName(), "Idle");
    EXPECT_FALSE(a.IsTriggerSet("close"));
    a.SetEnabled(false);
    a.SetTrigger("close");
    // Gives a disabled animator six frames in which it must not act on the trigger.
    s.Run(0.1);
    EXPECT_EQ(a.CurrentStateName(), "Idle");
}

TEST(Animators, BrokenControllersAreRefusedWithOneLine) {
    struct Case {
        const char* json;
        const char* why;
    } cases[] = {
        {"[1, 2]", "not a JSON object"},
        {R"({"states": []})", "no states"},
        {R"({"states": [{"name": "A", "clip": "x"}]})", "unknown clip"},
        {R"({"states": [{"name": "A"}], "transitions": [{"trigger": "t", "to": "B"}]})", "unknown state 'B'"},
        {R"({"clips": [{"name": "c"}], "states": [{"name": "A", "clip": "c"}]})", "no valid length"},
        {R"({"clips": [{"name": "c", "length": 1, "curves": [{"property": "alpha", "keys": [[0]]}]}], "states": [{"name": "A", "clip": "c"}]})",
         "is not [time, value]"},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case, so the count of one line covers this parse alone.
        ScopedLogCapture log;
        EXPECT_EQ(AnimatorController::Parse(c.json, "bad.json"), nullptr) << c.json;
        EXPECT_EQ(log.Lines().size(), 1u);
        EXPECT_TRUE(log.Contains(c.why)) << c.json;
        EXPECT_TRUE(log.Contains("bad.json"));
    }
}

TEST(Tweens, EaseValuesStartAtZeroAndEndAtOne) {
    for (Ease e : {Ease::Linear, Ease::SineIn, Ease::SineOut, Ease::SineInOut, Ease::QuadIn, Ease::QuadOut,
                   Ease::QuadInOut, Ease::CubicOut, Ease::BackOut}) {
        EXPECT_NEAR(EaseValue(e, 0), 0, 1e-5f);
        EXPECT_NEAR(EaseValue(e, 1), 1, 1e-5f);
    }
    EXPECT_NEAR(EaseValue(Ease::SineInOut, 0.5f), 0.5f, 1e-5f);
    // (1 - cos(45 degrees)) / 2 = (1 - 0.7071) / 2 = 0.1464.
    EXPECT_NEAR(EaseValue(Ease::SineInOut, 0.25f), 0.1464f, 1e-3f);
    EXPECT_GT(EaseValue(Ease::BackOut, 0.7f), 1.0f);  // overshoots
}

TEST(Tweens, MoveArrivesOnTimeAndCallsBackOnce) {
    Scene s;
    SceneObject& o = s.engine.CreateObject("O");
    int done = 0;
    Tween::MoveTo(o.GetTransform(), {2, 0, 0}, 1.0f, Ease::SineInOut, [&] { ++done; });
    s.Run(0.5);
    // The curve is steepest here, about 3.14 units per second or 0.052 per frame, so the tolerance
    // allows for being one frame off.
    EXPECT_NEAR(o.GetTransform().Position().x, 1.0f, 0.06f);
    EXPECT_EQ(done, 0);
    // Brings the total to 63 frames, past the 60 that the tween lasts.
    s.Run(0.55);
    EXPECT_FLOAT_EQ(o.GetTransform().Position().x, 2.0f);
    s.Run(1);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(Tween::RunningCount(), 0u);
}

TEST(Tweens, ANewTweenOfTheSameKindReplacesTheRunningOne) {
    Scene s;
    SceneObject& o = s.engine.CreateObject("O");
    std::vector<std::string> done;
    Tween::ScaleTo(o.GetTransform(), {3, 3, 3}, 1.0f, Ease::Linear, [&] { done.push_back("first"); });
    s.Run(0.5);
    auto second = Tween::ScaleTo(o.GetTransform(), {1, 1, 1}, 0.5f, Ease::Linear, [&] { done.push_back("second"); });
    Tween::RotateTo(o.GetTransform(), EulerDegrees(0, 90, 0), 0.5f);  // another kind runs beside it
    EXPECT_EQ(Tween::RunningCount(), 2u);
    // Reaches 1.1 s in total, past the first tween's own end at 1.0 s. Had it survived, its
    // callback would be in the list.
    s.Run(0.6);
    EXPECT_FALSE(Tween::IsRunning(second));
    EXPECT_EQ(done, std::vector<std::string>{"second"});
    EXPECT_NEAR(o.GetTransform().LocalScale().x, 1.0f, 1e-5f);
}

TEST(Tweens, DestroyedTargetStopsSilentlyAndCancelStops) {
    Scene s;
    SceneObject& o = s.engine.CreateObject("O");
    auto& g = o.AddComponent<UI::CanvasGroup>();
    int done = 0;
    Tween::FadeTo(g, 0.0f, 1.0f, Ease::Linear, [&] { ++done; });
    SceneObject& p = s.engine.CreateObject("P");
    auto h = Tween::MoveLocalTo(p.GetTransform(), {5, 0, 0}, 1.0f);
    s.Run(0.2);
    s.engine.Destroy(o);
    Tween::Cancel(h);
    // Read after Cancel, which leaves the object where it stood. The later comparison is exact
    // because nothing may write the position again.
    float x = p.GetTransform().LocalPosition().x;
    // Outlasts both one-second tweens, so a callback or a move that was still pending would show.
    s.Run(2);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(p.GetTransform().LocalPosition().x, x);
    EXPECT_EQ(Tween::RunningCount(), 0u);
}

TEST(Tweens, MaterialValuesCrossFade) {
    Scene s;
    auto m = Material::Create();
    bool done = false;
    Tween::MaterialFloatTo(m, "_MainTexBlend", 1.0f, 1.0f, Ease::Linear, [&] { done = true; });
    Tween::MaterialColorTo(m, "_EchoColor", {0, 0, 1, 1}, 1.0f, Ease::Linear);
    s.Run(0.5);
    EXPECT_NEAR(m->GetFloat("_MainTexBlend"), 0.5f, 0.05f);
    // Red heads for 0, so 0.5 at half time means that a colour never set on the material starts
    // with red near 1.
    EXPECT_NEAR(m->GetColor("_EchoColor").r, 0.5f, 0.05f);
    s.Run(0.6);
    EXPECT_TRUE(done);
    EXPECT_FLOAT_EQ(m->GetFloat("_MainTexBlend"), 1.0f);
}
