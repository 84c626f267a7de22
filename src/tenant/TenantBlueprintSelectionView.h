#pragma once
// The design choice's card at the bottom of the screen, over the 3D preview: the title, one
// entry per design (name, price, the chosen one in the accent blue with a tick) and the
// buttons "Annuleren" and "OK" (OK dimmed while the preview's products are being placed).
//
//   UI_TenantBlueprintSelectionView::Build(templateRoot);   // template "TenantBlueprintSelection"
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

class TenantBlueprintSelectionScreen;

class UI_TenantBlueprintSelectionView : public Platform::Component {
public:
    static TenantBlueprintSelectionScreen& Build(Platform::SceneObject& root);
    void Refresh();
    void OnDestroy() override;

private:
    Platform::Ref<TenantBlueprintSelectionScreen> screen_;
    Platform::Ref<Platform::SceneObject> content_;
    Platform::Connection changed_;
    std::vector<Platform::Connection> clicks_;
};

}  // namespace Velto::UI
