#pragma once
// The dots over the 3D view: a round marker at each marked product's front-centre point (white
// ring; the accent blue while not yet opened, grey once visited, larger while its panel is
// open), hidden while the product faces away, and a dotted line from the open product's dot to
// the choice panel. Positions follow the main camera every frame.
//
//   UI_TenantDotsView::Build(trackerCanvas, config);
//
// Main thread only.
#include <memory>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Signal.h"

namespace Platform {
class SceneObject;
namespace UI {
class Image;
}
}  // namespace Platform

namespace Velto::UI {

class TenantConfig;
class UI_ProductTracker;

class UI_TenantDotsView : public Platform::Component {
public:
    static constexpr float kDotSize = 72;
    static constexpr int kLineDots = 18;
    // Where the line ends, in canvas units from the lower-left corner (the panel's top edge).
    Platform::Vector2 lineEndpoint{540, 980};
    // When set, the line ends at the middle of this panel's top edge instead.
    Platform::Ref<class UI_TenantChoicePanel> panel;

    static UI_TenantDotsView& Build(Platform::SceneObject& canvas, TenantConfig& config);
    void Refresh();
    void LateUpdate() override;
    void OnDestroy() override;
    // Canvas position of a dot, when it is on screen.
    bool DotPosition(size_t index, Platform::Vector2& out) const;

private:
    struct Marker {
        std::weak_ptr<UI_ProductTracker> dot;
        Platform::Ref<Platform::SceneObject> object;
    };
    Platform::Ref<TenantConfig> config_;
    Platform::Ref<Platform::SceneObject> root_;
    std::vector<Marker> markers_;
    std::vector<Platform::Ref<Platform::SceneObject>> line_;
    Platform::Connection changed_;
    std::vector<Platform::Connection> clicks_hold_;
};

}  // namespace Velto::UI
