#pragma once
// The product editor's templates: "EditController", "EditorCamera", "ProductEditorSelect",
// "ProductEditorScreen" and "ProductEditorPreview" (the flow states ProductEditorSelect,
// ProductEditor and ProductEditorPreview list them), and the entry after a planner login.
#include "core/GlobalEventsManager.h"
#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/Signal.h"

namespace Velto {
void RegisterEditorTemplates();

// Opens the product editor after the next planner login (`tralvo --product-editor`): once the
// planner's first screen stands, it raises OpenProductEditorEvent. Made by the app.
// The planner-only button that opens the editor (template "ProductEditorButton").
class ProductEditorButton : public Platform::Component {
public:
    Platform::SceneObject* canvas = nullptr;
    Platform::Connection clicked;
    void Update() override;
};

class ProductEditorEntry : public Platform::Component {
public:
    static ProductEditorEntry& Install(Platform::Engine& engine);
    void Awake() override;

private:
    ArvoTools::GlobalEvents::Subscription loggedIn_;
};
}  // namespace Velto
