/*
 * Checks the mapping between screen pixels and world space in both directions, and which camera
 * counts as the main one. The shared scene fixes the screen at 800 x 600, so its centre is pixel
 * (400, 300) until a viewport rect or a render target changes what the camera covers. An unrotated
 * camera looks along +z, and screen y grows upwards. The last case builds its own engine because
 * it has to start without a camera.
 */
#include "platform/render/Camera.h"

#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/render/RenderTarget.h"

using namespace Platform;

namespace {
struct CameraScene {
    ManualClock clock;
    Engine engine{clock};
    Camera* camera = nullptr;
    CameraScene() {
        // Set through a static call, so each scene sets the size itself instead of relying on what
        // an earlier test left.
        Screen::SetSize(800, 600);
        SceneObject& o = engine.CreateObject("Camera");
        o.SetTag("MainCamera");
        camera = &o.AddComponent<Camera>();
    }
};
}  // namespace

TEST(CameraRays, CentreOfTheScreenLooksAlongForward) {
    CameraScene s;
    s.camera->GetTransform().SetPosition({1, 2, 3});
    s.camera->GetTransform().SetRotation(EulerDegrees(0, 90, 0));  // forward becomes +x
    Ray r = s.camera->ScreenPointToRay({400, 300});
    EXPECT_NEAR(r.direction.x, 1.0f, 1e-4f);
    EXPECT_NEAR(r.direction.y, 0.0f, 1e-4f);
    EXPECT_NEAR(r.direction.z, 0.0f, 1e-4f);
    // The ray starts on the near plane, not at the camera's position.
    EXPECT_NEAR(r.origin.x, 1.0f + s.camera->nearClipPlane, 1e-3f);
}

TEST(CameraRays, ScreenAxesFollowTheCamerasRightAndUp) {
    CameraScene s;  // at the origin looking along +z, right is +x
    Ray right = s.camera->ScreenPointToRay({800, 300});
    Ray top = s.camera->ScreenPointToRay({400, 600});
    EXPECT_GT(right.direction.x, 0.3f);
    EXPECT_GT(top.direction.y, 0.3f);
    // The top edge is half the vertical field of view above the axis.
    float angle = glm::degrees(std::atan2(top.direction.y, top.direction.z));
    EXPECT_NEAR(angle, s.camera->fieldOfView * 0.5f, 0.05f);
}

TEST(CameraRays, WorldToScreenAndBackRoundTrip) {
    CameraScene s;
    s.camera->GetTransform().SetPosition({0.5f, 1.6f, -4});
    s.camera->GetTransform().LookAt({0, 1, 0});
    const Vector3 points[] = {{0, 1, 0}, {1, 0, 1}, {-2, 2.5f, 3}, {0.3f, 0.1f, -1}};
    for (const Vector3& p : points) {
        // The z of a screen point carries depth. ScreenToWorldPoint needs it to choose one point
        // among those that share the pixel.
        Vector3 sp = s.camera->WorldToScreenPoint(p);
        EXPECT_GT(sp.z, 0.0f);
        Vector3 back = s.camera->ScreenToWorldPoint(sp);
        EXPECT_NEAR(glm::distance(back, p), 0.0f, 1e-3f) << p.x << "," << p.y << "," << p.z;
        // The ray through the projected point passes through the world point.
        Ray r = s.camera->ScreenPointToRay({sp.x, sp.y});
        Vector3 toP = p - r.origin;
        // For a unit direction this quotient is the sine of the angle between the ray and the
        // point, so the tolerance does not depend on distance.
        EXPECT_NEAR(glm::length(glm::cross(r.direction, toP)) / glm::length(toP), 0.0f, 1e-4f);
    }
}

TEST(CameraRays, LookedAtPointIsCentredAndBehindIsNegative) {
    CameraScene s;
    s.camera->GetTransform().SetPosition({3, 3, 3});
    s.camera->GetTransform().LookAt({0, 0, 0});
    Vector3 c = s.camera->WorldToScreenPoint({0, 0, 0});
    EXPECT_NEAR(c.x, 400, 0.01f);
    EXPECT_NEAR(c.y, 300, 0.01f);
    // The point lies on the view axis, so its depth equals its distance: sqrt(9 + 9 + 9).
    EXPECT_NEAR(c.z, std::sqrt(27.0f), 1e-3f);
    EXPECT_LT(s.camera->WorldToScreenPoint({6, 6, 6}).z, 0.0f);
}

TEST(CameraRays, ViewportAndRenderTargetDefineThePixels) {
    CameraScene s;
    s.camera->rect = {0.5f, 0.0f, 0.5f, 1.0f};  // right half of the screen
    Vector3 c = s.camera->WorldToScreenPoint({0, 0, 5});
    // The right half spans x from 400 to 800, so its centre is 600: pixels are counted from the
    // screen's edge, not the viewport's.
    EXPECT_NEAR(c.x, 600, 0.01f);
    s.camera->rect = {0, 0, 1, 1};
    s.camera->targetTexture = std::make_shared<RenderTarget>(64, 32);
    c = s.camera->WorldToScreenPoint({0, 0, 5});
    // With a target set, its 64 x 32 pixels replace the screen's size, and the aspect becomes 64 /
    // 32 = 2.
    EXPECT_NEAR(c.x, 32, 0.01f);
    EXPECT_NEAR(c.y, 16, 0.01f);
    EXPECT_NEAR(s.camera->Aspect(), 2.0f, 1e-5f);
}

TEST(CameraMain, PrefersTheTaggedCameraAndSkipsInactiveOnes) {
    ManualClock clock;
    Engine engine(clock);
    EXPECT_EQ(Camera::Main(), nullptr);
    Camera& other = engine.CreateObject("Other").AddComponent<Camera>();
    EXPECT_EQ(Camera::Main(), &other);
    SceneObject& mainObject = engine.CreateObject("Main");
    mainObject.SetTag("MainCamera");
    Camera& main = mainObject.AddComponent<Camera>();
    // The tag wins although this camera was created later.
    EXPECT_EQ(Camera::Main(), &main);
    mainObject.SetActive(false);
    EXPECT_EQ(Camera::Main(), &other);
    // Here the component is switched off, not its object; both ways exclude a camera.
    other.SetEnabled(false);
    EXPECT_EQ(Camera::Main(), nullptr);
}
