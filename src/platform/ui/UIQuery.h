#pragma once
// Finding and driving widgets from code, the same way a finger does: tests and scripted runs
// tap a widget by its visible text or its name, type into fields and read what is on screen.
// Only what is drawn counts: active, under an active canvas, with a group alpha above zero.
#include <string>
#include <vector>

#include "platform/Math.h"

namespace Platform {
class SceneObject;
}

namespace Platform::UI {

class Text;
class InputField;

// The visible object with this name (the last in draw order when several), or null.
SceneObject* FindVisibleByName(const std::string& name);
// The visible Text whose text equals `text` (or, when none does, contains it), or null.
Text* FindVisibleText(const std::string& text);
// Every visible non-empty text, in draw order.
std::vector<std::string> VisibleTexts();
bool IsTextVisible(const std::string& text);

// Taps the centre of the widget (through the hit test: what lies on top gets the tap).
// By text: the text's clickable ancestor; by name: the named object. False when not found.
bool TapText(const std::string& text);
bool TapName(const std::string& name);
// Centre of an object's rectangle in screen pixels.
bool ScreenCenter(const SceneObject& object, Vector2& out);
// Types into the focused field, or first taps the named field. False without a field.
bool TypeText(const std::string& utf8, const std::string& fieldName = {});

}  // namespace Platform::UI
