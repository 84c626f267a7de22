/*
 * Checks the orbit camera from its angle helpers up to whole gestures: yaw, pitch and zoom, their
 * limits, suspending, scripted moves and the loop's rest. Input comes in two ways: through the
 * recogniser, which needs frames and hits whatever lies under the finger, or as raised global
 * events, which skip both. XDeg, YDeg and DesiredDistance give the goal, while the camera's
 * transform and CurrentDistance ease after it, so tests of the real pose first run enough frames
 * to settle.
 */
#include "input/OrbitAndZoomCamera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "InputTestScene.h"
#include "core/Events.h"
#include "input/DeviceSensors.h"
#include "input/InputHandler.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"

using namespace Velto::Control;
using namespace ArvoTools::Input;
using ArvoTools::GlobalEvents::GlobalEventsManager;
using ArvoTools::GlobalEvents::Subscription;
using Platform::Vector2;
using Platform::Vector3;

namespace {

// The main camera carries the orbit camera, 10 m from the target, as in the app.
class Orbit : public ::testing::Test {
protected:
    InputTest::Scene s;
    OrbitAndZoomCamera* cam = nullptr;

    void SetUp() override {
        s.engine.CreateObject("InputHandler").AddComponent<InputHandler>();
        Platform::Transform& t = s.camera->GetTransform();
        // 6 up and 8 back give a distance of 10 and a pitch of 36.87 degrees. The pose is set
        // before the component is added, because the orbit starts from it.
        t.SetPosition({0, 6, -8});
        t.LookAt({0, 0, 0});
        cam = &s.camera->Object().AddComponent<OrbitAndZoomCamera>();
        s.Frames(1);
    }
    // A bare floor point beside the target, where nothing takes a drag. It depends on the camera's
    // present pose, so a test that must reuse one point keeps the result.
    Vector2 Floor() const { return s.ScreenOf({1.5f, 0, 0}); }
    // The pitch the camera really has, which lags behind the goal in YDeg.
    float Pitch() const { return EulerAnglesOf(s.camera->GetTransform().Rotation()).x; }
};

TEST(CameraMaths, EulerAnglesRoundTrip) {
    struct Case {
        Vector3 euler;
    } cases[] = {{{30, 0, 0}}, {{10, 200, 0}}, {{80, 359, 0}}, {{0, 90, 45}}, {{350, 10, 0}}};
    // Each angle is compared by itself, so another triple for the same rotation would fail. The
    // 350 case also fixes the range: it must come back as 350, not as -10.
    for (const Case& c : cases) {
        Vector3 e = EulerAnglesOf(Platform::EulerDegrees(c.euler.x, c.euler.y, c.euler.z));
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(e[i], c.euler[i], 1e-2f) << c.euler.x << "," << c.euler.y;
    }
}

// Only values beyond a full turn are wrapped: -370 becomes -10 and 370 becomes 10. 350 is inside
// the turn, so it is not read as -10 and goes to the upper limit, 80.
TEST(CameraMaths, ClampAngleWrapsOnceThenClamps) {
    EXPECT_FLOAT_EQ(ClampAngle(-370, -20, 20), -10);
    EXPECT_FLOAT_EQ(ClampAngle(370, 0, 90), 10);
    EXPECT_FLOAT_EQ(ClampAngle(350, 10, 80), 80);
    EXPECT_FLOAT_EQ(ClampAngle(5, 10, 80), 10);
}

TEST_F(Orbit, StartsFromItsPose) {
    EXPECT_NEAR(cam->CurrentDistance(), 10.0f, 1e-4f);
    EXPECT_NEAR(cam->YDeg(), glm::degrees(std::atan2(6.0f, 8.0f)), 1e-2f);
    EXPECT_NEAR(cam->XDeg(), 0.0f, 1e-3f);
}

TEST_F(Orbit, OneFingerDragOnEmptySpaceTurnsTheYawByTheReportedMovement) {
    float yaw = cam->XDeg();
    // Ten steps of 20 px. The nine that count turn the yaw by 15 degrees; counting the first as
    // well would give 16.7.
    s.rec.Injector().Drag(Floor(), Floor() + Vector2(200, 0), 10);
    s.RunInjected();
    // The start report sets dragging; nine reports of 20 px follow: each is 2 after the division
    // by 10, times dt, the orbit speed and 50.
    EXPECT_NEAR(cam->XDeg() - yaw, 9 * (1.0f / 60) * 2.0f * 50.0f, 1e-3f);
    EXPECT_FALSE(cam->IsDragging());
}

TEST_F(Orbit, PitchStaysWithinItsLimits) {
    // Screen y grows upwards and the pitch falls as it grows.
    s.rec.Injector().Drag(Floor(), Floor() + Vector2(0, -3000), 30);
    s.RunInjected();
    // The goal is at the limit as soon as the drag ends; the camera itself needs the frames that
    // follow to get there.
    EXPECT_FLOAT_EQ(cam->YDeg(), 80.0f);
    s.Frames(120);
    EXPECT_NEAR(Pitch(), 80.0f, 0.05f);
    // Starts at the target's screen point, taken anew because the camera now looks down steeply.
    s.rec.Injector().Drag(s.ScreenOf({0, 0, 0}), s.ScreenOf({0, 0, 0}) + Vector2(0, 3000), 30);
    s.RunInjected();
    EXPECT_FLOAT_EQ(cam->YDeg(), 10.0f);
    s.Frames(120);
    EXPECT_NEAR(Pitch(), 10.0f, 0.05f);
    // Still aimed at the target from the current distance.
    Platform::Transform& t = s.camera->GetTransform();
    EXPECT_NEAR(glm::length(t.Position() - cam->orbitTarget), 10.0f, 1e-3f);
}

TEST_F(Orbit, DragsThatDoNotOrbit) {
    float yaw = cam->XDeg();
    // Two fingers: SECONDARY, not the drag button.
    s.rec.Injector().Drag(Floor(), Floor() + Vector2(200, 0), 10, 2);
    s.RunInjected();
    EXPECT_FLOAT_EQ(cam->XDeg(), yaw);
    // A drag that a product takes raises no global drag events.
    struct Draggable : Platform::Component, IInteractable, IDraggable {
        int got = 0;
        bool IsInteractable() const override { return true; }
        void SetIsInteractable(bool) override {}
        bool IsDraggable() const override { return true; }
        void SetIsDraggable(bool) override {}
        void DragStarted(DragStartedEventArgs&) override { ++got; }
        void Dragged(DraggedEventArgs&) override { ++got; }
        void DragCompleted(DragCompletedEventArgs&) override { ++got; }
    };
    Platform::SceneObject& product = s.Box("product", {0, 0.5f, 0});
    auto& d = product.AddComponent<Draggable>();
    s.rec.Injector().Drag(s.ScreenOf({0, 0.5f, 0}), s.ScreenOf({0, 0.5f, 0}) + Vector2(200, 0), 10);
    s.RunInjected();
    // A start and a completion alone would make 2, so more than that shows that movement reached
    // the product too.
    EXPECT_GT(d.got, 2);
    EXPECT_FLOAT_EQ(cam->XDeg(), yaw);
}

TEST_F(Orbit, ADragEndedOverTheUIEndsTheCameraDragToo) {
    // A panel over the right part of the screen, as the menus are.
    Platform::SceneObject& canvas = s.engine.CreateObject("Canvas");
    canvas.AddComponent<Platform::UI::Canvas>().scaleFactorOverride = 1.0f;  // canvas units are pixels
    Platform::SceneObject& panel = s.engine.CreateObject("Panel", &canvas.GetTransform());
    auto& rt = panel.AddComponent<Platform::UI::RectTransform>();
    rt.SetAnchor({0.5f, 0.5f});
    // On the 800 px wide screen the panel's centre is at 400 + 250 = 650, so it covers x from 500
    // to 800 over the full height, and the point at x = 700 lies on it.
    rt.anchoredPosition = {250, 0};
    rt.sizeDelta = {300, 600};
    panel.AddComponent<Platform::UI::Image>();
    s.Frames(1);
    const Vector2 onFloor = s.ScreenOf({-2, 0, 0});
    const Vector2 onPanel{700, onFloor.y};
    // The rest means nothing unless one point is clear of the panel and the other is on it.
    ASSERT_FALSE(InputHandler::IsOverUI(onFloor));
    ASSERT_TRUE(InputHandler::IsOverUI(onPanel));

    enum class End { ReleasedOverTheUI, CancelledOverTheUI, CancelledOffTheUI };
    // All three endings run on the same camera, so a drag left open by one would also spoil the
    // next.
    for (End end : {End::ReleasedOverTheUI, End::CancelledOverTheUI, End::CancelledOffTheUI}) {
        s.rec.TouchDown(1, onFloor);
        s.Frames(1);
        // The 30 px move is what turns the touch into a drag; the assertion below makes sure the
        // camera took it up before the ending is tried.
        s.rec.TouchMove(1, onFloor + Vector2(30, 0));
        s.Frames(1);
        ASSERT_TRUE(cam->IsDragging());
        if (end != End::CancelledOffTheUI) {
            s.rec.TouchMove(1, onPanel);  // the finger goes on over the panel
            s.Frames(1);
        }
        if (end == End::ReleasedOverTheUI) {
            s.rec.TouchUp(1, onPanel);
        } else {
            s.rec.Reset();  // the gesture is cancelled where the finger is
        }
        s.Frames(2);
        EXPECT_FALSE(cam->IsDragging()) << static_cast<int>(end);

        // A later two-finger drag and a pinch on empty space must not turn the view.
        s.Frames(120);
        // Read only after the ending has been dealt with, so the comparison covers just the two
        // gestures that follow. The pinch may change the distance, which is why only the angles
        // are compared.
        const float yaw = cam->XDeg(), pitch = cam->YDeg();
        s.rec.Injector().Drag(onFloor, onFloor + Vector2(0, 150), 10, 2);
        s.RunInjected();
        s.rec.Injector().Pinch(s.ScreenOf({-2, 0, 0}), 60, 200, 10);
        s.RunInjected();
        EXPECT_FLOAT_EQ(cam->XDeg(), yaw) << static_cast<int>(end);
        EXPECT_FLOAT_EQ(cam->YDeg(), pitch) << static_cast<int>(end);
    }
}

TEST_F(Orbit, ACameraDisabledMidDragDoesNotWakeUpDragging) {
    // Kept in a variable because the first drag turns the camera, and Floor() would then give
    // another point.
    const Vector2 floor = Floor();
    s.rec.TouchDown(1, floor);
    s.Frames(1);
    s.rec.TouchMove(1, floor + Vector2(30, 0));
    s.Frames(1);
    ASSERT_TRUE(cam->IsDragging());
    cam->SetEnabled(false);  // a screen that needs the camera off, while the finger is down
    // The finger lifts while the camera is off, so the end of this drag cannot be relied on to
    // clear its state; turning the component off and on has to.
    s.rec.TouchUp(1, floor + Vector2(30, 0));
    s.Frames(2);
    cam->SetEnabled(true);
    EXPECT_FALSE(cam->IsDragging());
    const float yaw = cam->XDeg();
    // This drag must not orbit by itself, so a change of yaw would mean that the old drag was
    // still open.
    s.rec.Injector().Drag(floor, floor + Vector2(0, 150), 10, 2);  // two fingers: no orbit
    s.RunInjected();
    EXPECT_FLOAT_EQ(cam->XDeg(), yaw);
}

TEST_F(Orbit, PinchApproachesTheDistanceLimitsSmoothlyAndStopsThere) {
    std::vector<float> distances;
    auto distanceChangedConnection = cam->DistanceChanged.Add([&](float d) { distances.push_back(d); });
    for (int i = 0; i < 6; ++i) s.rec.Injector().Pinch({400, 300}, 60, 300, 20);  // spread: closer
    s.RunInjected();
    s.Frames(180);
    EXPECT_FLOAT_EQ(cam->DesiredDistance(), 3.0f);
    EXPECT_NEAR(cam->CurrentDistance(), 3.0f, 1e-3f);
    // Guards the loop below, which would pass without checking anything if no change had been
    // reported.
    ASSERT_GT(distances.size(), 10u);
    for (size_t i = 1; i < distances.size(); ++i) {
        // Strictly falling and never under 3: the camera neither swings back nor overshoots the
        // near limit.
        EXPECT_LT(distances[i], distances[i - 1]);
        EXPECT_GE(distances[i], 3.0f);
    }
    distances.clear();
    for (int i = 0; i < 6; ++i) s.rec.Injector().Pinch({400, 300}, 300, 60, 20);  // together: away
    s.RunInjected();
    s.Frames(240);
    EXPECT_FLOAT_EQ(cam->DesiredDistance(), 17.0f);
    EXPECT_NEAR(cam->CurrentDistance(), 17.0f, 1e-2f);
    for (float d : distances) EXPECT_LE(d, 17.0f);
}

TEST_F(Orbit, ScrollWheelZoomsLikeAPinch) {
    for (int i = 0; i < 3; ++i) {
        s.rec.Scroll({400, 300}, 1);
        s.Frames(1);
    }
    // Only the direction is checked: scrolling by +1 brings the goal closer, as spreading the
    // fingers does.
    EXPECT_LT(cam->DesiredDistance(), 10.0f);
}

TEST_F(Orbit, DistanceChangedOnlyForMoreThanOneCentimetreInAFrame) {
    std::vector<float> reported;
    auto distanceChangedConnection = cam->DistanceChanged.Add([&](float d) { reported.push_back(d); });
    // A zoom report moves the goal by ZoomDelta * dt * 50 * distance and the camera a fifth of
    // the way per frame at 60 fps (dt * 5).
    GlobalEventsManager::Raise(ZoomedEventArgs(1.0f + 0.0005f, InputButton::PRIMARY, {}));
    s.Frames(1);
    EXPECT_TRUE(reported.empty());
    // By the formula above, at a distance of 10, the first report moves the goal by 0.0005 / 60 *
    // 50 * 10 = 0.004 m, less than a centimetre even if covered in one frame. This one moves it by
    // 0.83 m, so the camera's share of the way is enough to report.
    GlobalEventsManager::Raise(ZoomedEventArgs(1.1f, InputButton::PRIMARY, {}));
    s.Frames(1);
    ASSERT_EQ(reported.size(), 1u);
    // The event carries the new distance, not the size of the change.
    EXPECT_NEAR(reported[0], cam->CurrentDistance(), 1e-6f);
}

TEST_F(Orbit, CameraMovedOnlyWhenThePositionChanges) {
    int moved = 0;
    auto sub = Subscription::To<CameraMovedEvent>(std::function<void(CameraMovedEvent&)>([&](CameraMovedEvent&) { ++moved; }));
    // The count is cleared after settling, so the zero below speaks of a camera at rest and not of
    // its first frames.
    s.Frames(200);  // settles
    moved = 0;
    s.Frames(3);
    EXPECT_EQ(moved, 0);
    // The start has to come first: it sets the dragging state without which the movement would not
    // orbit.
    GlobalEventsManager::Raise(DragStartedEventArgs({0, 0}, InputButton::PRIMARY, {}));
    GlobalEventsManager::Raise(DraggedEventArgs({40, 0}, InputButton::PRIMARY, {}));
    s.Frames(1);
    // Two events were raised but one frame ran, and the move is announced once for that frame.
    EXPECT_EQ(moved, 1);
}

TEST_F(Orbit, SuspendedItKeepsStillAndResumeTakesThePoseAsItIs) {
    cam->Suspend();
    Vector3 before = s.camera->GetTransform().Position();
    GlobalEventsManager::Raise(DragStartedEventArgs({0, 0}, InputButton::PRIMARY, {}));
    GlobalEventsManager::Raise(DraggedEventArgs({40, 0}, InputButton::PRIMARY, {}));
    s.Frames(5);
    // Compared exactly, without a tolerance: a suspended camera must not be written to at all by
    // the drag.
    EXPECT_EQ(s.camera->GetTransform().Position(), before);
    s.camera->GetTransform().SetPosition({0, 4, -3});
    s.camera->GetTransform().LookAt({0, 0, 0});
    // Resume reads the pose at once, with no frame between it and the checks: 4 up and 3 back give
    // a distance of 5 and a pitch of 53.13 degrees.
    cam->Resume();
    EXPECT_FALSE(cam->IsSuspended());
    EXPECT_NEAR(cam->CurrentDistance(), 5.0f, 1e-4f);
    EXPECT_NEAR(cam->YDeg(), glm::degrees(std::atan2(4.0f, 3.0f)), 1e-2f);
}

TEST_F(Orbit, ResumingWhileLookingSlightlyUpGoesToTheNearestLimit) {
    // Euler angles read back from a rotation run from 0 to 360, so -5 appears as 355. Clamped as
    // it stands, that would end at 80 and throw the camera to the top.
    s.camera->GetTransform().SetRotation(Platform::EulerDegrees(-5, 0, 0));
    cam->Resume();
    s.Frames(1);
    EXPECT_FLOAT_EQ(cam->YDeg(), 10.0f);  // not 80: -5 is nearer the lower limit
}

TEST_F(Orbit, NothingOrbitsInTheVRView) {
    ArvoTools::Control::VRMode::SetOn(true);  // not available on desktop: stays off
    EXPECT_FALSE(ArvoTools::Control::VRMode::IsOn());
    // Availability has to come before switching on, as the refused attempt above shows.
    ArvoTools::Control::VRMode::SetAvailable(true);
    ArvoTools::Control::VRMode::SetOn(true);
    float yaw = cam->XDeg();
    s.rec.Injector().Drag(Floor(), Floor() + Vector2(200, 0), 10);
    s.RunInjected();
    // The mode is static and outlives this scene, so it is withdrawn before the test ends and
    // later tests do not inherit it.
    ArvoTools::Control::VRMode::SetAvailable(false);
    EXPECT_FLOAT_EQ(cam->XDeg(), yaw);
}

TEST_F(Orbit, AutoOrbitTurnsTwentyDegreesASecondTwiceWhenFree) {
    cam->SetAutoOrbit(true);
    float yaw = cam->XDeg();
    s.Frames(60);
    // 60 frames are one second. A free camera gets the 20 degrees twice over, hence 40; a
    // suspended one still gets them once, so its goal yaw goes on turning.
    EXPECT_NEAR(cam->XDeg() - yaw, 40.0f, 1e-2f);
    cam->Suspend();
    yaw = cam->XDeg();
    s.Frames(60);
    EXPECT_NEAR(cam->XDeg() - yaw, 20.0f, 1e-2f);
}

TEST_F(Orbit, MoveToLocationArrivesThenResumesAndCallsBack) {
    bool called = false;
    // 3 up and 4 back with a pitch of 36.87 degrees looks straight at the origin from 5 m away, so
    // the orbit can take over on arrival without pulling the camera off the spot.
    cam->MoveToLocation({0, 3, -4}, {36.87f, 0, 0}, 0.5f, [&] { called = true; });
    EXPECT_TRUE(cam->IsSuspended());
    // The move takes 30 frames: 15 are half of it, and 35 in all are just past its end.
    s.Frames(15);
    EXPECT_FALSE(called);
    s.Frames(20);
    EXPECT_TRUE(called);
    EXPECT_FALSE(cam->IsSuspended());
    EXPECT_LT(glm::length(s.camera->GetTransform().Position() - Vector3(0, 3, -4)), 1e-3f);
    EXPECT_NEAR(cam->CurrentDistance(), 5.0f, 1e-3f);
}

}  // namespace

// At rest the loop draws nothing; a camera still easing after the fingers are gone must keep it
// awake until it stands, or the picture would freeze half way.
TEST_F(Orbit, TheCameraKeepsARestingLoopAwakeWhileItEasesAndLetsItRestWhenItStands) {
    s.Frames(3);
    ASSERT_TRUE(s.engine.IsIdle());
    // By the zoom formula the goal moves 0.5 / 60 * 50 * 10 = 4.2 m closer, to about 5.8, well
    // inside the limits, so the ease runs its full course.
    GlobalEventsManager::Raise(ZoomedEventArgs(1.5f, InputButton::PRIMARY, {}));
    int awake = 0;
    float lastDistance = cam->CurrentDistance();
    bool stillMovingAtRest = false;
    // At least three frames run, because the loop may still count as idle just after the event is
    // raised; 600 frames, or 10 s, end the wait if it never rests.
    for (int i = 0; i < 600 && (i < 3 || !s.engine.IsIdle()); ++i) {
        s.Frames(1);
        ++awake;
        // Being idle in a frame that still moved the camera by more than 0.1 mm is the failure
        // looked for here.
        if (s.engine.IsIdle() && std::abs(cam->CurrentDistance() - lastDistance) > 1e-4f) stillMovingAtRest = true;
        lastDistance = cam->CurrentDistance();
    }
    EXPECT_TRUE(s.engine.IsIdle()) << "the eased camera never let the loop rest";
    EXPECT_FALSE(stillMovingAtRest) << "the loop would rest while the camera still moves";
    EXPECT_GT(awake, 30) << "the ease out took a second or so";
    EXPECT_NEAR(cam->CurrentDistance(), cam->DesiredDistance(), 1e-3f);
}
