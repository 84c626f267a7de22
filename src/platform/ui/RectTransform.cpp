/*
 * Resolves anchors, pivot and offsets into rectangles and into the mapping to screen pixels. Sizes
 * and mappings recurse through the parent rectangles up to the topmost one, where the canvas gives
 * size and scale, or the screen size and a scale of 1 stand in without one. Nothing is cached, so
 * a changed field counts from the next call.
 */
#include "platform/ui/RectTransform.h"

#include "platform/SceneObject.h"
#include "platform/ui/Canvas.h"

namespace Platform::UI {

void RectTransform::SetAnchor(Vector2 a) {
    anchorMin = anchorMax = pivot = a;
}

void RectTransform::Stretch(float left, float bottom, float right, float top) {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    pivot = {0.5f, 0.5f};
    // Margins shrink the full span, and unequal ones shift the centre. Left 20 and right 10 in a
    // parent 300 wide give a width of 270, moved by 5.
    sizeDelta = {-(left + right), -(bottom + top)};
    anchoredPosition = {(left - right) * 0.5f, (bottom - top) * 0.5f};
}

RectTransform* RectTransform::ParentRect() const {
    // Passes over plain transforms, so an object without a rectangle does not break the chain.
    for (Transform* p = GetTransform().Parent(); p; p = p->Parent())
        if (auto* r = p->Object().GetComponent<RectTransform>()) return r;
    return nullptr;
}

Canvas* RectTransform::GetCanvas() const { return Object().GetComponentInParent<Canvas>(); }

static Vector2 ParentSize(const RectTransform& rt) {
    if (RectTransform* p = rt.ParentRect()) return p->Size();
    if (Canvas* c = rt.Object().GetComponent<Canvas>()) return c->Size();
    if (Canvas* c = rt.GetCanvas()) return c->Size();
    return {static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height())};
}

Vector2 RectTransform::Size() const {
    // A topmost canvas object takes the canvas size; its own anchors and sizeDelta are ignored.
    if (!ParentRect())
        if (Canvas* c = Object().GetComponent<Canvas>()) return c->Size();
    return (anchorMax - anchorMin) * ParentSize(*this) + sizeDelta;
}

Rect RectTransform::LocalRect() const {
    if (!ParentRect())
        if (Canvas* c = Object().GetComponent<Canvas>()) {
            Vector2 s = c->Size();
            return {0, 0, s.x, s.y};
        }
    Vector2 ps = ParentSize(*this);
    Vector2 size = (anchorMax - anchorMin) * ps + sizeDelta;
    Vector2 amin = anchorMin * ps;
    Vector2 amax = anchorMax * ps;
    // With a parent 400 wide, anchors 0.5, pivot 0 and position 10, the pivot lands at 200 + 10 =
    // 210.
    Vector2 pivotPos = amin + (amax - amin) * pivot + anchoredPosition;
    Vector2 mn = pivotPos - size * pivot;
    return {mn.x, mn.y, size.x, size.y};
}

Affine2 RectTransform::LocalToScreen() const {
    Affine2 parent;
    if (RectTransform* p = ParentRect()) {
        // Children are laid out from the parent's rectangle origin.
        parent = p->LocalToScreen();
    } else {
        Canvas* c = Object().GetComponent<Canvas>();
        if (!c) c = GetCanvas();
        float s = c ? c->ScaleFactor() : 1.0f;
        parent.scale = {s, s};
    }
    Rect r = LocalRect();
    Vector3 ls = GetTransform().LocalScale();
    Vector2 scale{ls.x, ls.y};
    Vector2 pivotPos{r.x + r.width * pivot.x, r.y + r.height * pivot.y};
    // Local point q (relative to this rectangle's origin r.min) maps to parent space as
    // pivotPos + (r.min + q - pivotPos) * scale.
    Affine2 local;
    local.scale = scale;
    local.offset = pivotPos + (Vector2{r.x, r.y} - pivotPos) * scale;
    Affine2 out;
    out.scale = parent.scale * local.scale;
    out.offset = parent.Apply(local.offset);
    return out;
}

Rect RectTransform::ScreenRect() const {
    Affine2 a = LocalToScreen();
    Vector2 s = Size();
    Vector2 p0 = a.Apply({0, 0});
    Vector2 p1 = a.Apply(s);
    // A negative scale swaps the corners; sorting them keeps width and height from going negative.
    Vector2 mn = glm::min(p0, p1);
    Vector2 mx = glm::max(p0, p1);
    return {mn.x, mn.y, mx.x - mn.x, mx.y - mn.y};
}

}  // namespace Platform::UI
