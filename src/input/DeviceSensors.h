#pragma once
// The device services the cameras use: the head-mounted (VR) view, the gyroscope, and the
// pointer axes. A desktop has neither VR nor a gyroscope: both report "not available" and read
// as off and still; tests and a device port plug in a source.
#include <functional>
#include <vector>

#include "platform/Math.h"

namespace ArvoTools::Control {

struct VRMode {
    static bool IsAvailable();
    // True while the app shows the head-mounted view; always false when not available.
    static bool IsOn();
    // Switching on where it is not available logs "[VRMode] not available" and stays off.
    static void SetOn(bool on);
    // A device with a head-mounted view (or a test) declares it here.
    static void SetAvailable(bool available);
};

struct Gyroscope {
    static bool IsAvailable();
    static bool IsEnabled();
    // Enabling where there is none logs "[Gyroscope] not available" once and stays off.
    static void SetEnabled(bool on);
    // Degrees per second about x, y, z; zero while off or not available.
    static Platform::Vector3 RotationRate();
    // A source of rates makes the gyroscope available; an empty one removes it.
    static void SetSource(std::function<Platform::Vector3()> source);
};

// The pointer axes of the frame, from the gesture recogniser: "Mouse X" and "Mouse Y" are the
// mouse's (or the single touch's) movement in pixels times 0.1, "Mouse ScrollWheel" the wheel's
// notches times 0.1.
struct InputAxes {
    static constexpr float kPixelsToAxis = 0.1f;
    static float MouseX();
    static float MouseY();
    static float MouseScrollWheel();
    static bool PrimaryHeld();
    static bool PrimaryWentDown();
    // Pointers touching the screen (the held mouse counts as one finger).
    static int TouchCount();
    // Positions of the touching pointers.
    static std::vector<Platform::Vector2> TouchPositions();
};

}  // namespace ArvoTools::Control
