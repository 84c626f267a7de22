#pragma once
// Layout rectangle of a UI element, relative to its parent's rectangle: anchors (0..1 of the
// parent), pivot (0..1 of itself), anchored position (pivot's offset from the anchor point) and
// size delta (size beyond the anchors' span), as UI designers know them. The object's transform
// scale scales the element about its pivot; rotation is not used by the UI.
//
// Rectangles are in canvas units with the origin at the bottom-left. The canvas maps them to
// screen pixels by its scale factor.
#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Screen.h"

namespace Platform::UI {

class Canvas;

// Maps local canvas-unit points to screen pixels: screen = offset + local * scale.
struct Affine2 {
    Vector2 offset{0.0f};
    Vector2 scale{1.0f};
    Vector2 Apply(Vector2 p) const { return offset + p * scale; }
    Vector2 Inverse(Vector2 p) const {
        return {scale.x != 0 ? (p.x - offset.x) / scale.x : 0.0f, scale.y != 0 ? (p.y - offset.y) / scale.y : 0.0f};
    }
};

class RectTransform : public Component {
public:
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 anchoredPosition{0.0f, 0.0f};
    Vector2 sizeDelta{100.0f, 100.0f};

    // Anchors and pivot at once: both anchors at (x, y) and the pivot there too.
    void SetAnchor(Vector2 anchorAndPivot);
    // Fills the parent, inset by the margins (left, bottom, right, top).
    void Stretch(float left = 0, float bottom = 0, float right = 0, float top = 0);
    void SetSize(Vector2 size) { sizeDelta = size; }

    // This rectangle in its own unscaled local space, relative to the parent's rectangle
    // origin (x, y, width, height).
    Rect LocalRect() const;
    // Size in canvas units (before scale).
    Vector2 Size() const;
    // The four corners in screen pixels, bottom-left first, counter-clockwise.
    Rect ScreenRect() const;
    // Maps points of this element's rectangle space to screen pixels.
    Affine2 LocalToScreen() const;
    bool ContainsScreenPoint(Vector2 screenPoint) const { return ScreenRect().Contains(screenPoint); }

    // The nearest RectTransform parent, and the canvas this element is under.
    RectTransform* ParentRect() const;
    Canvas* GetCanvas() const;
};

}  // namespace Platform::UI
