#pragma once
// The product editor's templates: "EditController", "EditorCamera", "ProductEditorSelect",
// "ProductEditorScreen" and "ProductEditorPreview" (the flow states ProductEditorSelect,
// ProductEditor and ProductEditorPreview list them), and the event that opens the editor.
#include "core/GlobalEventsManager.h"

// Raised to go from a planner's screens to the product editor's selection.
class OpenProductEditorEvent : public ArvoTools::GlobalEvents::GlobalEvent {};

namespace Velto {
void RegisterEditorTemplates();
}  // namespace Velto
