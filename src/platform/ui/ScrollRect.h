#pragma once
// A scroll list: its content (a child, usually with a layout group that fits its content) moves
// with a drag inside the viewport and keeps gliding after release, slowing down by
// decelerationRate per second, and stops at the ends (clamped). Vertical, horizontal or both.
// The mouse wheel moves it wheelStep canvas units per notch (a vertical list first).
#include "platform/Math.h"
#include "platform/Signal.h"
#include "platform/ui/EventSystem.h"

namespace Platform::UI {

class RectTransform;

class ScrollRect : public UIBehaviour {
public:
    RectTransform* content = nullptr;
    bool horizontal = false;
    bool vertical = true;
    bool inertia = true;
    float decelerationRate = 0.135f;  // velocity kept after one second
    float wheelStep = 80.0f;          // canvas units per wheel notch
    Signal<Vector2> onValueChanged;   // normalized position, 0..1 (1 at the top / left)

    Vector2 Velocity() const { return velocity_; }
    // 0..1 along each axis: (0, 1) is the top-left end.
    Vector2 NormalizedPosition() const;
    void SetNormalizedPosition(Vector2 p);

    bool Handles(UIEvent e) const override { return e == UIEvent::Drag || e == UIEvent::Scroll; }
    void OnBeginDrag(const PointerEvent& e) override;
    void OnDrag(const PointerEvent& e) override;
    void OnEndDrag(const PointerEvent& e) override;
    void OnScroll(float notches) override;
    void LateUpdate() override;

private:
    // How far the content may move, in canvas units (>= 0).
    Vector2 Range() const;
    void MoveBy(Vector2 canvasDelta);
    bool dragging_ = false;
    Vector2 velocity_{0.0f};
    Vector2 lastDelta_{0.0f};
    double lastDragTime_ = 0;
};

}  // namespace Platform::UI
