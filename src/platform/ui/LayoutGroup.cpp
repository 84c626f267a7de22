#include "platform/ui/LayoutGroup.h"

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/ui/RectTransform.h"

namespace Platform::UI {

namespace {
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

void PlaceTopLeft(RectTransform& rt, float x, float yFromTop) {
    rt.anchorMin = rt.anchorMax = {0, 1};
    rt.pivot = {0, 1};
    rt.anchoredPosition = {x, -yFromTop};
}

float AlignOffset(float free, int alignIndex) { return alignIndex == 0 ? 0 : alignIndex == 1 ? free * 0.5f : free; }
}  // namespace

void HorizontalLayoutGroup::Apply() {
    auto* self = Object().GetComponent<RectTransform>();
    if (!self) return;
    auto kids = LaidOutChildren(*this);
    Vector2 size = self->Size();
    float innerW = size.x - padding.left - padding.right;
    float innerH = size.y - padding.top - padding.bottom;
    float total = 0;
    if (childForceExpandMain && !kids.empty()) {
        float each = (innerW - spacing * static_cast<float>(kids.size() - 1)) / static_cast<float>(kids.size());
        for (auto* k : kids) k->sizeDelta.x = std::max(0.0f, each);
    }
    for (auto* k : kids) total += k->sizeDelta.x;
    total += spacing * static_cast<float>(std::max<size_t>(1, kids.size()) - 1);
    if (fitContent) {
        self->sizeDelta.x += (total + padding.left + padding.right) - size.x;
        innerW = total;
    }
    int h = static_cast<int>(childAlignment) % 3, v = static_cast<int>(childAlignment) / 3;
    float x = padding.left + AlignOffset(innerW - total, h);
    for (auto* k : kids) {
        if (childForceExpandCross) k->sizeDelta.y = innerH;
        float y = padding.top + AlignOffset(innerH - k->sizeDelta.y, v);
        PlaceTopLeft(*k, x, y);
        x += k->sizeDelta.x + spacing;
    }
}

void VerticalLayoutGroup::Apply() {
    auto* self = Object().GetComponent<RectTransform>();
    if (!self) return;
    auto kids = LaidOutChildren(*this);
    Vector2 size = self->Size();
    float innerW = size.x - padding.left - padding.right;
    float innerH = size.y - padding.top - padding.bottom;
    if (childForceExpandMain && !kids.empty()) {
        float each = (innerH - spacing * static_cast<float>(kids.size() - 1)) / static_cast<float>(kids.size());
        for (auto* k : kids) k->sizeDelta.y = std::max(0.0f, each);
    }
    float total = 0;
    for (auto* k : kids) total += k->sizeDelta.y;
    total += spacing * static_cast<float>(std::max<size_t>(1, kids.size()) - 1);
    if (fitContent) {
        self->sizeDelta.y += (total + padding.top + padding.bottom) - size.y;
        innerH = total;
    }
    int h = static_cast<int>(childAlignment) % 3, v = static_cast<int>(childAlignment) / 3;
    float y = padding.top + AlignOffset(innerH - total, v);
    for (auto* k : kids) {
        if (childForceExpandCross) k->sizeDelta.x = innerW;
        float x = padding.left + AlignOffset(innerW - k->sizeDelta.x, h);
        PlaceTopLeft(*k, x, y);
        y += k->sizeDelta.y + spacing;
    }
}

void GridLayoutGroup::Apply() {
    auto* self = Object().GetComponent<RectTransform>();
    if (!self) return;
    auto kids = LaidOutChildren(*this);
    Vector2 size = self->Size();
    float innerW = size.x - padding.left - padding.right;
    int cols = constraintCount > 0
                   ? constraintCount
                   : std::max(1, static_cast<int>(std::floor((innerW + cellSpacing.x) / (cellSize.x + cellSpacing.x))));
    int rows = static_cast<int>((kids.size() + static_cast<size_t>(cols) - 1) / static_cast<size_t>(cols));
    if (fitContent)
        self->sizeDelta.y += (padding.top + padding.bottom + static_cast<float>(rows) * cellSize.y +
                              static_cast<float>(std::max(0, rows - 1)) * cellSpacing.y) - size.y;
    for (size_t i = 0; i < kids.size(); ++i) {
        int c = static_cast<int>(i) % cols, r = static_cast<int>(i) / cols;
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
    std::stable_sort(groups.begin(), groups.end(), [&](LayoutGroup* a, LayoutGroup* b) { return depth(a) > depth(b); });
    for (LayoutGroup* g : groups)
        if (g->Enabled()) g->Apply();
}

}  // namespace Platform::UI
