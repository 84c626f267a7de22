#pragma once
// Script commands that drive the product editor with the mouse (see EditorCommands.cpp).
namespace Velto {
void RegisterEditorCommands();
}  // namespace Velto
