// The frame loop at rest: an engine that has nothing to do says so, sleeps until it is woken
// or a wait is due, and counts the rest in the time of the next frame.
#include "platform/Engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/Component.h"

namespace {

using Platform::Engine;
using Platform::ManualClock;
using WallClock = std::chrono::steady_clock;

// A clock that follows the wall clock, so a rest shows in the next frame's time.
class WallTime final : public Platform::Clock {
public:
    double Now() override { return std::chrono::duration<double>(WallClock::now() - start_).count(); }

private:
    WallClock::time_point start_ = WallClock::now();
};

class Animating : public Platform::Component {
public:
    bool animating = false;
    void Update() override {
        if (animating) Object().GetEngine().KeepAwake();
    }
};

TEST(EngineRest, BecomesIdleOnlyAfterTwoQuietFrames) {
    ManualClock clock;
    Engine engine(clock);
    auto& animated = engine.CreateObject("Spinner").AddComponent<Animating>();
    std::vector<bool> idle;
    auto frame = [&] {
        clock.Advance(1.0 / 60.0);
        engine.RunFrame();
        idle.push_back(engine.IsIdle());
    };
    frame();  // created and started: busy
    frame();  // the frame after a busy one: still not idle
    frame();  // quiet twice: idle
    animated.animating = true;
    frame();
    animated.animating = false;
    frame();
    frame();
    auto token = std::make_shared<Platform::LifeToken>();
    engine.WaitEndOfFrame(token, [] {});
    frame();  // an end-of-frame wait is pending at the end of this frame... and runs in it
    frame();
    frame();
    EXPECT_EQ(idle, (std::vector<bool>{false, false, true, false, false, true, false, false, true}));
}

TEST(EngineRest, RestReturnsAtOnceWhenBusy) {
    ManualClock clock;
    Engine engine(clock);
    engine.CreateObject("New");
    engine.RunFrame();
    ASSERT_FALSE(engine.IsIdle());
    EXPECT_FALSE(engine.Rest(10.0));
}

TEST(EngineRest, WakeFromAnotherThreadEndsTheRest) {
    WallTime clock;
    Engine engine(clock);
    for (int i = 0; i < 3; ++i) engine.RunFrame();
    ASSERT_TRUE(engine.IsIdle());
    const auto start = WallClock::now();
    std::thread input([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        engine.Wake();  // a touch arrives
    });
    EXPECT_TRUE(engine.Rest(20.0));
    input.join();
    const double slept = std::chrono::duration<double>(WallClock::now() - start).count();
    EXPECT_GE(slept, 0.025);
    EXPECT_LT(slept, 5.0) << "the touch did not wake the loop";
    // A wake that comes before the rest makes it return at once.
    engine.Wake();
    const auto again = WallClock::now();
    EXPECT_TRUE(engine.Rest(20.0));
    EXPECT_LT(std::chrono::duration<double>(WallClock::now() - again).count(), 1.0);
}

TEST(EngineRest, RestEndsWhenTheNextWaitIsDueAndCountsInFullForTheNextFrame) {
    WallTime clock;
    Engine engine(clock);
    for (int i = 0; i < 3; ++i) engine.RunFrame();
    auto token = std::make_shared<Platform::LifeToken>();
    bool ran = false;
    // Beyond one frame's maximum step: without counting the rest it would come late.
    engine.WaitSeconds(token, 0.4, [&] { ran = true; });
    ASSERT_TRUE(engine.IsIdle());
    EXPECT_LE(engine.SecondsUntilNextWait(), 0.4);
    const auto start = WallClock::now();
    EXPECT_TRUE(engine.Rest(20.0));
    EXPECT_LT(std::chrono::duration<double>(WallClock::now() - start).count(), 5.0);
    engine.RunFrame();
    EXPECT_TRUE(ran);
    EXPECT_GT(engine.DeltaTime(), Engine::kMaximumDeltaTime);
}

}  // namespace
