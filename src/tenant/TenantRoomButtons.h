#pragma once
// The room's own buttons, a column of round buttons at the left under the main menu: "Prijzen"
// switches the price tags on and off, "Overzicht" opens the order preview and "VR" switches to
// the head-mounted view and back. Hidden while the order preview covers the room; the price
// button is filled in the accent blue while the tags are shown.
//
//   UI_TenantRoomButtons::Build(canvas, config);
//
// Main thread only.
#include <vector>

#include "platform/Component.h"
#include "platform/Object.h"
#include "platform/Signal.h"

namespace Platform {
class SceneObject;
}

namespace Velto::UI {

class TenantConfig;

class UI_TenantRoomButtons : public Platform::Component {
public:
    static constexpr float kDiameter = 116;
    static UI_TenantRoomButtons& Build(Platform::SceneObject& canvas, TenantConfig& config);
    void Refresh();
    void OnDestroy() override;

private:
    Platform::Ref<TenantConfig> config_;
    Platform::Ref<Platform::SceneObject> root_;
    Platform::Connection changed_;
    std::vector<Platform::Connection> clicks_;
};

}  // namespace Velto::UI
