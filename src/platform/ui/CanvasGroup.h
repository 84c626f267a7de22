#pragma once
// Sets, for its whole subtree: the alpha (multiplied down nested groups), whether its widgets
// react (interactable) and whether they take the pointer at all (blocksRaycasts).
#include "platform/Component.h"

namespace Platform::UI {

class CanvasGroup : public Component {
public:
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
};

// What the groups above an element (and on it) decide.
struct GroupState {
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
};
GroupState GroupStateOf(const SceneObject& object);

// Clips the drawing and the pointer of its descendants to its own rectangle (scroll views).
class RectMask : public Component {};

}  // namespace Platform::UI
