/*
 * Checks how the main camera answers global events: a built room moves its target, a reset sends
 * it home and freezes it, and freezing lights the variation lamps until an unfreeze. The fixture
 * puts an input handler and the camera component into the shared scene and runs one frame, so each
 * test starts from a camera that is already running. Events are raised directly, while drags go
 * through the recogniser and need frames to arrive. The last test builds the same objects from
 * their templates instead.
 */
#include "input/MainCam.h"

#include <gtest/gtest.h>

#include "InputTestScene.h"
#include "core/Events.h"
#include "input/InputHandler.h"
#include "input/InputTemplates.h"
#include "platform/Templates.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"

using namespace Velto::Control;
using namespace ArvoTools::Input;
using ArvoTools::GlobalEvents::GlobalEventsManager;
using Platform::Vector2;
using Platform::Vector3;

namespace {

// An empty component is enough, since the tests only look at whether it is enabled.
class Lamp : public Platform::Component {};

class Main : public ::testing::Test {
protected:
    InputTest::Scene s;
    MainCam* cam = nullptr;
    Lamp* lamp = nullptr;

    void SetUp() override {
        s.engine.CreateObject("InputHandler").AddComponent<InputHandler>();
        s.camera->GetTransform().SetPosition({0, 6, -8});
        s.camera->GetTransform().LookAt({0, 0, 0});
        cam = &s.camera->Object().AddComponent<MainCam>();
        // Home differs from the starting pose at (0, 6, -8), so a reset has a real distance to
        // cover.
        cam->homePosition = {0, 2, -6};
        cam->homeRotation = {10, 0, 0};
        lamp = &s.engine.CreateObject("lamp").AddComponent<Lamp>();
        // Starts switched off, so that finding it enabled later can only be the work of a freeze.
        lamp->SetEnabled(false);
        // The second entry is an empty reference: switching the lights has to cope with unfilled
        // slots.
        cam->variationLights = {lamp->MakeRef<Platform::Component>(), {}};
        s.Frames(1);
    }
    // Drags 200 px to the right from a floor point. The point is worked out on each call because
    // the camera may have moved since the last one.
    void Drag() {
        Vector2 p = s.ScreenOf({1, 0, 0});
        s.rec.Injector().Drag(p, p + Vector2(200, 0), 10);
        s.RunInjected();
    }
};

TEST_F(Main, ABuiltRoomPutsTheTargetHalfwayUpItsHeight) {
    GlobalEventsManager::Raise(SubAreaBuildEvent({3.2f, 2.6f, 4.1f}));
    EXPECT_EQ(cam->orbitTarget, Vector3(0, 1.3f, 0));
}

TEST_F(Main, ResetArrivesHomeWithinATenthOfASecondAndStaysFrozen) {
    GlobalEventsManager::Raise(RequestResetCameraEvent{});
    s.Frames(7);  // 0.117 s
    EXPECT_TRUE(cam->IsAtHomePosition()) << cam->DistanceFromHome();
    EXPECT_TRUE(cam->IsSuspended());
    float yaw = cam->XDeg();
    // The same drag is made twice: frozen it must leave the yaw alone, and after the unfreeze it
    // must turn it, which shows that the first result was not just a drag that missed.
    Drag();
    EXPECT_FLOAT_EQ(cam->XDeg(), yaw);
    EXPECT_TRUE(cam->IsAtHomePosition());
    GlobalEventsManager::Raise(RequestUnfreezeCameraEvent{});
    EXPECT_FALSE(cam->IsSuspended());
    Drag();
    EXPECT_GT(cam->XDeg(), yaw + 10);
}

TEST_F(Main, FreezingSwitchesTheVariationLightsAndEitherEventUnfreezes) {
    struct Case {
        const char* name;
        std::function<void()> freeze, unfreeze;
    } cases[] = {
        {"variation menu", [] { GlobalEventsManager::Raise(EnterVariationMenuEvent{}); },
         [] { GlobalEventsManager::Raise(ExitVariationMenuEvent{}); }},
        {"requests", [] { GlobalEventsManager::Raise(RequestFreezeCameraEvent{}); },
         [] { GlobalEventsManager::Raise(RequestUnfreezeCameraEvent{}); }},
        {"menu, then request", [] { GlobalEventsManager::Raise(EnterVariationMenuEvent{}); },
         [] { GlobalEventsManager::Raise(RequestUnfreezeCameraEvent{}); }},
    };
    // The cases share one camera, so each must end unfrozen with the lamp off for the next to
    // start properly. The third one mixes the pairs: a freeze made by the menu is lifted by a
    // plain request.
    for (const Case& c : cases) {
        c.freeze();
        EXPECT_TRUE(cam->IsSuspended()) << c.name;
        EXPECT_TRUE(lamp->Enabled()) << c.name;
        c.unfreeze();
        EXPECT_FALSE(cam->IsSuspended()) << c.name;
        EXPECT_FALSE(lamp->Enabled()) << c.name;
    }
}

TEST_F(Main, DisabledItHearsNoEvents) {
    cam->SetEnabled(false);
    GlobalEventsManager::Raise(RequestFreezeCameraEvent{});
    EXPECT_FALSE(cam->IsSuspended());
    // Enabling must bring the listening back, so the same event now freezes.
    cam->SetEnabled(true);
    GlobalEventsManager::Raise(RequestFreezeCameraEvent{});
    EXPECT_TRUE(cam->IsSuspended());
}

TEST_F(Main, VRFadesShowAndHideTheImage) {
    Platform::SceneObject& canvas = s.engine.CreateObject("Canvas");
    canvas.AddComponent<Platform::UI::Canvas>();
    Platform::SceneObject& fade = s.engine.CreateObject("Fade", &canvas.GetTransform());
    auto& image = fade.AddComponent<Platform::UI::Image>();
    image.color = Platform::Color(0, 0, 0, 0);
    fade.SetActive(false);
    cam->VRFadeImage = image.MakeRef<Platform::UI::Graphic>();
    bool faded = false;
    cam->FadeOutVR([&] { faded = true; });
    EXPECT_TRUE(fade.ActiveSelf());
    // 30 frames are 0.5 s, too early for the callback; the next 35 bring the total to 1.08 s, by
    // which time the fade has ended. The image's object is then inactive although its alpha stays
    // at 1.
    s.Frames(30);
    EXPECT_FALSE(faded);
    s.Frames(35);
    EXPECT_TRUE(faded);
    EXPECT_FLOAT_EQ(image.color.a, 1.0f);
    EXPECT_FALSE(fade.ActiveSelf());
    cam->FadeInVR();
    EXPECT_TRUE(fade.ActiveSelf());
    s.Frames(115);  // still waiting its 2 s
    EXPECT_FLOAT_EQ(image.color.a, 1.0f);
    // 185 frames in all, 3.08 s: the 2 s wait and the fade itself are both over.
    s.Frames(70);
    EXPECT_FLOAT_EQ(image.color.a, 0.0f);
}

TEST(InputTemplates, MainCameraAndHandlerComeFromTheirTemplates) {
    InputTest::Scene s;
    RegisterInputTemplates();
    Platform::SceneObject* handler = Platform::Templates::Instance().Instantiate(s.engine, "InputHandler");
    Platform::SceneObject* camera = Platform::Templates::Instance().Instantiate(s.engine, "MainCamera");
    ASSERT_TRUE(handler && camera);
    EXPECT_NE(handler->GetComponent<InputHandler>(), nullptr);
    // The flow puts every object it creates at the origin with no rotation; the camera keeps its
    // home (6 m in front of the room's middle, 20 degrees down) and orbits from there.
    camera->GetTransform().SetPosition({0, 0, 0});
    camera->GetTransform().SetRotation(Platform::IdentityRotation());
    auto* cam = camera->GetComponentInChildren<MainCam>(true);
    ASSERT_NE(cam, nullptr);
    // The scene's own camera carries the main camera tag as well, so it gives it up before
    // Camera::Main() is asked for the one from the template.
    s.camera->Object().SetTag("Untagged");
    s.Frames(1);
    EXPECT_EQ(Platform::Camera::Main(), cam->Object().GetComponent<Platform::Camera>());
    EXPECT_TRUE(cam->IsAtHomePosition());
    EXPECT_NEAR(cam->CurrentDistance(), 6.0f, 1e-3f);
    EXPECT_NEAR(cam->YDeg(), 20.0f, 1e-3f);
    s.Frames(30);
    EXPECT_TRUE(cam->IsAtHomePosition()) << "no input, no drift towards the nearest zoom limit";
    GlobalEventsManager::Raise(RequestResetCameraEvent{});
    s.Frames(10);
    EXPECT_TRUE(cam->IsAtHomePosition());
    EXPECT_TRUE(cam->IsSuspended());
}

}  // namespace
