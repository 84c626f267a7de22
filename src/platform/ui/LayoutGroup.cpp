/*
 * Positions the children of rows, columns and grids by rewriting their anchors, pivot and
 * position, and in some modes their sizes. RebuildLayouts() collects the groups of the current
 * engine and applies the enabled ones, deepest first. Rows and columns share ApplyLinear(), which
 * thinks in main and cross axis, while the grid works out its own columns and rows.
 */
#include "platform/ui/LayoutGroup.h"

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/ui/RectTransform.h"

namespace Platform::UI {

namespace {
// Keeps the order of the transform's children, which is the order of placement. Children without a
// RectTransform are passed over too.
std::vector<RectTransform*> LaidOutChildren(const Component& group) {
    std::vector<RectTransform*> out;
    for (Transform* c : group.GetTransform().Children()) {
        SceneObject& o = c->Object();
        if (!o.ActiveSelf() || o.IsDestroyed()) continue;
        if (auto* le = o.GetComponent<LayoutElement>(); le && le->ignoreLayout) continue;
        if (auto* rt = o.GetComponent<RectTransform>()) out.push_back(rt);
    }
    return out;
}

// The y axis points up, so a distance down from the top edge becomes a negative position.
void PlaceTopLeft(RectTransform& rt, float x, float yFromTop) {
    rt.anchorMin = rt.anchorMax = {0, 1};
    rt.pivot = {0, 1};
    rt.anchoredPosition = {x, -yFromTop};
}

// Free space of 40 gives 0, 20 or 40. It is negative when the content is larger than the group,
// which moves centred content out over both edges.
float AlignOffset(float free, int alignIndex) { return alignIndex == 0 ? 0 : alignIndex == 1 ? free * 0.5f : free; }

// One pass for a row (main axis x) or a column (main axis y): share or sum the children's
// sizes along the main axis, fit the group to them, then place each child along the main axis
// and align it across the other.
void ApplyLinear(LayoutGroup& group, bool horizontal) {
    auto* self = group.Object().GetComponent<RectTransform>();
    if (!self) return;
    auto kids = LaidOutChildren(group);
    const Padding& padding = group.padding;
    const float spacing = group.spacing;
    auto main = [horizontal](Vector2& v) -> float& { return horizontal ? v.x : v.y; };
    auto cross = [horizontal](Vector2& v) -> float& { return horizontal ? v.y : v.x; };
    Vector2 size = self->Size();
    float inner[2] = {size.x - padding.left - padding.right, size.y - padding.top - padding.bottom};
    float& innerMain = inner[horizontal ? 0 : 1];
    float& innerCross = inner[horizontal ? 1 : 0];
    const float padMainStart = horizontal ? padding.left : padding.top;
    const float padMainEnd = horizontal ? padding.right : padding.bottom;
    const float padCrossStart = horizontal ? padding.top : padding.left;
    if (group.childForceExpandMain && !kids.empty()) {
        // An inner width of 320 with spacing 10 and three children gives (320 - 20) / 3 = 100
        // each.
        float each = (innerMain - spacing * static_cast<float>(kids.size() - 1)) / static_cast<float>(kids.size());
        for (auto* k : kids) main(k->sizeDelta) = std::max(0.0f, each);
    }
    float total = 0;
    // sizeDelta stands for the child's full size here, which holds once PlaceTopLeft() has joined
    // its anchors.
    for (auto* k : kids) total += main(k->sizeDelta);
    // The count is unsigned; max() keeps it from wrapping around in an empty group.
    total += spacing * static_cast<float>(std::max<size_t>(1, kids.size()) - 1);
    if (group.fitContent) {
        // Adds the difference instead of assigning the total, because under stretched anchors
        // sizeDelta is only part of the size. A group of 300 that needs 340 grows by 40.
        main(self->sizeDelta) += (total + padMainStart + padMainEnd) - main(size);
        innerMain = total;
    }
    // The value is read as a row of three by column of three: 5 gives h = 2, the end, and v = 1,
    // the middle.
    int h = static_cast<int>(group.childAlignment) % 3, v = static_cast<int>(group.childAlignment) / 3;
    const int alignMain = horizontal ? h : v, alignCross = horizontal ? v : h;
    float along = padMainStart + AlignOffset(innerMain - total, alignMain);
    for (auto* k : kids) {
        if (group.childForceExpandCross) cross(k->sizeDelta) = innerCross;
        float across = padCrossStart + AlignOffset(innerCross - cross(k->sizeDelta), alignCross);
        if (horizontal)
            PlaceTopLeft(*k, along, across);
        else
            PlaceTopLeft(*k, across, along);
        along += main(k->sizeDelta) + spacing;
    }
}
}  // namespace

void HorizontalLayoutGroup::Apply() { ApplyLinear(*this, true); }

void VerticalLayoutGroup::Apply() { ApplyLinear(*this, false); }

void GridLayoutGroup::Apply() {
    auto* self = Object().GetComponent<RectTransform>();
    if (!self) return;
    auto kids = LaidOutChildren(*this);
    Vector2 size = self->Size();
    float innerW = size.x - padding.left - padding.right;
    // Columns have one gap fewer than cells, so a gap is added to the width first: (640 + 20) /
    // (200 + 20) = 3. At least one column remains in a narrow group.
    int cols = constraintCount > 0
                   ? constraintCount
                   : std::max(1, static_cast<int>(std::floor((innerW + cellSpacing.x) / (cellSize.x + cellSpacing.x))));
    // Rounds up: 7 children in 3 columns take (7 + 2) / 3 = 3 rows.
    int rows = static_cast<int>((kids.size() + static_cast<size_t>(cols) - 1) / static_cast<size_t>(cols));
    if (fitContent)
        self->sizeDelta.y += (padding.top + padding.bottom + static_cast<float>(rows) * cellSize.y +
                              static_cast<float>(std::max(0, rows - 1)) * cellSpacing.y) - size.y;
    for (size_t i = 0; i < kids.size(); ++i) {
        int c = static_cast<int>(i) % cols, r = static_cast<int>(i) / cols;
        // The grid imposes its cell size; alignment and the expand flags play no part here.
        kids[i]->sizeDelta = cellSize;
        PlaceTopLeft(*kids[i], padding.left + static_cast<float>(c) * (cellSize.x + cellSpacing.x),
                     padding.top + static_cast<float>(r) * (cellSize.y + cellSpacing.y));
    }
}

void RebuildLayouts() {
    Engine* e = Engine::Current();
    if (!e) return;
    auto groups = e->FindObjectsOfType<LayoutGroup>();
    // Deeper groups first, so a parent sees its children's fitted sizes.
    auto depth = [](LayoutGroup* g) {
        int d = 0;
        for (Transform* t = g->GetTransform().Parent(); t; t = t->Parent()) ++d;
        return d;
    };
    // The stable sort leaves groups of equal depth in the order they were found.
    std::stable_sort(groups.begin(), groups.end(), [&](LayoutGroup* a, LayoutGroup* b) { return depth(a) > depth(b); });
    for (LayoutGroup* g : groups)
        if (g->Enabled()) g->Apply();
}

}  // namespace Platform::UI
