#include "tenant/TenantTemplates.h"

#include "platform/SceneObject.h"
#include "platform/Templates.h"
#include "platform/ui/UIBuild.h"
#include "tenant/TenantChoicePanel.h"
#include "tenant/TenantConfig.h"
#include "tenant/FloorSelection.h"
#include "tenant/TenantBlueprintSelectionView.h"
#include "tenant/TenantDotsView.h"
#include "tenant/TenantLocationSelectionView.h"
#include "tenant/TenantOrderPreviewView.h"
#include "tenant/TenantPriceTagsView.h"
#include "tenant/TenantRoomButtons.h"

namespace Velto {

void RegisterTenantTemplates() {
    auto& t = Platform::Templates::Instance();
    // The screen with its canvases: dots and the room's buttons under the choice panel, the order
    // preview over everything but messages.
    t.Register("TenantConfig", [](Platform::SceneObject& o) {
        auto& config = o.AddComponent<Velto::UI::TenantConfig>();
        Platform::SceneObject& canvas = Platform::UI::Build::CanvasRoot(o.GetEngine(), "TenantCanvas", 20);
        canvas.GetTransform().SetParent(&o.GetTransform());
        // One layer each, in drawing order, so that rebuilding one never puts it above another.
        auto layer = [&canvas](const char* name) -> Platform::SceneObject& {
            auto& rt = Platform::UI::Build::Node(canvas, name, {0.5f, 0.5f}, {0, 0}, {0, 0});
            rt.Stretch();
            return rt.Object();
        };
        Platform::SceneObject& dotsLayer = layer("DotsLayer");
        Platform::SceneObject& tagsLayer = layer("PriceTagsLayer");
        Platform::SceneObject& buttonsLayer = layer("ButtonsLayer");
        // The open panel covers the room's other buttons (the floor picker's among them), and the
        // order preview covers the main menu too; messages stay above both.
        auto over = [&o](const char* name, int order) -> Platform::SceneObject& {
            Platform::SceneObject& c = Platform::UI::Build::CanvasRoot(o.GetEngine(), name, order);
            c.GetTransform().SetParent(&o.GetTransform());
            return c;
        };
        Platform::SceneObject& panelLayer = over("TenantPanelCanvas", 27);
        Platform::SceneObject& previewLayer = over("TenantPreviewCanvas", 36);
        auto& dots = Velto::UI::UI_TenantDotsView::Build(dotsLayer, config);
        auto& panel = Velto::UI::UI_TenantChoicePanel::Build(panelLayer, config);
        dots.panel = panel.MakeRef<Velto::UI::UI_TenantChoicePanel>();
        Velto::UI::UI_TenantPriceTagsView::Build(tagsLayer, config);
        Velto::UI::UI_TenantRoomButtons::Build(buttonsLayer, config);
        Velto::UI::UI_TenantOrderPreviewView::Build(previewLayer, config);
    });
    // The dwelling overview, the design choice and the floor picker.
    t.Register("TenantLocationSelection", [](Platform::SceneObject& o) { Velto::UI::UI_TenantLocationSelectionView::Build(o); });
    t.Register("TenantBlueprintSelection", [](Platform::SceneObject& o) { Velto::UI::UI_TenantBlueprintSelectionView::Build(o); });
    t.Register("FloorSelection", [](Platform::SceneObject& o) { Velto::UI::BuildFloorSelection(o); });
}

}  // namespace Velto
