// The frame loop at rest: an engine that has nothing to do says so, sleeps until it is woken
// or a wait is due, and counts the rest in the time of the next frame.
#include "platform/Engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/Component.h"
#include "platform/Gesture.h"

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

// --- A rest that sleeps elsewhere (the window's event wait) or not at all (these tests) ---

// The engine with a manual clock whose rests only move the clock: what the window's event wait
// would do, without sleeping. `event` plays the window system: called once per rest with its
// length; when it returns true an event arrived at once instead.
struct RestingApp {
    ManualClock clock;
    Engine engine{clock};
    std::vector<double> rests;
    std::function<bool(double)> event = [](double) { return false; };
    int wakes = 0;
    RestingApp() {
        engine.SetRestWaiter(
            [this](double seconds) {
                rests.push_back(seconds);
                if (event(seconds)) return true;
                clock.Advance(seconds);
                return false;
            },
            [this] { ++wakes; });
    }
    void Frame() {
        clock.Advance(1.0 / 60.0);
        engine.RunFrame();
    }
    void Settle() {
        for (int i = 0; i < 3; ++i) Frame();
        ASSERT_TRUE(engine.IsIdle());
    }
};

TEST(EngineRestWaiter, RestsUntilTheNextWaitIsDueOrTimesOut) {
    RestingApp app;
    app.Settle();
    EXPECT_EQ(app.engine.RestFor(0.25), Engine::RestEnd::TimedOut);
    auto token = std::make_shared<Platform::LifeToken>();
    bool ran = false;
    app.engine.WaitSeconds(token, 2.0, [&] { ran = true; });
    // Nothing else happens: the loop keeps resting a quarter second at a time until the wait.
    int rests = 0;
    Engine::RestEnd end;
    while ((end = app.engine.RestFor(0.25)) == Engine::RestEnd::TimedOut) ASSERT_LT(++rests, 20);
    EXPECT_EQ(end, Engine::RestEnd::WaitDue);
    // The quarter second rested before the wait was set counts: 0.25 + 6 x 0.25 + 0.25 = 2 s.
    EXPECT_EQ(rests, 6);
    app.engine.RunFrame();
    EXPECT_TRUE(ran) << "the rested time counts for the wait";
    EXPECT_NEAR(app.engine.Time(), 2.0 / 60.0 + 2.0, 1e-6);
}

TEST(EngineRestWaiter, InputArrivingDuringARestIsHandledInTheVeryNextFrame) {
    RestingApp app;
    Platform::GestureRecognizer& gestures = Platform::GestureRecognizer::Of(app.engine);
    int taps = 0;
    auto tapped = gestures.Tap().Tapped.Add([&] { ++taps; });
    app.Settle();
    // A click comes 0.1 s into the rest (the window's listener queues it for the gestures).
    app.event = [&](double) {
        app.clock.Advance(0.1);
        gestures.MouseDown(1, {200, 200});
        gestures.MouseUp(1, {200, 200});
        return true;
    };
    EXPECT_EQ(app.engine.RestFor(10.0), Engine::RestEnd::Woken);
    app.event = [](double) { return false; };
    app.engine.RunFrame();
    EXPECT_EQ(taps, 1);
    EXPECT_NEAR(app.engine.DeltaTime(), 0.1, 1e-6);
}

TEST(EngineRestWaiter, WakeReachesTheWaiterAndEndsTheNextRestAtOnce) {
    RestingApp app;
    app.Settle();
    // A transfer finishes on its thread between two frames: the window's wait is told ...
    std::thread([&] { app.engine.Wake(); }).join();
    EXPECT_EQ(app.wakes, 1);
    // ... and the rest that follows ends without waiting (its event is already queued).
    const double before = app.clock.Now();
    EXPECT_EQ(app.engine.RestFor(10.0), Engine::RestEnd::Woken);
    EXPECT_TRUE(app.rests.empty()) << "a woken rest does not wait";
    EXPECT_EQ(app.clock.Now(), before);
    // The wake is used up: the rest after it waits again.
    EXPECT_EQ(app.engine.RestFor(1.0), Engine::RestEnd::TimedOut);
    EXPECT_EQ(app.rests, (std::vector<double>{1.0}));
}

}  // namespace
