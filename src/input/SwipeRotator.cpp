/*
 * Chooses one rotator per frame and adds its speed, times the frame time, to a yaw and pitch kept
 * as offsets from the object's starting rotation. Start builds the list in order of priority and
 * has to run before Update, which finds no rotator in an empty list. The input rotator passes its
 * last swipe direction to the automatic one. Zooming is separate: a pinch sets a goal for the
 * first child's local z, and the child eases towards it.
 */
#include "input/SwipeRotator.h"

#include <algorithm>

#include "input/DeviceSensors.h"
#include "input/OrbitAndZoomCamera.h"
#include "platform/Engine.h"
#include "platform/SceneObject.h"

namespace ArvoTools::Control {

void InputRotator::Update(float dt, double now) {
    bool oneTouch = InputAxes::TouchCount() == 1;
    if (oneTouch) {
        lastInput_ = now;
        if (!touching_) {
            // The frame in which the touch begins carries the jump to it, not a swipe.
            yaw_ = pitch_ = 0;
        } else {
            yaw_ = InputAxes::MouseX() * rotationMultiplier;
            pitch_ = -InputAxes::MouseY() * rotationMultiplier;
            LastYawDirection = yaw_ < 0 ? -1.0f : 1.0f;
        }
    } else {
        // With no finger or several, the last swipe speed fades out: at dt 0.02 and falloff 1, a
        // speed of 100 becomes 98. The clamp keeps a long frame from overshooting zero and
        // reversing the turn.
        float k = std::clamp(dt * swipeFalloff, 0.0f, 1.0f);
        yaw_ += (0.0f - yaw_) * k;
        pitch_ += (0.0f - pitch_) * k;
    }
    touching_ = oneTouch;
}

bool InputRotator::ShouldActivate(double now) const {
    // The delay keeps this rotator chosen after the finger lifts, which gives the fading swipe
    // time to run before a lower rotator takes over.
    return InputAxes::TouchCount() == 1 || now - lastInput_ < delayBeforeRelinquishingControlAfterInput;
}

void AutoRotator::Update(float, double) {
    yaw_ = InputAxes::PrimaryWentDown() ? 0.0f : autoYawDegreesPerSecond * RotateDirection;
    pitch_ = autoPitchDegreesPerSecond * RotateDirection;
}

void GyroRotator::Start() { Gyroscope::SetEnabled(true); }
void GyroRotator::End() { Gyroscope::SetEnabled(false); }
void GyroRotator::Update(float, double) {
    Platform::Vector3 rate = Gyroscope::RotationRate();
    pitch_ = -rate.x * rotationRateMultiplier;
    yaw_ = -rate.y * rotationRateMultiplier;
}

void SwipeRotator::Start() {
    stack_.clear();
    // The list holds plain pointers while the shared members own the rotators, so replacing a
    // member after this point would leave the list pointing at the old object.
    stack_.push_back(inputRotator.get());
    if (useGyroscope) {
        Gyroscope::SetEnabled(true);
        stack_.push_back(gyroRotator.get());
    }
    stack_.push_back(autoRotator.get());
    inputRotator->LastYawDirection = 1;
    autoRotator->RotateDirection = 1;
    Platform::Vector3 e = Velto::Control::EulerAnglesOf(CachedTransform().LocalRotation());
    startPitch_ = e.x;
    startYaw_ = e.y;
    PlaceChild();
}

void SwipeRotator::OnEnable() {
    // Settings arrive after creation; the first placement waits for Start.
    if (HasStarted()) PlaceChild();
}

void SwipeRotator::PlaceChild() {
    Platform::Transform& t = CachedTransform();
    if (t.ChildCount() == 0) return;
    t.GetChild(0)->SetLocalPosition({0, 0, -MaxZoom * 0.5f});
    zoomGoal_ = -MaxZoom * 0.5f;
}

void SwipeRotator::Update() {
    Platform::Engine& engine = Object().GetEngine();
    float dt = static_cast<float>(engine.DeltaTime());
    double now = engine.Time();
    IRotator* chosen = nullptr;
    for (IRotator* r : stack_)
        if (r && r->ShouldActivate(now)) {
            chosen = r;
            break;
        }
    if (chosen != active_) {
        if (active_) active_->End();
        if (chosen) chosen->Start();
        active_ = chosen;
    }
    if (active_) {
        active_->Update(dt, now);
        if (active_ == inputRotator.get()) autoRotator->RotateDirection = inputRotator->LastYawDirection;
        pitch_ += active_->CurrentPitchDelta() * dt;
        yaw_ += active_->CurrentYawDelta() * dt;
        // The clamp bounds the offset, not the final angle: with a starting pitch of 20 and limits
        // of -15 and 15, the object stays between 5 and 35 degrees. Storing the clamped value
        // means a swipe back takes effect at once.
        if (shouldClampPitch) pitch_ = std::clamp(pitch_, minPitchClamp, pitchClamp);
        if (shouldClampYaw) yaw_ = std::clamp(yaw_, minYawClamp, yawClamp);
        Platform::Quaternion yawQ = glm::angleAxis(glm::radians(startYaw_ + yaw_), Platform::Vector3(0, 1, 0));
        Platform::Quaternion pitchQ = glm::angleAxis(glm::radians(startPitch_ + pitch_), Platform::Vector3(1, 0, 0));
        CachedTransform().SetLocalRotation(yawQ * pitchQ);
    }
    Platform::Transform& t = CachedTransform();
    // What moves is the child (the camera), turned with this transform and zoomed along it.
    motion_.Watch(t.ChildCount() > 0 ? *t.GetChild(0) : t, engine);
    if (t.ChildCount() == 0 || !canZoom) return;
    Platform::Transform* child = t.GetChild(0);
    auto touches = InputAxes::TouchPositions();
    if (touches.size() == 2) {
        float distance = glm::length(touches[0] - touches[1]);
        // The previous distance is that of the last frame in which the same two fingers touched.
        if (lastFingerDistance_ >= 0) {
            // The goal starts from the child's present z, so fingers held still stop the easing.
            // Spreading them from 200 to 210 at speed 0.05 moves a goal from -3 to -2.5, which is
            // closer.
            zoomGoal_ = child->LocalPosition().z - (lastFingerDistance_ - distance) * pinchZoomSpeed;
            zoomGoal_ = std::clamp(zoomGoal_, -MaxZoom, -MinZoom);
        }
        lastFingerDistance_ = distance;
    } else {
        lastFingerDistance_ = -1;
    }
    Platform::Vector3 p = child->LocalPosition();
    float k = std::clamp(dt * zoomSpeed, 0.0f, 1.0f);
    child->SetLocalPosition({p.x, p.y, p.z + (zoomGoal_ - p.z) * k});
}

void SwipeRotator::OnDestroy() {
    if (useGyroscope) Gyroscope::SetEnabled(false);
}

}  // namespace ArvoTools::Control
