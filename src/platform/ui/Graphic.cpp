/*
 * Finds the rectangle on the graphic's own object; callers check it for null.
 */
#include "platform/ui/Graphic.h"

#include "platform/SceneObject.h"
#include "platform/ui/RectTransform.h"

namespace Platform::UI {

RectTransform* Graphic::Rect() const { return Object().GetComponent<RectTransform>(); }

}  // namespace Platform::UI
