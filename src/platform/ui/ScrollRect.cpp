#include "platform/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/ui/LayoutGroup.h"
#include "platform/ui/RectTransform.h"

namespace Platform::UI {

// The content is anchored at the viewport's top-left; its anchored position runs from 0 (start)
// to +range.y (scrolled down) vertically and from 0 to -range.x horizontally.
Vector2 ScrollRect::Range() const {
    auto* view = Object().GetComponent<RectTransform>();
    if (!view || !content) return {0, 0};
    Vector2 v = view->Size(), c = content->Size();
    return {std::max(0.0f, c.x - v.x), std::max(0.0f, c.y - v.y)};
}

void ScrollRect::MoveBy(Vector2 d) {
    if (!content) return;
    Vector2 r = Range();
    Vector2 p = content->anchoredPosition;
    if (horizontal) p.x = std::clamp(p.x + d.x, -r.x, 0.0f);
    if (vertical) p.y = std::clamp(p.y + d.y, 0.0f, r.y);
    if (p != content->anchoredPosition) {
        content->anchoredPosition = p;
        onValueChanged.Invoke(NormalizedPosition());
    }
}

Vector2 ScrollRect::NormalizedPosition() const {
    Vector2 r = Range();
    if (!content) return {0, 1};
    float x = r.x > 0 ? -content->anchoredPosition.x / r.x : 0.0f;
    float y = r.y > 0 ? 1.0f - content->anchoredPosition.y / r.y : 1.0f;
    return {x, y};
}

void ScrollRect::SetNormalizedPosition(Vector2 n) {
    if (!content) return;
    Vector2 r = Range();
    content->anchoredPosition = {-std::clamp(n.x, 0.0f, 1.0f) * r.x, (1.0f - std::clamp(n.y, 0.0f, 1.0f)) * r.y};
    velocity_ = {0, 0};
}

static float CanvasScale(const Component& c) {
    auto* rt = c.Object().GetComponent<RectTransform>();
    float s = rt ? rt->LocalToScreen().scale.y : 1.0f;
    return s > 0 ? s : 1.0f;
}

void ScrollRect::OnBeginDrag(const PointerEvent&) {
    RebuildLayouts();
    dragging_ = true;
    velocity_ = {0, 0};
    lastDragTime_ = Object().GetEngine().Time();
}

void ScrollRect::OnDrag(const PointerEvent& e) {
    Vector2 d = e.delta / CanvasScale(*this);
    MoveBy(d);
    double now = Object().GetEngine().Time();
    double dt = now - lastDragTime_;
    if (d == Vector2(0.0f)) {
        // A finger held still for a moment lets go without a fling.
        if (dt > 0.1) velocity_ = {0, 0};
        return;
    }
    if (dt > 1e-4) velocity_ = d / static_cast<float>(dt);
    lastDragTime_ = now;
}

void ScrollRect::OnEndDrag(const PointerEvent&) {
    dragging_ = false;
    if (!inertia) velocity_ = {0, 0};
}

void ScrollRect::OnScroll(float notches) {
    RebuildLayouts();
    velocity_ = {0, 0};
    // Turning the wheel up shows what lies above (or, in a row, to the left).
    const float d = notches * wheelStep;
    if (vertical) MoveBy({0, -d});
    else if (horizontal) MoveBy({d, 0});
}

void ScrollRect::LateUpdate() {
    if (dragging_ || !inertia) return;
    float dt = static_cast<float>(Object().GetEngine().DeltaTime());
    if (glm::length(velocity_) < 1.0f) {
        velocity_ = {0, 0};
        return;
    }
    Vector2 before = content ? content->anchoredPosition : Vector2(0);
    MoveBy(velocity_ * dt);
    velocity_ *= std::pow(decelerationRate, dt);
    Object().GetEngine().KeepAwake();  // still gliding: the loop must not rest
    // Stopped by an end: no gliding into the wall.
    if (content && content->anchoredPosition == before) velocity_ = {0, 0};
}

}  // namespace Platform::UI
