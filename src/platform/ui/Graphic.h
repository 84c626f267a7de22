#pragma once
// Base of every drawn UI element. Populate() appends the element's quads to the frame's 2D
// batch; the batch renderer turns the batch into a few draw calls. Graphics with raycastTarget
// take the pointer in the hit test.
#include <string>

#include "platform/Component.h"
#include "platform/Math.h"

namespace Platform::UI {

class UIBatch;
class RectTransform;

class Graphic : public Component {
public:
    Color color = Color::White();
    bool raycastTarget = true;

    RectTransform* Rect() const;
    virtual void Populate(UIBatch& batch, float alpha) = 0;
};

}  // namespace Platform::UI
