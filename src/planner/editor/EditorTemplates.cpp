#include "planner/editor/EditorTemplates.h"

#include "planner/editor/EditController.h"
#include "planner/editor/EditInput.h"
#include "planner/editor/EditProduct.h"
#include "planner/editor/EditorScreens.h"
#include "platform/ClassRegistry.h"
#include "platform/SceneObject.h"
#include "platform/Templates.h"
#include "platform/render/Camera.h"

namespace Velto {

void RegisterEditorTemplates() {
    Platform::ClassRegistry::Instance().Register<OpenProductEditorEvent, void>("OpenProductEditorEvent",
                                                                              "ArvoTools.GlobalEvents.GlobalEvent");
    auto& t = Platform::Templates::Instance();
    t.Register("EditController", [](Platform::SceneObject& o) {
        o.AddComponent<EditController>();
    });
    t.Register("EditorCamera", [](Platform::SceneObject& o) {
        o.SetTag("MainCamera");
        auto& cam = o.AddComponent<Platform::Camera>();
        cam.backgroundColor = {0.93f, 0.94f, 0.96f, 1};
        cam.nearClipPlane = 0.02f;
        o.AddComponent<EditorCamera>();
    });
    t.Register("ProductEditorSelect", [](Platform::SceneObject& o) { UI::UI_ProductEditorSelect::Build(o); });
    t.Register("ProductEditorScreen", [](Platform::SceneObject& o) { UI::UI_ProductEditor::Build(o); });
    t.Register("ProductEditorPreview", [](Platform::SceneObject& o) { UI::UI_ProductEditorPreview::Build(o); });
}

}  // namespace Velto
