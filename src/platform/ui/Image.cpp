/*
 * Draws a rectangle as a tinted texture, or as a plain shape when no sprite with pixels is set.
 */
#include "platform/ui/Image.h"

#include "platform/SceneObject.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UIBatch.h"

namespace Platform::UI {

void Image::Populate(UIBatch& batch, float alpha) {
    RectTransform* rt = Rect();
    if (!rt) return;
    Platform::Rect r = rt->ScreenRect();
    Color c = color;
    c.a *= alpha;
    if (sprite && sprite->GetWidth() > 0 && sprite->GetHeight() > 0) {
        batch.AddTextured(r, {0, 0, 1, 1}, c, sprite, QuadMode::Texture);
    } else {
        // The batch works in pixels: a radius of 8 units at scale 2 becomes 16.
        float scale = rt->LocalToScreen().scale.y;
        batch.AddShape(r, c, cornerRadius * scale);
    }
}

}  // namespace Platform::UI
