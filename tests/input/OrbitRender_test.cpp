// The whole chain on a real (headless) picture: a scripted one-finger drag through the gesture
// recogniser and the input handler turns the main camera, and the frame shows the room turned.
#include <gtest/gtest.h>

#include "core/Events.h"
#include "input/GestureCommands.h"
#include "input/InputHandler.h"
#include "input/MainCam.h"
#include "platform/physics/Collider.h"
#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/Storage.h"
#include "platform/render/Camera.h"
#include "platform/render/GLContext.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Renderer.h"

using namespace Platform;

namespace {

constexpr Color kSky{0.2f, 0.3f, 0.4f, 1};

struct Frame {
    int covered = 0;       // pixels that are not sky
    float centreX = 0;     // mean x of those pixels
};

Frame Measure(const Texture& img) {
    Frame f;
    double sum = 0;
    for (int y = 0; y < img.GetHeight(); ++y)
        for (int x = 0; x < img.GetWidth(); ++x) {
            Color32 c = img.GetPixel(x, y);
            bool sky = std::abs(c.r - 51) <= 3 && std::abs(c.g - 77) <= 3 && std::abs(c.b - 102) <= 3;
            if (sky) continue;
            ++f.covered;
            sum += x;
        }
    f.centreX = f.covered ? static_cast<float>(sum / f.covered) : 0;
    return f;
}

TEST(OrbitRender, AScriptedDragTurnsTheView) {
    Storage::SetAssetsDirectory(TRALVO_ASSETS_DIR);
    ManualClock clock;
    std::string error;
    auto context = GLContext::CreateHeadless(200, 150, error);
    ASSERT_TRUE(context) << error;
    {
        Engine engine(clock);
        Renderer renderer(*context);
        renderer.Attach(engine);
        engine.CreateObject("InputHandler").AddComponent<ArvoTools::Input::InputHandler>();
        SceneObject& camObject = engine.CreateObject("Camera");
        camObject.SetTag("MainCamera");
        auto& camera = camObject.AddComponent<Camera>();
        camera.backgroundColor = kSky;
        camObject.GetTransform().SetPosition({0, 4, -7});
        camObject.GetTransform().LookAt({0, 0.5f, 0});
        auto& cam = camObject.AddComponent<Velto::Control::MainCam>();
        // A "room" of one wide block and a tall one to its right, the tall one off the centre.
        SceneObject& block = Primitives::CreateCube(engine, "block");
        block.GetTransform().SetLocalScale({2, 1, 1});
        block.GetTransform().SetPosition({0, 0.5f, 0});
        SceneObject& tower = Primitives::CreateCube(engine, "tower");
        tower.GetTransform().SetLocalScale({0.5f, 2.5f, 0.5f});
        tower.GetTransform().SetPosition({1.5f, 1.25f, 0});
        ArvoTools::GlobalEvents::GlobalEventsManager::Raise(SubAreaBuildEvent({4, 1.0f, 4}));

        auto step = [&](int frames) {
            for (int i = 0; i < frames; ++i) {
                clock.Advance(1.0 / 60.0);
                engine.RunFrame();
            }
        };
        step(5);
        std::string dir = std::string(TRALVO_BINARY_DIR) + "/";
        renderer.SaveScreenshot(dir + "orbit_before.png");
        Frame before = Measure(*renderer.ReadScreen());
        float yaw = cam.XDeg();
        auto& rec = GestureRecognizer::Of(engine);
        // Drag across the sky, above the blocks: nothing takes it, so the camera orbits.
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(ArvoTools::Input::GestureCommands::Start("gesture-drag", {"20", "140", "180", "140", "10"},
                                                                rec, error))
                << error;
            while (!ArvoTools::Input::GestureCommands::Finished(rec)) step(1);
        }
        step(90);  // the smoothing settles
        renderer.SaveScreenshot(dir + "orbit_after.png");
        Frame after = Measure(*renderer.ReadScreen());
        renderer.Detach();

        EXPECT_GT(cam.XDeg() - yaw, 40.0f);
        EXPECT_GT(before.covered, 500);
        EXPECT_GT(after.covered, 500);
        // Turning the camera to the right around the target brings the tower, right of the
        // target, towards the middle of the picture.
        EXPECT_LT(after.centreX, before.centreX - 5) << before.centreX << " -> " << after.centreX;
    }
}

}  // namespace
