/*
 * Chooses the main camera and converts between world, viewport and screen coordinates. The
 * conversions share PixelRect for the picture area and ViewProjection for the projection, and
 * depth in them is the distance along the camera's forward axis. Drawing itself is handed to one
 * renderer callback that all cameras share; until it is set, Render returns false.
 */
#include "platform/render/Camera.h"

#include <glm/gtc/matrix_transform.hpp>

#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/render/RenderTarget.h"

namespace Platform {

namespace {
// A function-local static is built on first use, so it exists however early the renderer is set.
Camera::ImmediateRenderer& Immediate() {
    static Camera::ImmediateRenderer renderer;
    return renderer;
}
}  // namespace

void Camera::SetImmediateRenderer(ImmediateRenderer renderer) { Immediate() = std::move(renderer); }

bool Camera::Render() {
    if (!Immediate()) return false;
    Immediate()(*this);
    return true;
}

// The first enabled camera tagged MainCamera wins; without one, the first enabled camera serves.
Camera* Camera::Main() {
    Engine* engine = Engine::Current();
    if (!engine) return nullptr;
    Camera* first = nullptr;
    for (Camera* c : engine->FindObjectsOfType<Camera>()) {
        if (!c->Enabled()) continue;
        if (c->Object().Tag() == "MainCamera") return c;
        if (!first) first = c;
    }
    return first;
}

int Camera::OutputWidth() const { return targetTexture ? targetTexture->Width() : Screen::Width(); }
int Camera::OutputHeight() const { return targetTexture ? targetTexture->Height() : Screen::Height(); }

Rect Camera::PixelRect() const {
    float w = static_cast<float>(OutputWidth());
    float h = static_cast<float>(OutputHeight());
    // A rect of (0.5, 0, 0.5, 1) on a 1920 x 1080 output gives (960, 0, 960, 1080).
    return {rect.x * w, rect.y * h, rect.width * w, rect.height * h};
}

float Camera::Aspect() const {
    Rect r = PixelRect();
    return r.height > 0 ? r.width / r.height : 1.0f;
}

Matrix4 Camera::ViewMatrix() const {
    const Transform& t = GetTransform();
    // The object's frame has +z forward; GL view space looks down -z. Mirroring z keeps the
    // object's right as the picture's right.
    Matrix4 world = glm::translate(Matrix4(1.0f), t.Position()) * glm::mat4_cast(t.Rotation());
    // The mirror applies after the inverse: a point 5 ahead becomes (0, 0, 5), then (0, 0, -5). It
    // also reverses the winding of triangles in the picture.
    return glm::scale(Matrix4(1.0f), Vector3(1, 1, -1)) * glm::inverse(world);
}

Matrix4 Camera::ProjectionMatrix() const {
    return glm::perspective(glm::radians(fieldOfView), Aspect(), nearClipPlane, farClipPlane);
}

// Unprojects the point at both ends of clip depth, so the ray starts on the near plane and not at
// the camera. On a full 1920 x 1080 picture, (960, 540) maps to (0, 0), the centre.
Ray Camera::ScreenPointToRay(Vector2 screenPoint) const {
    Rect r = PixelRect();
    float nx = r.width > 0 ? (screenPoint.x - r.x) / r.width * 2.0f - 1.0f : 0.0f;
    float ny = r.height > 0 ? (screenPoint.y - r.y) / r.height * 2.0f - 1.0f : 0.0f;
    Matrix4 inv = glm::inverse(ViewProjection());
    Vector4 a = inv * Vector4(nx, ny, -1.0f, 1.0f);
    Vector4 b = inv * Vector4(nx, ny, 1.0f, 1.0f);
    Vector3 pa = Vector3(a) / a.w;
    Vector3 pb = Vector3(b) / b.w;
    return {pa, glm::normalize(pb - pa)};
}

Vector3 Camera::WorldToViewportPoint(const Vector3& world) const {
    Vector4 clip = ViewProjection() * Vector4(world, 1.0f);
    float w = clip.w != 0.0f ? clip.w : 1e-6f;
    Vector3 ndc = Vector3(clip) / w;
    // Negative behind the camera, where x and y come out mirrored; check z before using them.
    float dist = glm::dot(world - GetTransform().Position(), GetTransform().Forward());
    return {ndc.x * 0.5f + 0.5f, ndc.y * 0.5f + 0.5f, dist};
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
    Vector3 v = WorldToViewportPoint(world);
    Rect r = PixelRect();
    return {r.x + v.x * r.width, r.y + v.y * r.height, v.z};
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& screen) const {
    Ray ray = ScreenPointToRay({screen.x, screen.y});
    Vector3 forward = GetTransform().Forward();
    Vector3 camPos = GetTransform().Position();
    // Point on the ray whose distance along the forward axis is screen.z.
    float along = glm::dot(ray.direction, forward);
    // The ray starts at the near plane, so that stretch is taken off first: depth 5 with near 0.1
    // and along 0.8 gives t = 4.9 / 0.8 = 6.125.
    float startAlong = glm::dot(ray.origin - camPos, forward);
    float t = along != 0.0f ? (screen.z - startAlong) / along : 0.0f;
    return ray.GetPoint(t);
}

}  // namespace Platform
