/*
 * Derives the scale between screen pixels and canvas units, and lists the canvases to draw in
 * order. Size divides the screen by ScaleFactor, and CanvasSizeOf offers that size to objects
 * below a canvas, with a fixed one otherwise.
 */
#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/Screen.h"
#include "platform/ui/RectTransform.h"

namespace Platform::UI {

void Canvas::Awake() {
    if (!Object().GetComponent<RectTransform>()) Object().AddComponent<RectTransform>();
}

float Canvas::ScaleFactor() const {
    if (scaleFactorOverride > 0) return scaleFactorOverride;
    float w = static_cast<float>(Screen::Width());
    float h = static_cast<float>(Screen::Height());
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1.0f;
    // Blending logarithms lets opposite ratios cancel: twice the reference width and half its
    // height at match 0.5 give 1 and -1, so the scale is 2^0 = 1, where a plain average would give
    // 1.25.
    float lw = std::log2(w / referenceResolution.x);
    float lh = std::log2(h / referenceResolution.y);
    float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    return std::pow(2.0f, lw + (lh - lw) * m);
}

Vector2 Canvas::Size() const {
    float s = ScaleFactor();
    return {static_cast<float>(Screen::Width()) / s, static_cast<float>(Screen::Height()) / s};
}

Vector2 CanvasSizeOf(const SceneObject& object) {
    if (const Canvas* c = object.GetComponentInParent<Canvas>()) {
        const Vector2 size = c->Size();
        // Also false for NaN, which a zero-sized screen can produce, so that case takes the
        // fallback.
        if (size.x > 1 && size.y > 1) return size;
    }
    return {1080.0f, 1920.0f};
}

std::vector<Canvas*> Canvas::ActiveCanvases() {
    std::vector<Canvas*> out;
    Engine* engine = Engine::Current();
    if (!engine) return out;
    for (Canvas* c : engine->FindObjectsOfType<Canvas>())
        if (c->Enabled() && !c->Object().GetTransform().Parent()) out.push_back(c);
    // Nested canvases are drawn as part of their parent canvas.
    for (Canvas* c : engine->FindObjectsOfType<Canvas>())
        if (c->Enabled() && c->Object().GetTransform().Parent() &&
            !c->Object().GetTransform().Parent()->Object().GetComponentInParent<Canvas>())
            out.push_back(c);
    // Stable, so canvases of equal order keep the parentless ones first.
    std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    return out;
}

}  // namespace Platform::UI
