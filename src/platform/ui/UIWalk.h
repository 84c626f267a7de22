#pragma once
// Visits the drawn elements of the active canvases in draw order, with the clip rectangle of
// the RectMasks above each and the alpha of its CanvasGroups. Shared by the hit test, the
// batch builder and the widget queries.
#include <functional>

#include "platform/Screen.h"

namespace Platform {
class SceneObject;
}

namespace Platform::UI {

class Graphic;

struct WalkState {
    const Rect* clip = nullptr;  // null: not clipped
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
};

void WalkGraphics(const std::function<void(Graphic&, const WalkState&)>& visit);
// Every active object below the active canvases, in draw order.
void WalkObjects(const std::function<void(SceneObject&, const WalkState&)>& visit);

}  // namespace Platform::UI
