/*
 * Registers named builders that turn a given scene object into the edit controller, the editor
 * camera, an editor screen or the planner's button. The button's click and the login entry both
 * lead to the editor by raising OpenProductEditorEvent; neither builds a screen itself.
 */
#include "planner/editor/EditorTemplates.h"

#include "core/Events.h"
#include "planner/editor/EditController.h"
#include "planner/editor/EditInput.h"
#include "planner/editor/EditProduct.h"
#include "planner/editor/EditorScreens.h"
#include "platform/SceneObject.h"
#include "platform/Templates.h"
#include "platform/render/Camera.h"
#include "platform/ui/UIBuild.h"
#include "session/CentralManager.h"

namespace Velto {

void RegisterEditorTemplates() {
    auto& t = Platform::Templates::Instance();
    t.Register("EditController", [](Platform::SceneObject& o) {
        o.AddComponent<EditController>();
    });
    t.Register("EditorCamera", [](Platform::SceneObject& o) {
        o.SetTag("MainCamera");
        auto& cam = o.AddComponent<Platform::Camera>();
        cam.backgroundColor = {0.93f, 0.94f, 0.96f, 1};
        // Geometry nearer than 0.02 units is clipped, so the camera can come very close to a
        // product before it is cut open.
        cam.nearClipPlane = 0.02f;
        o.AddComponent<EditorCamera>();
    });
    t.Register("ProductEditorSelect", [](Platform::SceneObject& o) { UI::UI_ProductEditorSelect::Build(o); });
    t.Register("ProductEditorScreen", [](Platform::SceneObject& o) { UI::UI_ProductEditor::Build(o); });
    t.Register("ProductEditorPreview", [](Platform::SceneObject& o) { UI::UI_ProductEditorPreview::Build(o); });
    // The planner's way into the editor: a button in the top right corner of the planner's screen.
    t.Register("ProductEditorButton", [](Platform::SceneObject& o) {
        Platform::SceneObject& canvas = Platform::UI::Build::CanvasRoot(o.GetEngine(), "ProductEditorButtonCanvas", 25);
        canvas.GetTransform().SetParent(&o.GetTransform());
        auto& b = Platform::UI::Build::MakeButton(canvas, "BtnProductEditor", "Producteditor", {1, 1}, {-40, -40},
                                                  {360, 110}, Platform::UI::Style::Surface, Platform::UI::Style::Primary);
        // The component sits on o, not on the canvas it switches. Update runs only on active
        // objects, so on the canvas it would stop with the first hide and could never show the
        // button again.
        auto& button = o.AddComponent<ProductEditorButton>();
        button.canvas = &canvas;
        button.clicked = b.onClick.Add([] {
            ArvoTools::GlobalEvents::GlobalEventsManager::Raise(OpenProductEditorEvent{});
        });
    });
}

void ProductEditorButton::Update() {
    // Planners only: a resident never sees it, whatever state lists it.
    auto* cm = CentralManager::Instance();
    // No manager or no logged-in user counts as not a planner, so the button stays hidden until a
    // login and goes again once the user is cleared.
    const bool planner = cm && cm->CurrentUser() && cm->CurrentUser()->Type == Data::AccountType::PLANNER;
    if (canvas && canvas->ActiveSelf() != planner) canvas->SetActive(planner);
}

ProductEditorEntry& ProductEditorEntry::Install(Platform::Engine& engine) {
    Platform::SceneObject& o = engine.CreateObject("ProductEditorEntry");
    // The login subscription lives in the component, so the object has to outlast scene changes
    // that happen before the login.
    o.SetPersistsAcrossScenes(true);
    return o.AddComponent<ProductEditorEntry>();
}

void ProductEditorEntry::Awake() {
    loggedIn_ = ArvoTools::GlobalEvents::Subscription::To<Velto::PlannerLoggedInEvent>([this](Velto::PlannerLoggedInEvent&) {
        // The flow takes the login to the planner's first state this frame; the editor follows.
        Object().GetEngine().WaitSeconds(Token(), 0.3, [] {
            ArvoTools::GlobalEvents::GlobalEventsManager::Raise(OpenProductEditorEvent{});
        });
    });
}

}  // namespace Velto
