#pragma once
// Turns its own object by swipes, by the gyroscope, or slowly by itself; zooms its first child
// with two fingers. Rotators are stacked (input on top, then the gyroscope's, then the automatic
// one) and each frame the first that wants to act is the one used.
#include <memory>
#include <vector>

#include "input/ArvoBehaviour.h"
#include "input/MotionWatch.h"
#include "platform/Math.h"

namespace ArvoTools::Control {

class IRotator {
public:
    virtual ~IRotator() = default;
    virtual void Start() = 0;
    virtual void Update(float dt, double now) = 0;
    virtual void End() = 0;
    virtual bool ShouldActivate(double now) const = 0;
    // Degrees per second.
    virtual float CurrentPitchDelta() const = 0;
    virtual float CurrentYawDelta() const = 0;
};

class InputRotator : public IRotator {
public:
    float rotationMultiplier = 1;
    float delayBeforeRelinquishingControlAfterInput = 5;
    float swipeFalloff = 1;
    float LastYawDirection = 1;

    void Start() override {}
    void Update(float dt, double now) override;
    void End() override {}
    bool ShouldActivate(double now) const override;
    float CurrentPitchDelta() const override { return pitch_; }
    float CurrentYawDelta() const override { return yaw_; }

private:
    float pitch_ = 0, yaw_ = 0;
    double lastInput_ = -1e9;
    bool touching_ = false;
};

class AutoRotator : public IRotator {
public:
    float autoYawDegreesPerSecond = 10;
    float autoPitchDegreesPerSecond = 0;
    float RotateDirection = 1;

    void Start() override {}
    void Update(float dt, double now) override;
    void End() override {}
    bool ShouldActivate(double) const override { return true; }
    float CurrentPitchDelta() const override { return pitch_; }
    float CurrentYawDelta() const override { return yaw_; }

private:
    float pitch_ = 0, yaw_ = 0;
};

class GyroRotator : public IRotator {
public:
    float rotationRateMultiplier = 1;

    void Start() override;
    void Update(float dt, double now) override;
    void End() override;
    bool ShouldActivate(double) const override { return true; }
    float CurrentPitchDelta() const override { return pitch_; }
    float CurrentYawDelta() const override { return yaw_; }

private:
    float pitch_ = 0, yaw_ = 0;
};

class SwipeRotator : public ArvoBehaviour {
public:
    std::shared_ptr<InputRotator> inputRotator = std::make_shared<InputRotator>();
    std::shared_ptr<AutoRotator> autoRotator = std::make_shared<AutoRotator>();
    std::shared_ptr<GyroRotator> gyroRotator = std::make_shared<GyroRotator>();
    bool useGyroscope = false;
    bool shouldClampYaw = false;
    float minYawClamp = -15, yawClamp = 15;
    bool shouldClampPitch = false;
    float minPitchClamp = -15, pitchClamp = 15;
    bool canZoom = false;
    float zoomSpeed = 1;
    float pinchZoomSpeed = 0.05f;
    float MinZoom = 2;
    float MaxZoom = 6;

    float Pitch() const { return pitch_; }
    float Yaw() const { return yaw_; }
    IRotator* ActiveRotator() const { return active_; }

    void Start() override;
    void OnEnable() override;
    void Update() override;
    void OnDestroy() override;

private:
    void PlaceChild();
    std::vector<IRotator*> stack_;  // top first
    IRotator* active_ = nullptr;
    float startPitch_ = 0, startYaw_ = 0;
    float pitch_ = 0, yaw_ = 0;
    float zoomGoal_ = 0;
    float lastFingerDistance_ = -1;
    Velto::Control::MotionWatch motion_;  // of the child (the camera) while it turns or zooms
};

}  // namespace ArvoTools::Control
