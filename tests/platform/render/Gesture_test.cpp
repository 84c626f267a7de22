/*
 * Feeds touches, mouse buttons, wheel turns and SDL events to an engine's gesture recogniser and
 * checks which gestures it reports, with what positions, deltas and button states. Input goes in
 * through the recogniser's own calls or its injector, then a manual clock is advanced and the
 * engine runs a frame. Handlers note starts, ends and deltas in lists that the tests compare. Time
 * moves when a test advances the clock, so holds and taps do not depend on the machine's speed. A
 * last test sends 4000 random inputs and checks that starts and ends pair up.
 */
#include "platform/Gesture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Engine.h"

using namespace Platform;

namespace {

// The handlers write into log and the delta lists, so a test that runs several gestures clears
// what it wants to compare afresh. The engine is built on the clock and the recogniser reference
// on the engine, so these members must stay in this order.
class Gestures : public ::testing::Test {
protected:
    ManualClock clock;
    Engine engine{clock};
    GestureRecognizer& rec = GestureRecognizer::Of(engine);
    std::vector<std::string> log;
    std::vector<Vector2> moves;    // translate deltas, started included
    std::vector<float> scales;     // zoom factors, started included
    std::vector<float> twists;     // rotate deltas, started included
    std::vector<uint32_t> buttons; // first active pointer's state at each translate report

    std::vector<Connection> connections;

    void SetUp() override {
        connections.push_back(rec.Tap().Tapped.Add([this] { log.push_back("tap"); }));
        connections.push_back(rec.LongPress().LongPressed.Add([this] { log.push_back("long"); }));
        // The name is copied into the handlers that log it, because n refers to a temporary that
        // is gone once watch returns; g is the recogniser's own gesture and is kept by reference.
        // Updates are recorded but not logged, so log shows starts, ends and cancels without the
        // steps between.
        auto watch = [this](TransformGesture& g, const std::string& n) {
            connections.push_back(g.TransformStarted.Add([this, &g, n] { log.push_back(n + " start"); Record(g); }));
            connections.push_back(g.Transformed.Add([this, &g] { Record(g); }));
            connections.push_back(g.TransformCompleted.Add([this, n] { log.push_back(n + " end"); }));
            connections.push_back(g.Cancelled.Add([this, n] { log.push_back(n + " cancel"); }));
        };
        watch(rec.Translate(), "drag");
        watch(rec.Rotate(), "twist");
        watch(rec.Zoom(), "zoom");
        engine.RunFrame();
    }
    void Record(TransformGesture& g) {
        if (g.Kind() == TransformKind::Translate) {
            moves.push_back(g.DeltaPosition());
            buttons.push_back(g.ActivePointers().empty() ? 0 : g.ActivePointers()[0].buttons);
        }
        if (g.Kind() == TransformKind::Scale) scales.push_back(g.DeltaScale());
        if (g.Kind() == TransformKind::Rotate) twists.push_back(g.DeltaRotation());
    }
    void Frames(int n, double dt = 1.0 / 60) {
        for (int i = 0; i < n; ++i) {
            clock.Advance(dt);
            engine.RunFrame();
        }
    }
    void RunInjected() {
        // The limit of 1000 frames turns an injector that never finishes into a failed check
        // instead of a hang. The two frames after it give the last release time to be reported.
        for (int i = 0; i < 1000 && rec.Injector().Busy(); ++i) Frames(1);
        Frames(2);
    }
};

TEST_F(Gestures, TapReportsWhereAndWhichPointersWereReleased) {
    std::vector<std::vector<Pointer>> pressed;
    auto pointersPressedConnection = rec.Translate().PointersPressed.Add([&](const std::vector<Pointer>& p) { pressed.push_back(p); });
    rec.Injector().Tap({120, 80});
    RunInjected();
    EXPECT_EQ(log, (std::vector<std::string>{"tap"}));
    EXPECT_EQ(rec.Tap().ScreenPosition(), Vector2(120, 80));
    ASSERT_EQ(rec.Tap().RecordedPointers().size(), 1u);
    // A tap is reported after the finger is up: the released pointer, marked FirstUp, is in the
    // recorded list and the active one is empty. On the press, the held bit and the Down bit are
    // set together.
    EXPECT_EQ(rec.Tap().RecordedPointers()[0].buttons, PointerButtons::FirstUp);
    EXPECT_TRUE(rec.Tap().ActivePointers().empty());
    ASSERT_EQ(pressed.size(), 1u);
    EXPECT_EQ(pressed[0][0].buttons, PointerButtons::FirstPressed | PointerButtons::FirstDown);
}

TEST_F(Gestures, APressThatMovesOrLastsIsNoTap) {
    struct Case {
        const char* name;
        float moveBy;
        double holdSeconds;
        std::vector<std::string> expected;
    } cases[] = {
        {"still and short", 0, 0.1, {"tap"}},
        {"small wobble", 8, 0.1, {"tap"}},
        {"moved past the tap distance", 30, 0.1, {"drag start", "drag end"}},
        {"held past the tap time", 0, 0.9, {}},
        {"held past the long-press time", 0, 1.2, {"long"}},
    };
    for (const Case& c : cases) {
        log.clear();
        rec.TouchDown(7, {100, 100});
        Frames(1);
        rec.TouchMove(7, {100 + c.moveBy, 100});
        Frames(1);
        // The hold runs in steps of 0.05 s, so 0.1 s is two frames. A hold of 0.9 s falls between
        // the two limits, too long for a tap and too short for a long press, and nothing is
        // logged.
        Frames(static_cast<int>(c.holdSeconds / 0.05), 0.05);
        rec.TouchUp(7, {100 + c.moveBy, 100});
        Frames(2);
        EXPECT_EQ(log, c.expected) << c.name;
    }
}

TEST_F(Gestures, LongPressFiresWhileHeldWithTheHeldButtonState) {
    uint32_t state = 0;
    // Read inside the handler, while the finger is still down, as it is no longer active once
    // released. Just the held bit is left by then, because the press happened in an earlier frame.
    auto longPressedConnection = rec.LongPress().LongPressed.Add([&] { state = rec.LongPress().ActivePointers().at(0).buttons; });
    rec.Injector().LongPress({50, 60});
    RunInjected();
    EXPECT_EQ(log, (std::vector<std::string>{"long"}));
    EXPECT_EQ(state, PointerButtons::FirstPressed);
    EXPECT_EQ(rec.LongPress().ScreenPosition(), Vector2(50, 60));
}

TEST_F(Gestures, DragReportsItsWholeMovementOncePerFrame) {
    rec.Injector().Drag({100, 100}, {300, 50}, 10);
    RunInjected();
    EXPECT_EQ(log, (std::vector<std::string>{"drag start", "drag end"}));
    // The movement is (200, -50) in ten steps of (20, -5). The first step is already longer than
    // the threshold, and the start reports it too, so nothing is missing from the sum.
    Vector2 total = std::accumulate(moves.begin(), moves.end(), Vector2(0.0f));
    EXPECT_NEAR(total.x, 200, 1e-3);
    EXPECT_NEAR(total.y, -50, 1e-3);
    // The start waits for the threshold (10 px); each frame after it reports its own step.
    EXPECT_EQ(moves.size(), 10u);
    EXPECT_NEAR(moves.back().x, 20, 1e-3);
    for (uint32_t b : buttons) EXPECT_EQ(b, PointerButtons::FirstPressed);
    EXPECT_EQ(rec.Translate().ScreenPosition(), Vector2(300, 50));
}

TEST_F(Gestures, TwoFingerDragHasTwoActivePointers) {
    size_t count = 0;
    auto transformStartedConnection = rec.Translate().TransformStarted.Add([&] { count = rec.Translate().ActivePointers().size(); });
    rec.Injector().Drag({100, 100}, {100, 300}, 5, 2);
    RunInjected();
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(log, (std::vector<std::string>{"drag start", "drag end"}));
}

TEST_F(Gestures, PinchReportsScaleFactorsThatMultiplyToTheWholeChange) {
    rec.Injector().Pinch({200, 200}, 100, 250, 6);
    RunInjected();
    EXPECT_EQ(log, (std::vector<std::string>{"zoom start", "zoom end"}));
    // Each report is a factor on the one before, so they multiply, from 1, to 250 / 100 = 2.5.
    float product = std::accumulate(scales.begin(), scales.end(), 1.0f, std::multiplies<float>());
    EXPECT_NEAR(product, 2.5f, 1e-4f);
    EXPECT_EQ(rec.Zoom().ScreenPosition(), Vector2(200, 200));
}

TEST_F(Gestures, TwistReportsDegreesCounterClockwise) {
    rec.Injector().Twist({200, 200}, 80, 45, 9);
    RunInjected();
    EXPECT_EQ(log, (std::vector<std::string>{"twist start", "twist end"}));
    EXPECT_NEAR(std::accumulate(twists.begin(), twists.end(), 0.0f), 45.0f, 1e-3f);
    twists.clear();
    log.clear();
    rec.Injector().Twist({200, 200}, 80, -30, 3);
    RunInjected();
    EXPECT_NEAR(std::accumulate(twists.begin(), twists.end(), 0.0f), -30.0f, 1e-3f);
}

TEST_F(Gestures, MouseButtonsShowInThePointerState) {
    rec.MouseDown(2, {10, 10});
    Frames(1);
    rec.MouseMove({60, 10});
    Frames(1);
    rec.MouseMove({80, 10});
    Frames(1);
    // Two reports, for the moves of 50 and 20 pixels; the frame with just the press gives none.
    // The Down bit is gone by the time the drag starts.
    EXPECT_EQ(buttons, (std::vector<uint32_t>{PointerButtons::SecondPressed, PointerButtons::SecondPressed}));
    rec.MouseDown(1, {80, 10});  // a second button on the same pointer
    rec.MouseMove({100, 10});
    Frames(1);
    EXPECT_EQ(buttons.back(), PointerButtons::FirstPressed | PointerButtons::SecondPressed | PointerButtons::FirstDown);
    rec.MouseUp(1, {100, 10});
    rec.MouseUp(2, {100, 10});
    Frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"drag start", "drag end"}));
    // A right click is a tap whose pointer went up with the second button.
    log.clear();
    rec.MouseDown(2, {30, 30});
    Frames(1);
    rec.MouseUp(2, {30, 30});
    Frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"tap"}));
    EXPECT_EQ(rec.Tap().RecordedPointers().at(0).buttons, PointerButtons::SecondUp);
}

TEST_F(Gestures, ScrollWheelZoomsAndCompletesWhenItStops) {
    rec.Scroll({40, 40}, 1);
    Frames(1);
    rec.Scroll({40, 40}, -2);
    Frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"zoom start"}));
    Frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"zoom start", "zoom end"}));
    ASSERT_EQ(scales.size(), 3u);  // started (1), then one factor per frame
    EXPECT_FLOAT_EQ(scales[0], 1.0f);
    // One notch up multiplies by 1.1 and each notch down divides by it: -2 gives 1 / 1.21, about
    // 0.826.
    EXPECT_FLOAT_EQ(scales[1], 1.1f);
    EXPECT_FLOAT_EQ(scales[2], 1.0f / (1.1f * 1.1f));
}

TEST_F(Gestures, TooManyFingersCancelARunningDrag) {
    rec.TouchDown(1, {100, 100});
    Frames(1);
    rec.TouchMove(1, {150, 100});
    Frames(1);
    // Three more fingers make four on the screen. The running drag is cancelled rather than
    // completed, and letting go afterwards logs nothing more.
    for (int id = 2; id <= 4; ++id) rec.TouchDown(id, {200.0f + id, 100});
    Frames(1);
    for (int id = 1; id <= 4; ++id) rec.TouchUp(id, {200, 100});
    Frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"drag start", "drag cancel"}));
}

TEST_F(Gestures, AddingAFingerDoesNotMakeTheCentreJump) {
    rec.TouchDown(1, {100, 100});
    Frames(1);
    rec.TouchMove(1, {130, 100});
    Frames(1);
    // The centre goes from (130, 100) to (265, 250) when the second finger lands, but this is no
    // movement and no report comes. Once both fingers move by 10 pixels the centre does too, which
    // is the second delta.
    rec.TouchDown(2, {400, 400});
    Frames(1);
    rec.TouchMove(1, {140, 100});
    rec.TouchMove(2, {410, 400});
    Frames(1);
    EXPECT_EQ(moves, (std::vector<Vector2>{{30, 0}, {10, 0}}));
}

TEST_F(Gestures, SdlEventsArriveFlippedAndScaled) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.which = 0;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 100;
    // SDL counts y downwards from the top, the recogniser upwards from the bottom: 600 - 30 = 570.
    // Finger positions come as fractions of the window, so 0.25 gives x = 0.25 * 800 = 200 and y =
    // 600 - 150 = 450.
    e.button.y = 30;
    rec.HandleSdlEvent(e, 800, 600);
    e.type = SDL_MOUSEBUTTONUP;
    rec.HandleSdlEvent(e, 800, 600);
    // The same touch as a synthetic mouse click must not count twice.
    SDL_Event synthetic = e;
    synthetic.button.which = SDL_TOUCH_MOUSEID;
    synthetic.type = SDL_MOUSEBUTTONDOWN;
    rec.HandleSdlEvent(synthetic, 800, 600);
    Frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"tap"}));
    EXPECT_EQ(rec.Tap().ScreenPosition(), Vector2(100, 570));
    log.clear();
    SDL_Event f{};
    f.type = SDL_FINGERDOWN;
    f.tfinger.fingerId = 3;
    f.tfinger.x = 0.25f;
    f.tfinger.y = 0.25f;
    rec.HandleSdlEvent(f, 800, 600);
    f.type = SDL_FINGERUP;
    rec.HandleSdlEvent(f, 800, 600);
    Frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"tap"}));
    EXPECT_EQ(rec.Tap().ScreenPosition(), Vector2(200, 450));
}

// Any order of presses, moves, releases and wheel turns keeps every transform gesture's reports
// well formed: a start, then updates, then exactly one completion or cancellation.
TEST(GestureSequences, RandomInputKeepsStartsAndEndsPaired) {
    ManualClock clock;
    Engine engine{clock};
    GestureRecognizer& rec = GestureRecognizer::Of(engine);
    struct Track {
        bool running = false;
        int starts = 0, ends = 0;
        std::vector<std::string> faults;
    };
    Track tracks[3];
    TransformGesture* gestures[3] = {&rec.Translate(), &rec.Rotate(), &rec.Zoom()};
    std::vector<Connection> connections;
    for (int k = 0; k < 3; ++k) {
        Track& t = tracks[k];
        connections.push_back(gestures[k]->TransformStarted.Add([&t] {
            if (t.running) t.faults.push_back("started twice");
            t.running = true;
            ++t.starts;
        }));
        connections.push_back(gestures[k]->Transformed.Add([&t] {
            if (!t.running) t.faults.push_back("transformed while not started");
        }));
        // Completion and cancellation share one handler, so a gesture that reports both after a
        // single start is caught as ended while not started.
        auto end = [&t] {
            if (!t.running) t.faults.push_back("ended while not started");
            t.running = false;
            ++t.ends;
        };
        connections.push_back(gestures[k]->TransformCompleted.Add(end));
        connections.push_back(gestures[k]->Cancelled.Add(end));
    }
    int taps = 0;
    auto tappedConnection = rec.Tap().Tapped.Add([&] {
        ++taps;
        EXPECT_FALSE(rec.Tap().RecordedPointers().empty());
    });
    std::mt19937 rng(20261223);
    std::uniform_int_distribution<int> kind(0, 9), finger(1, 3), button(1, 3);
    std::uniform_real_distribution<float> coord(100, 700), step(-15, 15);
    Vector2 at[4] = {};
    Vector2 mouse(400, 300);
    engine.RunFrame();
    for (int i = 0; i < 4000; ++i) {
        int f = finger(rng);
        // Moves and releases are sent whether or not the finger is down, and a finger may be
        // pressed twice, so ill-ordered input is part of the test.
        switch (kind(rng)) {
            case 0: case 1: at[f] = {coord(rng), coord(rng)}; rec.TouchDown(f, at[f]); break;
            case 2: case 3: case 4: case 5: at[f] += Vector2(step(rng), step(rng)); rec.TouchMove(f, at[f]); break;
            case 6: rec.TouchUp(f, at[f]); break;
            case 7: rec.MouseDown(button(rng), mouse); break;
            case 8: mouse += Vector2(step(rng), step(rng)); rec.MouseMove(mouse); rec.MouseUp(button(rng), mouse); break;
            default: rec.Scroll(mouse, kind(rng) % 2 ? 1.0f : -1.0f); break;
        }
        if (i % 2 == 0) {
            clock.Advance(1.0 / 60);
            engine.RunFrame();
        }
        if (i % 40 == 39) {  // now and then every finger and button lets go, as hands do
            for (int g = 1; g <= 3; ++g) rec.TouchUp(g, at[g]);
            for (int b = 1; b <= 3; ++b) rec.MouseUp(b, mouse);
        }
    }
    rec.Reset();  // cancels whatever still runs
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(tracks[k].faults, std::vector<std::string>{}) << k;
        EXPECT_EQ(tracks[k].starts, tracks[k].ends) << k;
        // Without a start on each gesture and at least one tap, the checks above could pass on
        // nothing.
        EXPECT_GT(tracks[k].starts, 0) << k;
    }
    EXPECT_GT(taps, 0);
    EXPECT_TRUE(rec.ActivePointers().empty());
}

}  // namespace
