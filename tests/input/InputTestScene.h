/*
 * Builds a new engine on a hand-driven clock for each test, so scene time passes only when a test
 * runs frames. Gestures are fed to the recogniser and take effect as Frames steps the clock and
 * then the engine; RunInjected does this until a scripted gesture has played out. ScreenOf
 * supplies the screen points for them, from the pose the camera has at the moment of the call.
 */
#pragma once
// A small scene for the input tests: an 800 x 600 screen, the main camera at (0, 1.5, -4)
// looking along +z, a floor, and helpers to place objects under screen points.
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "core/Layers.h"
#include "platform/physics/Collider.h"
#include "platform/Engine.h"
#include "platform/Gesture.h"
#include "platform/physics/Physics.h"
#include "platform/SceneObject.h"
#include "platform/render/Camera.h"
#include "platform/ui/EventSystem.h"

namespace InputTest {

struct Scene {
    // Declaration order matters: the engine is built on the clock and the recogniser is taken from
    // the engine.
    Platform::ManualClock clock;
    Platform::Engine engine{clock};
    Platform::Camera* camera = nullptr;
    Platform::SceneObject* floor = nullptr;
    Platform::GestureRecognizer& rec = Platform::GestureRecognizer::Of(engine);

    Scene() {
        Platform::Screen::SetSize(800, 600);
        Platform::UI::EventSystem::Reset();
        Platform::SceneObject& cam = engine.CreateObject("Camera");
        cam.SetTag("MainCamera");
        cam.GetTransform().SetPosition({0, 1.5f, -4});
        camera = &cam.AddComponent<Platform::Camera>();
        floor = &engine.CreateObject("floor");
        floor->SetLayer(Velto::Layers::Surface);
        // Half of the 0.1 thickness lies above the centre, so the floor's top is at y = 0.
        floor->GetTransform().SetPosition({0, -0.05f, 0});
        floor->AddComponent<Platform::BoxCollider>().SetSize({20, 0.1f, 20});
    }
    Platform::Vector2 ScreenOf(Platform::Vector3 world) const {
        Platform::Vector3 s = camera->WorldToScreenPoint(world);
        return {s.x, s.y};
    }
    Platform::SceneObject& Box(const std::string& name, Platform::Vector3 pos, float size = 1.0f,
                               Platform::Transform* parent = nullptr) {
        Platform::SceneObject& o = engine.CreateObject(name, parent);
        o.GetTransform().SetPosition(pos);
        o.SetLayer(Velto::Layers::Product);
        o.AddComponent<Platform::BoxCollider>().SetSize(Platform::Vector3(size));
        return o;
    }
    void Frames(int n, double dt = 1.0 / 60) {
        for (int i = 0; i < n; ++i) {
            clock.Advance(dt);
            engine.RunFrame();
        }
    }
    // Stops after 2000 frames (33 s of scene time) even if the injector is still busy, so a stuck
    // gesture cannot hang a test.
    void RunInjected() {
        for (int i = 0; i < 2000 && rec.Injector().Busy(); ++i) Frames(1);
        Frames(2);
    }
};

}  // namespace InputTest
