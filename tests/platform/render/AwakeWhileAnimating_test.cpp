// What moves by itself keeps a resting frame loop awake until it has arrived: tweens and
// animator clips ask for every frame they still change something, and let the loop rest after.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/render/Tween.h"
#include "platform/ui/Animator.h"

using namespace Platform;

namespace {

struct Loop {
    ManualClock clock;
    Engine engine{clock};
    // Steps frames; returns, per frame, whether the engine would rest after it.
    std::vector<bool> Frames(int n) {
        std::vector<bool> idle;
        for (int i = 0; i < n; ++i) {
            clock.Advance(1.0 / 60.0);
            engine.RunFrame();
            idle.push_back(engine.IsIdle());
        }
        return idle;
    }
    void Settle() {
        Frames(3);
        ASSERT_TRUE(engine.IsIdle());
    }
};

int CountIdle(const std::vector<bool>& v) { return static_cast<int>(std::count(v.begin(), v.end(), true)); }

TEST(AwakeWhileAnimating, ATweenStartedAtRestRunsEveryFrameToItsEndAndThenTheLoopRests) {
    Loop loop;
    SceneObject& box = loop.engine.CreateObject("Box");
    loop.Settle();
    // Started between frames (a tap's handler, an answer): the next frame must not rest.
    bool done = false;
    Tween::MoveTo(box.GetTransform(), {1, 0, 0}, 0.5f, Ease::Linear, [&] { done = true; });
    EXPECT_EQ(loop.engine.RestFor(10.0), Engine::RestEnd::Busy) << "a rest before the tween's first frame";
    const auto during = loop.Frames(29);
    EXPECT_EQ(CountIdle(during), 0) << "the loop would rest while the tween is under way";
    EXPECT_FALSE(done);
    EXPECT_GT(box.GetTransform().Position().x, 0.9f);
    loop.Frames(2);
    EXPECT_TRUE(done);
    EXPECT_FLOAT_EQ(box.GetTransform().Position().x, 1.0f);
    const auto after = loop.Frames(3);
    EXPECT_TRUE(after.back()) << "a finished tween still keeps the loop awake";
}

const char* kController = R"({
  "defaultState": "Hidden",
  "states": [{"name": "Hidden", "clip": "hidden"}, {"name": "Shown", "clip": "show"}, {"name": "Pulse", "clip": "pulse"}],
  "transitions": [{"trigger": "show", "to": "Shown"}, {"trigger": "pulse", "to": "Pulse"}],
  "clips": [
    {"name": "hidden", "length": 0},
    {"name": "show", "length": 0.5, "curves": [{"property": "alpha", "keys": [[0, 0], [0.5, 1]]}]},
    {"name": "pulse", "length": 1.0, "loop": true, "curves": [{"property": "scale", "keys": [[0, 1], [0.5, 1.2], [1, 1]]}]}
  ]})";

TEST(AwakeWhileAnimating, AnAnimatorKeepsTheLoopAwakeWhileItsClipPlaysAndForeverWhileALoopPlays) {
    Loop loop;
    SceneObject& screen = loop.engine.CreateObject("Screen");
    Animator& animator = screen.AddComponent<Animator>();
    animator.SetController(AnimatorController::Parse(kController, "test"));
    ASSERT_TRUE(animator.controller);
    loop.Settle();  // the default state has no length: nothing to play
    animator.SetTrigger("show");
    const auto showing = loop.Frames(29);
    EXPECT_EQ(CountIdle(showing), 0);
    const auto shown = loop.Frames(4);
    EXPECT_TRUE(shown.back()) << "a clip at its end still keeps the loop awake";
    EXPECT_EQ(animator.CurrentStateName(), "Shown");
    animator.SetTrigger("pulse");
    EXPECT_EQ(CountIdle(loop.Frames(180)), 0) << "a looping clip froze at rest";
    // Switched off, it stops asking.
    animator.SetEnabled(false);
    EXPECT_TRUE(loop.Frames(3).back());
}

}  // namespace
