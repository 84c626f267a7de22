/*
 * Eases an object around a target point from the raw pointer axes. Start reads the angles and the
 * distance from the object's present pose; each Update shifts those goals by drag and scroll,
 * clamps them and moves the actual pose part of the way there. The goals build on what Start read,
 * so it has to run before the first Update.
 */
#include "input/OrbitCamera.h"

#include <algorithm>
#include <cmath>

#include "input/DeviceSensors.h"
#include "input/OrbitAndZoomCamera.h"
#include "platform/Engine.h"
#include "platform/SceneObject.h"

namespace ArvoTools::Control {

void OrbitCamera::Start() {
    Platform::Transform& t = CachedTransform();
    currentDistance = desiredDistance = glm::length(t.Position() - orbitTarget);
    Platform::Vector3 e = Velto::Control::EulerAnglesOf(t.Rotation());
    xDeg = e.y;
    yDeg = e.x > 180.0f ? e.x - 360.0f : e.x;  // looking up is a negative pitch, as in the orbit camera
}

void OrbitCamera::Update() {
    float dt = static_cast<float>(Object().GetEngine().DeltaTime());
    Platform::Vector2 drag = InputAxes::PrimaryHeld() ? Platform::Vector2(InputAxes::MouseX(), InputAxes::MouseY())
                                                      : Platform::Vector2(0.0f);
    float scroll = InputAxes::MouseScrollWheel();
    xDeg += drag.x * orbitSpeed * 0.02f;
    yDeg -= drag.y * orbitSpeed * 0.02f;
    yDeg = Velto::Control::ClampAngle(yDeg, yMinLimit, yMaxLimit);
    Platform::Transform& t = CachedTransform();
    Platform::Quaternion desired = Platform::EulerDegrees(yDeg, xDeg, 0);
    Platform::Quaternion from = t.Rotation();
    // q and -q are the same rotation, but blending towards the one with a negative dot product
    // would take the long way round.
    if (glm::dot(from, desired) < 0) desired = -desired;
    float k = std::clamp(dt * zoomDampening, 0.0f, 1.0f);
    Platform::Quaternion rotation = glm::normalize(from + (desired - from) * k);
    t.SetRotation(rotation);
    desiredDistance -= scroll * dt * zoomRate * std::abs(desiredDistance);
    desiredDistance = std::clamp(desiredDistance, minDistance, maxDistance);
    currentDistance += (desiredDistance - currentDistance) * k;
    t.SetPosition(orbitTarget - (rotation * Platform::Vector3(0, 0, 1)) * currentDistance);
    motion_.Watch(t, Object().GetEngine());
}

}  // namespace ArvoTools::Control
