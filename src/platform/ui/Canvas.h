#pragma once
// Root of a UI tree: maps canvas units to screen pixels so that one layout serves phone portrait
// and desktop alike. The scale factor blends the width and height ratios to the reference
// resolution logarithmically (match 0: width decides, 1: height decides). Canvases draw over
// the 3D view in increasing sortingOrder; within one, elements draw in hierarchy order (a
// parent before its children, siblings first to last).
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"

namespace Platform::UI {

class Canvas : public Component {
public:
    Vector2 referenceResolution{1080.0f, 1920.0f};
    float matchWidthOrHeight = 0.5f;
    int sortingOrder = 0;
    // Fixed factor instead of the computed one when above 0.
    float scaleFactorOverride = 0.0f;

    float ScaleFactor() const;
    // The canvas size in canvas units (screen size / scale factor).
    Vector2 Size() const;

    void Awake() override;
    // Every active canvas of the current engine, in draw order (sortingOrder, then creation).
    static std::vector<Canvas*> ActiveCanvases();
};

// The size of the canvas that `object` stands in (canvas units); the reference size 1080 x 1920
// when it stands in none, or while its canvas has no size yet.
Vector2 CanvasSizeOf(const SceneObject& object);

}  // namespace Platform::UI
