/*
 * Checks the components that turn things: a turntable driven by swipe, gyroscope or an automatic
 * turn, a product turned by drag events, a mouse-driven camera and a light that follows its
 * turner. Pointer input goes into the recogniser and shows after the next frame, while the product
 * rotator is fed global events and answers at once. For the turntable the main question is which
 * of its rotators is in charge, because only that one moves the yaw.
 */
#include "input/SwipeRotator.h"

#include <gtest/gtest.h>

#include "InputTestScene.h"
#include "core/Events.h"
#include "input/DeviceSensors.h"
#include "input/LightRotator.h"
#include "platform/render/MeshRenderer.h"
#include "input/ObjectSwipeRotator.h"
#include "input/OrbitAndZoomCamera.h"
#include "input/OrbitCamera.h"
#include "platform/Log.h"

using namespace ArvoTools::Control;
using ArvoTools::GlobalEvents::GlobalEventsManager;
using namespace ArvoTools::Input;
using Platform::Vector2;
using Platform::Vector3;

namespace {

struct Rotators : ::testing::Test {
    InputTest::Scene s;
    // Yaw change per second over the next `frames` frames.
    float YawRate(SwipeRotator& r, int frames) {
        // Measuring runs the frames itself, so calls made one after the other cover stretches of
        // time that follow each other.
        float before = r.Yaw();
        s.Frames(frames);
        return (r.Yaw() - before) / (frames / 60.0f);
    }
};

TEST_F(Rotators, SwipeLeftKeepsTurningLeftThenTheAutomaticTurnFollowsIt) {
    Platform::SceneObject& turntable = s.engine.CreateObject("turntable");
    auto& r = turntable.AddComponent<SwipeRotator>();
    r.inputRotator->rotationMultiplier = 50;
    s.Frames(1);
    EXPECT_GT(YawRate(r, 30), 9.9f);  // left alone: the automatic turn, 10 degrees a second
    s.rec.MouseDown(1, {400, 300});
    s.Frames(1);
    // Twenty steps of 10 px, one per frame, from x = 400 to 200, where the button is then
    // released. An even step keeps the yaw delta the same up to the last frame.
    for (int i = 1; i <= 20; ++i) {
        s.rec.MouseMove({400.0f - 10 * i, 300});
        s.Frames(1);
    }
    EXPECT_EQ(r.ActiveRotator(), r.inputRotator.get());
    EXPECT_FLOAT_EQ(r.inputRotator->CurrentYawDelta(), -50.0f);  // -10 px is -1 on the axis
    s.rec.MouseUp(1, {200, 300});
    // Averages over the first second and the three after it. Both are negative, and the later one
    // is nearer to zero.
    float early = YawRate(r, 60);
    float late = YawRate(r, 180);
    EXPECT_LT(early, 0);
    EXPECT_LT(late, 0);
    EXPECT_GT(late, early);  // slowing down
    s.Frames(65);            // past 5 s after the release
    EXPECT_EQ(r.ActiveRotator(), r.autoRotator.get());
    // The automatic turn began at +10 and now runs at -10: it keeps the direction of the last
    // swipe.
    EXPECT_NEAR(YawRate(r, 60), -10.0f, 1e-3f);
}

TEST_F(Rotators, ClampsHoldTheYaw) {
    Platform::SceneObject& turntable = s.engine.CreateObject("turntable");
    auto& r = turntable.AddComponent<SwipeRotator>();
    r.shouldClampYaw = true;
    // Unclamped, the yaw would reach 50. Both the rotator's own value and the child-facing
    // transform must stop at 15.
    s.Frames(300);  // 5 s of automatic turning at 10 degrees a second
    EXPECT_FLOAT_EQ(r.Yaw(), 15.0f);
    Vector3 e = Velto::Control::EulerAnglesOf(turntable.GetTransform().LocalRotation());
    EXPECT_NEAR(e.y, 15.0f, 1e-3f);
}

TEST_F(Rotators, TwoFingersZoomTheFirstChildWithinItsLimits) {
    Platform::SceneObject& turntable = s.engine.CreateObject("turntable");
    // The child exists before the rotator is added, as it is the object that the zoom moves along
    // z.
    Platform::SceneObject& child = s.engine.CreateObject("view", &turntable.GetTransform());
    auto& r = turntable.AddComponent<SwipeRotator>();
    r.canZoom = true;
    r.zoomSpeed = 60;  // arrive within a frame
    s.Frames(1);
    EXPECT_FLOAT_EQ(child.GetTransform().LocalPosition().z, -3.0f);  // -MaxZoom / 2
    s.rec.TouchDown(1, {300, 300});
    // The fingers start 200 px apart, and the moves below take them to 220.
    s.rec.TouchDown(2, {500, 300});
    s.Frames(1);
    s.rec.TouchMove(1, {290, 300});  // 20 px wider
    s.rec.TouchMove(2, {510, 300});
    s.Frames(1);
    EXPECT_NEAR(child.GetTransform().LocalPosition().z, -3.0f + 20 * 0.05f, 1e-4f);
    // The 20 px above already brought the child from -3 to -2, which is the near limit, so the
    // further spreading here must leave it there.
    for (int i = 0; i < 20; ++i) {
        s.rec.TouchMove(1, {280.0f - 10 * i, 300});
        s.rec.TouchMove(2, {520.0f + 10 * i, 300});
        s.Frames(1);
    }
    EXPECT_NEAR(child.GetTransform().LocalPosition().z, -2.0f, 1e-4f);  // -MinZoom
}

TEST_F(Rotators, TheGyroscopeIsNotAvailableOnTheDesktop) {
    Platform::ScopedLogCapture capture;
    EXPECT_FALSE(Gyroscope::IsAvailable());
    Platform::SceneObject& turntable = s.engine.CreateObject("turntable");
    auto& r = turntable.AddComponent<SwipeRotator>();
    r.useGyroscope = true;
    s.Frames(2);
    EXPECT_FALSE(Gyroscope::IsEnabled());
    EXPECT_EQ(Gyroscope::RotationRate(), Vector3(0.0f));
    // The gyroscope rotator, always willing, stands above the automatic one and reads still.
    EXPECT_EQ(r.ActiveRotator(), r.gyroRotator.get());
    // Zero shows that the automatic turn got no say: it would have moved the yaw in these two
    // frames.
    EXPECT_FLOAT_EQ(r.Yaw(), 0.0f);
    // With a device gyroscope its rates turn the object.
    Gyroscope::SetSource([] { return Vector3(0, -30, 0); });
    // Started again by hand, since the first start found no device. The rate of -30 about y then
    // turns the yaw by +30 a second, so the sign is reversed.
    r.gyroRotator->Start();
    EXPECT_NEAR(YawRate(r, 60), 30.0f, 1e-3f);
    // The source is static, so it is removed for the tests that follow.
    Gyroscope::SetSource({});
}

TEST_F(Rotators, ObjectSwipeRotatorTurnsByDragsOnlyWhileEnabled) {
    Platform::SceneObject& host = s.engine.CreateObject("turner");
    auto& r = host.AddComponent<Velto::ObjectSwipeRotator>();
    r.eventEnable = std::type_index(typeid(EnterVariationMenuEvent));
    r.eventDisable = std::type_index(typeid(ExitVariationMenuEvent));
    r.modifier = 2;
    Platform::SceneObject& product = s.engine.CreateObject("product");
    r.SetRotateObject(&product);
    s.Frames(1);
    // Raises a whole drag without running a frame; the yaw is read straight after it, so the
    // rotator must turn the product while handling the event.
    auto drag = [](float dx, InputButton b) {
        GlobalEventsManager::Raise(DragStartedEventArgs({0, 0}, b, {}));
        GlobalEventsManager::Raise(DraggedEventArgs({dx, 0}, b, {}));
        GlobalEventsManager::Raise(DragCompletedEventArgs({0, 0}, b, {}));
    };
    auto yaw = [&] { return Velto::Control::EulerAnglesOf(product.GetTransform().Rotation()).y; };
    drag(50, InputButton::PRIMARY);
    EXPECT_NEAR(yaw(), 0.0f, 1e-3f);  // not enabled yet
    GlobalEventsManager::Raise(EnterVariationMenuEvent{});
    drag(50, InputButton::SECONDARY);
    EXPECT_NEAR(yaw(), 0.0f, 1e-3f);
    drag(50, InputButton::PRIMARY);  // 5 after the division, times -2
    // -10 degrees reads back as 350, because the angles run from 0 to 360.
    EXPECT_NEAR(yaw(), 350.0f, 1e-3f);
    r.autoRotate = true;
    r.rotateSpeed = 12;
    // 30 frames at 12 degrees a second add 6, so 350 becomes 356. After the exit event the same 30
    // frames must add nothing.
    s.Frames(30);
    EXPECT_NEAR(yaw(), 356.0f, 1e-2f);
    GlobalEventsManager::Raise(ExitVariationMenuEvent{});
    s.Frames(30);
    EXPECT_NEAR(yaw(), 356.0f, 1e-2f);
    r.SetRotateObject(nullptr);
    EXPECT_FALSE(r.IsEnabled);
}

TEST_F(Rotators, MouseOrbitCameraTurnsPerFrameWhileThePrimaryButtonIsHeld) {
    Platform::SceneObject& camObject = s.engine.CreateObject("mouse camera");
    camObject.GetTransform().SetPosition({0, 5, -5});
    camObject.GetTransform().LookAt({0, 0, 0});
    auto& cam = camObject.AddComponent<OrbitCamera>();
    s.Frames(1);
    float yaw = cam.XDeg();
    s.rec.MouseMove({410, 300});  // not held: no turn
    s.Frames(1);
    EXPECT_FLOAT_EQ(cam.XDeg(), yaw);
    // Pressed where the pointer already is, so the press itself brings no movement into the
    // measured turn.
    s.rec.MouseDown(1, {410, 300});
    s.Frames(1);
    for (int i = 1; i <= 3; ++i) {
        s.rec.MouseMove({410.0f + 10 * i, 300});
        s.Frames(1);
    }
    // Each 10 px step is 1 on the axis and turns 1 * 200 * 0.02 = 4 degrees, 12 for the three
    // frames. The frame time takes no part in it.
    EXPECT_NEAR(cam.XDeg() - yaw, 3 * 1.0f * 200 * 0.02f, 1e-3f);
}

TEST_F(Rotators, LightRotatorTurnsTheSceneLightWithItself) {
    Platform::SceneObject& lamp = s.engine.CreateObject("lamp");
    // Nothing hands this light to the rotator: it has to find it in the scene by itself.
    lamp.AddComponent<Platform::PointLight>();
    Platform::SceneObject& turner = s.engine.CreateObject("turner");
    auto& r = turner.AddComponent<LightRotator>();
    s.Frames(1);
    ASSERT_NE(r.Light(), nullptr);
    turner.GetTransform().SetRotation(Platform::EulerDegrees(0, 40, 0));
    // The light is turned during a frame, not when the turner's rotation is set.
    s.Frames(1);
    Vector3 e = Velto::Control::EulerAnglesOf(lamp.GetTransform().Rotation());
    EXPECT_NEAR(e.y, 40.0f, 1e-3f);
}

}  // namespace
