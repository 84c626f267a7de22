/*
 * Places texts, buttons and panels for the planner's screens by their top-left corner, with y
 * counted downwards. Each helper lets the shared Build functions create the element and then has
 * TopLeft overwrite its placement. The returned references are to elements under the given parent,
 * ready for further changes by the caller.
 */
#include "planner/PlannerLook.h"

#include "platform/Screen.h"
#include "platform/SceneObject.h"
#include "platform/ui/Canvas.h"

namespace Velto::Planner::Look {

using namespace Platform::UI;
using Platform::Vector2;

// A square screen counts as not wide.
bool Wide() { return Platform::Screen::Width() > Platform::Screen::Height(); }

Vector2 CanvasSize(const Platform::SceneObject& object) { return CanvasSizeOf(object); }

namespace {
// The two anchors coincide, so sizeDelta is the full size rather than a margin. Layout y runs
// upwards, hence the sign change: {20, 25} becomes {20, -25}.
void TopLeft(RectTransform& rt, Vector2 topLeft, Vector2 extent) {
    rt.anchorMin = {0, 1};
    rt.anchorMax = {0, 1};
    rt.pivot = {0, 1};
    rt.anchoredPosition = {topLeft.x, -topLeft.y};
    rt.sizeDelta = extent;
}
}  // namespace

Text& TextAt(Platform::SceneObject& parent, const std::string& name, const std::string& text, float size, Vector2 topLeft,
             Vector2 extent, TextAnchor align, Platform::Color color) {
    Text& t = Build::Label(parent, name, text, size, align, color);
    TopLeft(*t.Rect(), topLeft, extent);
    return t;
}

Button& ButtonAt(Platform::SceneObject& parent, const std::string& name, const std::string& label, Vector2 topLeft,
                 Vector2 extent, Platform::Color back, Platform::Color ink, float fontSize) {
    Button& b = Build::MakeButton(parent, name, label, {0, 1}, {0, 0}, extent, back, ink);
    TopLeft(*b.Object().GetComponent<RectTransform>(), topLeft, extent);
    if (Text* l = b.Label()) {
        l->fontSize = fontSize;
        // A long label shrinks on one line, from fontSize down to 18, instead of wrapping out of
        // the button.
        l->bestFit = true;
        l->resizeTextMinSize = 18;
        l->resizeTextMaxSize = fontSize;
        l->wrap = false;
    }
    return b;
}

Image& PanelAt(Platform::SceneObject& parent, const std::string& name, Vector2 topLeft, Vector2 extent,
               Platform::Color color, float radius) {
    Image& p = Build::Panel(parent, name, {0, 1}, {0, 0}, extent, color, radius);
    TopLeft(*p.Object().GetComponent<RectTransform>(), topLeft, extent);
    return p;
}

}  // namespace Velto::Planner::Look
