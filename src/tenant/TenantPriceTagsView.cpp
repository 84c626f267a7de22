/*
 * Shows a label with the extra price at each tagged product and keeps it in place as the camera
 * moves. Refresh rebuilds the labels after a config change or a tap, while LateUpdate only moves,
 * shows or hides the existing ones. The set open_ outlives the rebuilds, so a label that was
 * unfolded comes back unfolded.
 */
#include "tenant/TenantPriceTagsView.h"

#include <string>

#include "core/Formatter.h"
#include "data/Product.h"
#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/Transform.h"
#include "platform/render/Camera.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UIBuild.h"
#include "products/Product.h"
#include "tenant/TenantConfig.h"

namespace Velto::UI {

using namespace Platform::UI;
using Platform::Vector2;

UI_TenantPriceTagsView& UI_TenantPriceTagsView::Build(Platform::SceneObject& canvas, TenantConfig& config) {
    auto& view = canvas.AddComponent<UI_TenantPriceTagsView>();
    view.config_ = config.MakeRef<TenantConfig>();
    auto self = view.MakeRef<UI_TenantPriceTagsView>();
    view.changed_ = config.Changed.Add([self] {
        if (UI_TenantPriceTagsView* v = self.Get()) v->Refresh();
    });
    // Draws the tags that are already there, since the handler above runs only at the next change.
    view.Refresh();
    return view;
}

void UI_TenantPriceTagsView::OnDestroy() {
    changed_.Disconnect();
    clicks_.clear();
}

void UI_TenantPriceTagsView::ShowHideInfo(const Velto::Product* product) {
    // The tapped label's product may be gone by now, in which case the reference gives null.
    if (!product) return;
    // erase returns the number of entries removed: 0 means the tag was folded, so the product is
    // added instead.
    if (!open_.erase(product)) open_.insert(product);
    Refresh();
}

void UI_TenantPriceTagsView::Refresh() {
    if (Platform::SceneObject* old = root_.Get()) {
        old->SetActive(false);
        Object().GetEngine().Destroy(*old);
    }
    root_ = {};
    tags_.clear();
    clicks_.clear();
    TenantConfig* config = config_.Get();
    if (!config || config->PriceTags().empty()) {
        // Without tags the unfolded state is forgotten, so the next set of tags starts folded.
        open_.clear();
        return;
    }
    RectTransform& root = Build::Node(Object(), "PriceTags", {0, 0}, {0, 0}, {0, 0});
    root.Stretch();
    root_ = root.Object().MakeRef();
    auto self = MakeRef<UI_TenantPriceTagsView>();
    for (const UI_ProductPriceTag& tag : config->PriceTags()) {
        Velto::Product* product = tag.Product.Get();
        // Tags whose product no longer exists get no label, so TagCount can be lower than the
        // config's number of tags.
        if (!product) continue;
        const bool open = InfoShown(product);
        Data::ProductData* data = product->Data();
        const std::string name = data && !data->Name.empty() ? data->Name : std::string("Product");
        const Vector2 size = open ? Vector2(520, 250) : Vector2(230, 84);
        Image& pill = Build::Panel(root.Object(), "PriceTag " + name, {0, 0}, {0, 0}, size, Style::Surface, 42);
        // With the pivot at the bottom centre the label stands on its point and grows upwards when
        // unfolded.
        pill.Rect()->pivot = {0.5f, 0};
        Text& price = Build::Label(pill.Object(), "Price", ArvoTools::Util::Formatter::ToDutchCurrencyString(tag.extraPrice),
                                   40, TextAnchor::MiddleCenter, Style::Primary);
        price.Rect()->anchorMin = {0, 1};
        price.Rect()->anchorMax = {1, 1};
        price.Rect()->pivot = {0.5f, 1};
        price.Rect()->anchoredPosition = {0, -14};
        price.Rect()->sizeDelta = {-24, 56};
        price.raycastTarget = false;
        if (open) {
            Text& info = Build::Label(pill.Object(), "Info", name + "\n" + (data ? data->Description : std::string()), 28,
                                      TextAnchor::UpperLeft, Style::Ink);
            info.Rect()->Stretch(28, 20, 28, 80);
            info.wrap = true;
            info.raycastTarget = false;
        }
        auto& button = pill.Object().AddComponent<Button>();
        button.targetGraphic = nullptr;
        // A copy for the handler, because tag refers to an entry in the config's list, which may
        // change before the tap.
        Platform::Ref<Velto::Product> ref = tag.Product;
        clicks_.push_back(button.onClick.Add([self, ref] {
            if (UI_TenantPriceTagsView* v = self.Get()) v->ShowHideInfo(ref.Get());
        }));
        tags_.push_back({tag.Product, pill.Object().MakeRef()});
    }
    // Places the new labels straight away; otherwise they would stand at the canvas origin until
    // the next frame.
    LateUpdate();
}

void UI_TenantPriceTagsView::LateUpdate() {
    Platform::Camera* camera = Platform::Camera::Main();
    const Vector2 canvas = CanvasSizeOf(Object());
    for (Tag& tag : tags_) {
        Platform::SceneObject* o = tag.object.Get();
        Velto::Product* product = tag.product.Get();
        if (!o) continue;
        bool on = product && camera && product->IsFacingCamera();
        Platform::Vector3 vp{0.0f};
        if (on) {
            Platform::Transform* front = product->GetFrontCenterLocation();
            // A product without a front-centre point is tagged at its own position.
            vp = camera->WorldToViewportPoint(front ? front->Position() : product->GetTransform().Position());
            // A point behind the camera has no positive depth, and its projected x and y would put
            // the label in a false place.
            on = vp.z > 0;
        }
        o->SetActive(on);
        // Viewport coordinates are fractions of the canvas: (0.5, 0.25) on 1080 by 1920 becomes
        // (540, 480).
        if (on) o->GetComponent<RectTransform>()->anchoredPosition = Vector2(vp.x * canvas.x, vp.y * canvas.y);
    }
}

}  // namespace Velto::UI
