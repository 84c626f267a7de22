/*
 * Checks that the app component switches an assigned component off and on, and that it holds one
 * listener on the catalogue's Ready event from its first frame until it is destroyed.
 */
#include "session/AppComponent.h"

#include <gtest/gtest.h>

#include "catalogue/ProductCatalogue.h"
#include "platform/Clock.h"
#include "platform/Engine.h"

namespace {

class Rotator : public Platform::Component {};

TEST(AppComponent, TogglesTheAssignedRotatorAndListensToReadyWhileAlive) {
    // The catalogue is shared by the whole process, so it is reset at both ends to keep this test
    // apart from others.
    Velto::ProductCatalogue::ResetInstance();
    Platform::ManualClock clock;
    Platform::Engine engine(clock);
    auto& camera = engine.CreateObject("Camera");
    auto& rotator = camera.AddComponent<Rotator>();
    auto& appObject = engine.CreateObject("App");
    auto& app = appObject.AddComponent<Velto::AppComponent>();
    app.rotateAround = rotator.MakeRef<Platform::Component>();

    // Counted after the component is added but before a frame, so the listener shows as a
    // difference of one.
    const size_t before = Velto::ProductCatalogue::Instance().Ready.Count();
    engine.RunFrame();
    EXPECT_EQ(Velto::ProductCatalogue::Instance().Ready.Count(), before + 1);

    app.EnableDisableRotateAround();
    EXPECT_FALSE(rotator.Enabled());
    app.EnableDisableRotateAround();
    EXPECT_TRUE(rotator.Enabled());

    engine.Destroy(rotator);
    engine.RunFrame();
    app.EnableDisableRotateAround();  // a destroyed rotator is left alone

    engine.Destroy(appObject);
    engine.RunFrame();
    EXPECT_EQ(Velto::ProductCatalogue::Instance().Ready.Count(), before);
    Velto::ProductCatalogue::ResetInstance();
}

}  // namespace
