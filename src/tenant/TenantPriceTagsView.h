#pragma once
// The price tags over the 3D view while the resident has "Prijzen" on: a white rounded label
// with the extra price in euros at each priced product's front-centre point, hidden while the
// product faces away. Tapping a tag unfolds the product's name and description under the
// amount; tapping it again folds it. Positions follow the main camera every frame.
//
//   UI_TenantPriceTagsView::Build(trackerCanvas, config);
//
// Main thread only.
#include <set>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Signal.h"

namespace Platform {
class SceneObject;
}

namespace Velto {
class Product;
}

namespace Velto::UI {

class TenantConfig;

class UI_TenantPriceTagsView : public Platform::Component {
public:
    static UI_TenantPriceTagsView& Build(Platform::SceneObject& canvas, TenantConfig& config);
    void Refresh();
    void LateUpdate() override;
    void OnDestroy() override;
    int TagCount() const { return static_cast<int>(tags_.size()); }
    // Whether the tag of a product shows its description.
    bool InfoShown(const Velto::Product* product) const { return open_.count(product) > 0; }
    void ShowHideInfo(const Velto::Product* product);

private:
    struct Tag {
        Platform::Ref<Velto::Product> product;
        Platform::Ref<Platform::SceneObject> object;
    };
    Platform::Ref<TenantConfig> config_;
    Platform::Ref<Platform::SceneObject> root_;
    std::vector<Tag> tags_;
    std::set<const Velto::Product*> open_;
    Platform::Connection changed_;
    std::vector<Platform::Connection> clicks_;
};

}  // namespace Velto::UI
