#pragma once
// The camera that circles a target point: a one-finger drag on empty space (the global drag
// events of the InputHandler) turns it, a pinch moves it closer or farther within limits, and
// both movements are smoothed. Suspended, it keeps still; MoveToLocation glides it to a pose
// (suspended meanwhile) and resumes there.
//
// Per frame, unless suspended: orbit and zoom by this frame's input (each input report is used
// in one frame only), then, with autoOrbit, the slow automatic turn (also while suspended).
// Nothing orbits while the device shows the head-mounted (VR) view.
#include <functional>
#include <vector>

#include "core/GlobalEventsManager.h"
#include "input/ArvoBehaviour.h"
#include "input/InputEvents.h"
#include "platform/Signal.h"
#include "input/MotionWatch.h"
#include "platform/render/Tween.h"

namespace Velto::Control {

// Euler angles in degrees (x pitch, y yaw, z roll, each in [0, 360)) of a rotation made as
// Platform::EulerDegrees makes it.
Platform::Vector3 EulerAnglesOf(const Platform::Quaternion& q);
// Brings the angle once into [-360, 360], then clamps it to [min, max].
float ClampAngle(float angle, float min, float max);

class OrbitAndZoomCamera : public ArvoTools::ArvoBehaviour {
public:
    static constexpr float FIXED_ORBIT_MULTIPLIER = 50.0f;
    using InputButton = ArvoTools::Input::InputButton;

    // Settings (editor data).
    Platform::Vector3 orbitTarget{0.0f};
    InputButton dragButton = InputButton::PRIMARY;
    bool autoOrbit = false;
    Platform::Vector3 homePosition{0.0f};
    Platform::Vector3 homeRotation{0.0f};  // Euler angles, degrees
    float yMinLimit = 10;
    float yMaxLimit = 80;
    float orbitSpeed = 1;
    float minDistance = 3;
    float maxDistance = 17;
    float zoomDampening = 5;
    float zoomRate = 50;

    // Receives the new current distance.
    Platform::Signal<float> DistanceChanged;

    Platform::Vector3 OrbitTarget() const { return orbitTarget; }
    void SetOrbitTarget(const Platform::Vector3& t) { orbitTarget = t; }
    float CurrentDistance() const { return currentDistance; }
    bool IsSuspended() const { return isSuspended; }
    float XDeg() const { return xDeg; }
    float YDeg() const { return yDeg; }
    float DesiredDistance() const { return desiredDistance; }
    bool IsDragging() const { return isDragging; }

    bool IsAtHomePosition() const { return DistanceFromHome() < 0.1f; }
    float DistanceFromHome() const;

    void Suspend();
    void Resume();
    void SetAutoOrbit(bool orbit) { autoOrbit = orbit; }
    // Glides to pos and the Euler angles rot over `time` seconds (sine ease-in-out), suspended
    // meanwhile; on arrival resumes there and calls the callback.
    void MoveToLocation(Platform::Vector3 pos, Platform::Vector3 rot, float time, std::function<void()> callback = {});
    void MoveToHomePos(float time, std::function<void()> callback = {});

    // Hooks in this order: start, enabled, disabled, per frame.
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    virtual void Initialise();
    virtual void SubscribeInput();
    virtual void UnSubscribeInput();
    virtual void Global_DragStart(ArvoTools::Input::DragStartedEventArgs& p_args);
    virtual void Global_Dragged(ArvoTools::Input::DraggedEventArgs& p_args);
    virtual void Global_DragComplete(ArvoTools::Input::DragCompletedEventArgs& p_args);
    virtual void Global_Zoomed(ArvoTools::Input::ZoomedEventArgs& p_args);

protected:
    void OrbitAndZoomStep(float dt);
    void AutoOrbitStep(float dt);
    // Steps 2 to 6 of the orbit: clamp, turn, distance, place, report the distance.
    void ApplyOrbit(float dt, bool withInput);

    float xDeg = 0;
    float yDeg = 0;
    Platform::Vector2 dragSpeed{0.0f};
    float scrollSpeed = 0;
    bool isDragging = false;
    Platform::Quaternion desiredRotation{1, 0, 0, 0};
    float desiredDistance = 0;
    float currentDistance = 0;
    float cachedDistance = 0;
    bool isSuspended = false;
    Platform::Vector3 lastPos{0.0f};
    MotionWatch motion_;  // a resting loop stays awake while the camera eases
    Platform::TweenHandle moveTween_, turnTween_;
    std::vector<ArvoTools::GlobalEvents::Subscription> inputSubscriptions_;  // while enabled
};

}  // namespace Velto::Control
