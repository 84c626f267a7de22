/*
 * Puts a round marker over the 3D view for each dot the tenant configuration holds, and a dotted
 * line from the selected dot to the choice panel. Refresh throws the old nodes away and rebuilds
 * them when the configuration reports a change, while LateUpdate only moves, shows and hides what
 * Refresh made. Both work on the same marker list, so DotPosition takes an index into that list.
 * Taps go back to the configuration, which decides what a click means.
 */
#include "tenant/TenantDotsView.h"

#include <string>

#include "data/Product.h"
#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/Transform.h"
#include "platform/render/Camera.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UIBuild.h"
#include "products/Product.h"
#include "tenant/TenantChoicePanel.h"
#include "tenant/TenantConfig.h"

namespace Velto::UI {

using namespace Platform::UI;
using Platform::Vector2;

namespace {

constexpr Platform::Color kVisited{0.62f, 0.66f, 0.72f, 1};

}  // namespace

UI_TenantDotsView& UI_TenantDotsView::Build(Platform::SceneObject& canvas, TenantConfig& config) {
    auto& view = canvas.AddComponent<UI_TenantDotsView>();
    view.config_ = config.MakeRef<TenantConfig>();
    auto self = view.MakeRef<UI_TenantDotsView>();
    // The handler keeps a Ref and tests it on each call instead of holding a bare pointer to the
    // view.
    view.changed_ = config.Changed.Add([self] {
        if (UI_TenantDotsView* v = self.Get()) v->Refresh();
    });
    view.Refresh();
    return view;
}

void UI_TenantDotsView::OnDestroy() {
    changed_.Disconnect();
    clicks_hold_.clear();
}

void UI_TenantDotsView::Refresh() {
    if (Platform::SceneObject* old = root_.Get()) {
        // Hidden first, so the old dots do not show beside the new ones whatever moment the
        // destruction takes effect.
        old->SetActive(false);
        Object().GetEngine().Destroy(*old);
    }
    markers_.clear();
    line_.clear();
    // The lists are emptied before the configuration is checked, so a view whose configuration is
    // gone ends up with no dots.
    clicks_hold_.clear();
    TenantConfig* config = config_.Get();
    if (!config) return;
    RectTransform& root = Build::Node(Object(), "Dots", {0, 0}, {0, 0}, {0, 0});
    root.Stretch();
    root_ = root.Object().MakeRef();
    // Line dots exist only while a dot is selected at the time of the refresh; otherwise line_
    // stays empty and LateUpdate has nothing to place.
    if (config->SelectedDot())
        for (int i = 0; i < kLineDots; ++i) {
            Image& d = Build::Panel(root.Object(), "line", {0, 0}, {0, 0}, {8, 8}, Platform::Color(1, 1, 1, 0.9f), 4);
            d.raycastTarget = false;
            line_.push_back(d.Object().MakeRef());
        }
    for (const auto& dot : config->Dots()) {
        const bool viewing = dot->currentType == UI_ProductTracker::TrackerType::Viewing;
        // The core is 20 units smaller than the ring, which leaves a 10 unit rim: 72 gives a core
        // of 52, and a dot being viewed is 90 with a core of 70.
        const float size = viewing ? kDotSize * 1.25f : kDotSize;
        // Named after its product, so that a script (or a person reading the tree) finds it.
        Velto::Product* product = dot->Product.Get();
        const std::string name =
            "Dot " + (product && product->Data() && !product->Data()->Name.empty() ? product->Data()->Name : "Geen");
        Image& ring = Build::Panel(root.Object(), name, {0, 0}, {0, 0}, {size, size}, Style::Surface, size / 2);
        Image& core = Build::Panel(ring.Object(), "Core", {0.5f, 0.5f}, {0, 0}, {size - 20, size - 20},
                                   dot->currentType == UI_ProductTracker::TrackerType::Visited ? kVisited : Style::Primary,
                                   (size - 20) / 2);
        // The button sits on the ring, so the core must let taps through to it.
        core.raycastTarget = false;
        auto& button = ring.Object().AddComponent<Button>();
        (void)button;
        markers_.push_back({dot, ring.Object().MakeRef()});
    }
    // Taps on a dot are dot clicks.
    auto self = MakeRef<UI_TenantDotsView>();
    for (auto& m : markers_) {
        auto* button = m.object.Get()->GetComponent<Button>();
        // A weak pointer, so that a click handler does not keep a tracker alive after the
        // configuration drops it.
        std::weak_ptr<UI_ProductTracker> weak = m.dot;
        clicks_hold_.push_back(button->onClick.Add([self, weak] {
            UI_TenantDotsView* v = self.Get();
            TenantConfig* c = v ? v->config_.Get() : nullptr;
            if (auto dot = weak.lock(); c && dot) c->OnProductDotClicked(dot);
        }));
    }
    // Places the new nodes at once; until then they all stand at the origin.
    LateUpdate();
}

// Writes out only when it returns true. The viewport fraction is scaled to canvas units: (0.5,
// 0.25) on a canvas of 1080 by 1920 gives (540, 480).
bool UI_TenantDotsView::DotPosition(size_t index, Vector2& out) const {
    if (index >= markers_.size()) return false;
    auto dot = markers_[index].dot.lock();
    Velto::Product* product = dot ? dot->Product.Get() : nullptr;
    Platform::Camera* camera = Platform::Camera::Main();
    if (!product || !camera || !product->IsFacingCamera()) return false;
    Platform::Transform* front = product->GetFrontCenterLocation();
    const Platform::Vector3 world = front ? front->Position() : product->GetTransform().Position();
    const Platform::Vector3 vp = camera->WorldToViewportPoint(world);
    // A depth of zero or less lies at or behind the camera, where the projected x and y mean
    // nothing.
    if (vp.z <= 0) return false;
    const Vector2 canvas = CanvasSizeOf(Object());
    out = Vector2(vp.x * canvas.x, vp.y * canvas.y);
    return true;
}

void UI_TenantDotsView::LateUpdate() {
    Vector2 selected{0, 0};
    bool hasSelected = false;
    for (size_t i = 0; i < markers_.size(); ++i) {
        Platform::SceneObject* o = markers_[i].object.Get();
        if (!o) continue;
        Vector2 p;
        const bool on = DotPosition(i, p);
        o->SetActive(on);
        // A hidden dot is never taken as the selected one, so the line disappears together with
        // its dot.
        if (!on) continue;
        o->GetComponent<RectTransform>()->anchoredPosition = p;
        auto dot = markers_[i].dot.lock();
        if (dot && dot->isSelected) {
            selected = p;
            hasSelected = true;
        }
    }
    Vector2 end = lineEndpoint;
    if (UI_TenantChoicePanel* p = panel.Get(); p && p->TopEdge() > 0) end = p->LineEnd();
    for (size_t i = 0; i < line_.size(); ++i) {
        Platform::SceneObject* d = line_[i].Get();
        if (!d) continue;
        d->SetActive(hasSelected);
        if (!hasSelected) continue;
        // Spreads the dots strictly between both ends: with 18 of them t runs from 1/19 to 18/19,
        // so none covers the marker or the panel edge.
        const float t = (static_cast<float>(i) + 1.0f) / (static_cast<float>(line_.size()) + 1.0f);
        d->GetComponent<RectTransform>()->anchoredPosition = selected + (end - selected) * t;
    }
}

}  // namespace Velto::UI
