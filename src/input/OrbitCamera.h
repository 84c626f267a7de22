#pragma once
// The mouse-driven orbit camera of the toolkit: the same geometry as OrbitAndZoomCamera, fed
// each frame from the pointer axes instead of input events, and not scaled by the frame time.
#include "input/ArvoBehaviour.h"
#include "input/MotionWatch.h"
#include "platform/Math.h"

namespace ArvoTools::Control {

class OrbitCamera : public ArvoBehaviour {
public:
    Platform::Vector3 orbitTarget{0.0f};
    float yMinLimit = 10;
    float yMaxLimit = 80;
    float orbitSpeed = 200;
    float minDistance = 3;
    float maxDistance = 17;
    float zoomDampening = 5;
    float zoomRate = 50;

    float XDeg() const { return xDeg; }
    float YDeg() const { return yDeg; }
    float CurrentDistance() const { return currentDistance; }

    void Start() override;
    void Update() override;

private:
    float xDeg = 0, yDeg = 0;
    float desiredDistance = 0, currentDistance = 0;
    Velto::Control::MotionWatch motion_;  // a resting loop stays awake while the camera eases
};

}  // namespace ArvoTools::Control
