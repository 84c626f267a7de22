#pragma once
// The typed input events that the InputHandler makes from gestures. Each is built once per
// delivery: sent to the object under the pointer, or raised on the event bus as a global
// input event (InputEvent::HasConsumer tells whether an object took it).
#include "core/GlobalEventsManager.h"
#include "platform/Math.h"
#include "platform/physics/Physics.h"

namespace ArvoTools::Input {

enum class InputButton { UNKNOWN = 0, PRIMARY = 1, SECONDARY = 2, TERTIARY = 3 };

// The physics hit under the pointer; all zero when nothing was hit.
using HitInfo = Platform::RaycastHit;

class InputEventArgs : public InputEvent {
public:
    InputEventArgs(InputButton p_btn, const HitInfo& p_hitInfo) : Button(p_btn), HitInfo(p_hitInfo) {}
    InputButton Button;
    Input::HitInfo HitInfo;
};

class TappedEventArgs : public InputEventArgs {
public:
    using InputEventArgs::InputEventArgs;
};

class LongPressEventArgs : public InputEventArgs {
public:
    using InputEventArgs::InputEventArgs;
};

class DragEventArgs : public InputEventArgs {
public:
    // p_delta: screen movement since the gesture's previous report; stored divided by 10.
    DragEventArgs(Platform::Vector2 p_delta, InputButton p_btn, const Input::HitInfo& p_hitInfo)
        : InputEventArgs(p_btn, p_hitInfo), DeltaPosition(p_delta / 10.0f) {}
    Platform::Vector2 DeltaPosition;
};
class DragStartedEventArgs : public DragEventArgs {
public:
    using DragEventArgs::DragEventArgs;
};
class DraggedEventArgs : public DragEventArgs {
public:
    using DragEventArgs::DragEventArgs;
};
class DragCompletedEventArgs : public DragEventArgs {
public:
    using DragEventArgs::DragEventArgs;
};

class RotateEventArgs : public InputEventArgs {
public:
    // p_dRot: twist since the previous report, in degrees.
    RotateEventArgs(float p_dRot, InputButton p_btn, const Input::HitInfo& p_hitInfo)
        : InputEventArgs(p_btn, p_hitInfo), DeltaRotation(p_dRot) {}
    float DeltaRotation;
};
class RotateStartedEventArgs : public RotateEventArgs {
public:
    using RotateEventArgs::RotateEventArgs;
};
class RotatedEventArgs : public RotateEventArgs {
public:
    using RotateEventArgs::RotateEventArgs;
};
class RotateCompletedEventArgs : public RotateEventArgs {
public:
    using RotateEventArgs::RotateEventArgs;
};

class ZoomEventArgs : public InputEventArgs {
public:
    // p_dZoom: scale factor since the previous report; stored minus 1 (spreading is positive).
    ZoomEventArgs(float p_dZoom, InputButton p_btn, const Input::HitInfo& p_hitInfo)
        : InputEventArgs(p_btn, p_hitInfo), ZoomDelta(p_dZoom - 1.0f) {}
    float ZoomDelta;
};
class ZoomStartedEventArgs : public ZoomEventArgs {
public:
    using ZoomEventArgs::ZoomEventArgs;
};
class ZoomedEventArgs : public ZoomEventArgs {
public:
    using ZoomEventArgs::ZoomEventArgs;
};
class ZoomCompletedEventArgs : public ZoomEventArgs {
public:
    using ZoomEventArgs::ZoomEventArgs;
};

}  // namespace ArvoTools::Input
