/*
 * Steers a camera around a target point from global drag and zoom events. The handlers only note
 * the latest speeds; Update turns these into yaw, pitch and a desired distance, and ApplyOrbit
 * eases the real pose towards them. Scripted moves suspend the steering while tweens own the
 * transform. Resume then reads the pose back into the angles and distances, so that steering goes
 * on from where the camera stands.
 */
#include "input/OrbitAndZoomCamera.h"

#include <algorithm>
#include <cmath>

#include "core/Events.h"
#include "input/DeviceSensors.h"
#include "platform/Engine.h"
#include "platform/SceneObject.h"

namespace Velto::Control {

using ArvoTools::GlobalEvents::GlobalEventsManager;
using namespace ArvoTools::Input;
using Platform::Quaternion;
using Platform::Vector3;

namespace {
float Wrap360(float a) {
    // fmod keeps the sign, so -365 becomes -5 and then 355. A tiny negative such as -1e-9 rounds
    // to exactly 360 in the addition, which the last check brings back to 0.
    a = std::fmod(a, 360.0f);
    if (a < 0) a += 360.0f;
    if (a >= 360.0f) a -= 360.0f;
    return a;
}
// Linear quaternion interpolation along the shorter way, normalised; t clamped to [0, 1].
Quaternion Lerp(const Quaternion& a, Quaternion b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    // q and -q are the same rotation; flipping one when the dot product is negative avoids the
    // long way round.
    if (glm::dot(a, b) < 0) b = -b;
    Quaternion q(a.w + (b.w - a.w) * t, a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
    return glm::normalize(q);
}
}  // namespace

// Takes the rotation as roll about z, then pitch about x, then yaw about y, which matches how the
// orbit uses its angles. The results are degrees in [0, 360).
Vector3 EulerAnglesOf(const Quaternion& q) {
    glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    auto R = [&m](int r, int c) { return m[c][r]; };  // glm is column-major
    // Rounding can push the entry slightly past 1, where asin would return NaN.
    float sx = std::clamp(-R(1, 2), -1.0f, 1.0f);
    float x = std::asin(sx);
    float y, z;
    // Beyond this limit, about 0.26 degrees from vertical, the cosine of the pitch is almost zero
    // and the entries read here no longer tell yaw from roll.
    if (std::abs(sx) < 0.99999f) {
        y = std::atan2(R(0, 2), R(2, 2));
        z = std::atan2(R(1, 0), R(1, 1));
    } else {  // looking straight up or down: the roll folds into the yaw
        y = std::atan2(-R(2, 0), R(0, 0));
        z = 0;
    }
    return {Wrap360(glm::degrees(x)), Wrap360(glm::degrees(y)), Wrap360(glm::degrees(z))};
}

float ClampAngle(float angle, float min, float max) {
    // Corrects by one turn at most: -365 becomes -5 before the limits apply.
    if (angle < -360.0f) angle += 360.0f;
    if (angle > 360.0f) angle -= 360.0f;
    return std::clamp(angle, min, max);
}

float OrbitAndZoomCamera::DistanceFromHome() const { return glm::length(CachedTransform().Position() - homePosition); }

void OrbitAndZoomCamera::Suspend() { isSuspended = true; }

void OrbitAndZoomCamera::Resume() {
    Platform::Transform& t = CachedTransform();
    // Current and desired distance start equal, so no leftover zoom is eased in. The pose should
    // look at orbitTarget: ApplyOrbit places the camera along its view direction, and one aimed
    // elsewhere would jump at the next step.
    currentDistance = desiredDistance = glm::length(t.Position() - orbitTarget);
    desiredRotation = t.Rotation();
    Vector3 e = EulerAnglesOf(t.Rotation());
    xDeg = e.y;
    // Euler angles come in [0, 360): a camera looking slightly up has a pitch of 355, which the
    // limits would turn into the steepest look down. Above 180 it is read as the negative angle.
    yDeg = e.x > 180.0f ? e.x - 360.0f : e.x;
    isSuspended = false;
}

void OrbitAndZoomCamera::MoveToLocation(Vector3 pos, Vector3 rot, float time, std::function<void()> callback) {
    // Otherwise Update would write the same transform as the tweens.
    Suspend();
    Platform::Transform& t = CachedTransform();
    moveTween_ = Platform::Tween::MoveTo(t, pos, time, Platform::Ease::SineInOut);
    Platform::Ref<OrbitAndZoomCamera> self = MakeRef<OrbitAndZoomCamera>();
    turnTween_ = Platform::Tween::RotateTo(t, Platform::EulerDegrees(rot.x, rot.y, rot.z), time, Platform::Ease::SineInOut,
                                           [self, callback] {
                                               OrbitAndZoomCamera* cam = self.Get();
                                               if (!cam) return;
                                               // Resuming comes before the callback so that the
                                               // callback can suspend the camera again, as MainCam
                                               // does after a reset.
                                               cam->Resume();
                                               if (callback) callback();
                                           });
}

void OrbitAndZoomCamera::MoveToHomePos(float time, std::function<void()> callback) {
    MoveToLocation(homePosition, homeRotation, time, std::move(callback));
}

void OrbitAndZoomCamera::Start() { Initialise(); }

void OrbitAndZoomCamera::Initialise() {
    // Resume clears the flag, so a camera suspended before its start needs it put back.
    bool suspended = isSuspended;
    Resume();
    isSuspended = suspended;
    // Starting from the present distance and position keeps the first step from reporting a change
    // that did not happen.
    cachedDistance = currentDistance;
    lastPos = CachedTransform().Position();
}

void OrbitAndZoomCamera::OnEnable() { SubscribeInput(); }
void OrbitAndZoomCamera::OnDisable() { UnSubscribeInput(); }

void OrbitAndZoomCamera::SubscribeInput() {
    using ArvoTools::GlobalEvents::Subscription;
    inputSubscriptions_.clear();
    inputSubscriptions_.push_back(Subscription::To(this, &OrbitAndZoomCamera::Global_DragStart));
    inputSubscriptions_.push_back(Subscription::To(this, &OrbitAndZoomCamera::Global_Dragged));
    inputSubscriptions_.push_back(Subscription::To(this, &OrbitAndZoomCamera::Global_DragComplete));
    inputSubscriptions_.push_back(Subscription::To(this, &OrbitAndZoomCamera::Global_Zoomed));
}

void OrbitAndZoomCamera::UnSubscribeInput() {
    inputSubscriptions_.clear();
    // The completion of a running drag will not reach it any more: it ends here, so that the
    // camera does not wake up dragging and turn with the next gesture.
    isDragging = false;
    dragSpeed = Platform::Vector2(0.0f);
    scrollSpeed = 0.0f;
}

void OrbitAndZoomCamera::Global_DragStart(DragStartedEventArgs& p_args) {
    if (p_args.Button == dragButton) isDragging = true;
}

void OrbitAndZoomCamera::Global_Dragged(DraggedEventArgs& p_args) {
    // Replaces the value instead of adding to it: of several events before one step, the last
    // counts.
    if (isDragging) dragSpeed = p_args.DeltaPosition;
}

void OrbitAndZoomCamera::Global_DragComplete(DragCompletedEventArgs&) {
    dragSpeed = Platform::Vector2(0.0f);
    isDragging = false;
}

void OrbitAndZoomCamera::Global_Zoomed(ZoomedEventArgs& p_args) { scrollSpeed = p_args.ZoomDelta; }

void OrbitAndZoomCamera::Update() {
    float dt = static_cast<float>(Object().GetEngine().DeltaTime());
    if (!isSuspended) {
        OrbitAndZoomStep(dt);
        // Each speed serves one step, so a finger that rests without new events stops turning the
        // camera.
        dragSpeed = Platform::Vector2(0.0f);
        scrollSpeed = 0;
    }
    if (autoOrbit) AutoOrbitStep(dt);
    // Watched while suspended too, so a tweened move also keeps frames coming.
    motion_.Watch(CachedTransform(), Object().GetEngine());
}

void OrbitAndZoomCamera::OrbitAndZoomStep(float dt) {
    // In VR mode neither the angles nor the pose are touched here.
    if (ArvoTools::Control::VRMode::IsOn()) return;
    if (autoOrbit) {
        xDeg += 20.0f * dt;
    } else {
        xDeg += dt * dragSpeed.x * orbitSpeed * FIXED_ORBIT_MULTIPLIER;
        yDeg -= dt * dragSpeed.y * orbitSpeed * FIXED_ORBIT_MULTIPLIER;
    }
    ApplyOrbit(dt, true);
    Vector3 pos = CachedTransform().Position();
    // Positions within 1e-5 count as equal: the smoothing leaves float noise behind.
    if (glm::length(pos - lastPos) >= 1e-5f) GlobalEventsManager::Raise(CameraMovedEvent{});
    lastPos = pos;
}

void OrbitAndZoomCamera::AutoOrbitStep(float dt) {
    xDeg += 20.0f * dt;
    ApplyOrbit(dt, false);
}

void OrbitAndZoomCamera::ApplyOrbit(float dt, bool withInput) {
    Platform::Transform& t = CachedTransform();
    // Clamping the stored pitch itself means that dragging past a limit builds up no excess to
    // drag back.
    yDeg = ClampAngle(yDeg, yMinLimit, yMaxLimit);
    desiredRotation = Platform::EulerDegrees(yDeg, xDeg, 0);
    // Covers a share of the remaining turn: dt * zoomDampening = 0.1 blends a tenth of the way,
    // and 1 or more arrives at once.
    Quaternion rotation = Lerp(t.Rotation(), desiredRotation, dt * zoomDampening);
    t.SetRotation(rotation);
    if (withInput) {
        // Zoom scales with distance: a factor of 0.1 moves 0.6 at distance 6 but 0.2 at distance
        // 2.
        desiredDistance -= scrollSpeed * dt * zoomRate * std::abs(desiredDistance);
        desiredDistance = std::clamp(desiredDistance, minDistance, maxDistance);
    }
    currentDistance += (desiredDistance - currentDistance) * std::clamp(dt * zoomDampening, 0.0f, 1.0f);
    // Uses the eased rotation, not the desired one, so the target stays centred during the turn.
    t.SetPosition(orbitTarget - (rotation * Vector3(0, 0, 1)) * currentDistance);
    // Compares with the previous step, so only changes above 0.01 within one step are reported.
    if (std::abs(currentDistance - cachedDistance) > 0.01f) DistanceChanged.Invoke(currentDistance);
    cachedDistance = currentDistance;
}

}  // namespace Velto::Control
