/*
 * Builds the shared parts of the shell's screens out of canvases, panels, labels and buttons. The
 * builders add their nodes under the object they are given and return references into that tree,
 * so the caller can wire up signals and adjust the result. Nothing is kept between calls.
 */
#include "shell/ShellLook.h"

#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/Screen.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"

namespace Velto::Shell {

using namespace Platform::UI;
using Platform::Vector2;

// The base class goes first, so listeners on onKey run after the field has dealt with the key
// itself.
void ShellInputField::OnKey(Key key) {
    InputField::OnKey(key);
    onKey.Invoke(key);
}

// The layer is set on every call, but a Canvas that is already there keeps its own sortingOrder.
void MakeCanvas(Platform::SceneObject& root, int sortingOrder) {
    root.SetLayer(5);
    if (!root.GetComponent<Canvas>()) root.AddComponent<Canvas>().sortingOrder = sortingOrder;
}

// A square screen counts as not wide.
bool Wide() { return Platform::Screen::Width() > Platform::Screen::Height(); }

ShellInputField& LabelledField(Platform::SceneObject& parent, const std::string& name, const std::string& caption,
                               const std::string& placeholder, Vector2 position, Vector2 size) {
    // The extra 52 units are the caption's strip: a field 96 high gives a box of 148, and the
    // caption's lower inset of size.y keeps it above the field.
    RectTransform& box = Build::Node(parent, name + "Box", {0.5f, 1}, position, {size.x, size.y + 52});
    box.pivot = {0.5f, 1};
    Text& cap = Build::Label(box.Object(), name + "Caption", caption, 32, TextAnchor::UpperLeft, Style::MutedInk);
    cap.Rect()->Stretch(8, size.y, 8, 0);
    cap.wrap = false;

    Image& back = Build::Panel(box.Object(), name, {0.5f, 0}, {0, 0}, size, Style::FieldBack, 24);
    back.Rect()->pivot = {0.5f, 0};
    back.Object().AddComponent<RectMask>();  // long text stays inside the field
    ShellInputField& f = back.Object().AddComponent<ShellInputField>();
    f.targetGraphic = &back;
    f.normalColor = Style::FieldBack;
    f.pressedColor = Style::Secondary;
    Text& ph = Build::Label(back.Object(), "Placeholder", placeholder, 40, TextAnchor::MiddleLeft, Style::MutedInk);
    ph.Rect()->Stretch(32, 0, 32, 0);
    ph.wrap = false;
    Text& t = Build::Label(back.Object(), "Text", "", 40, TextAnchor::MiddleLeft, Style::Ink);
    t.Rect()->Stretch(32, 0, 32, 0);
    t.wrap = false;
    f.textComponent = &t;
    f.placeholder = &ph;
    return f;
}

Button& RoundButton(Platform::SceneObject& parent, const std::string& name, const std::string& glyph, Vector2 anchor,
                    Vector2 position, float diameter, Platform::Color back, Platform::Color ink) {
    Button& b = Build::MakeButton(parent, name, glyph, anchor, position, {diameter, diameter}, back, ink);
    // Half the diameter as corner radius turns the square into a circle: a diameter of 100 gives
    // radius 50 and text size 36.
    b.targetGraphic->cornerRadius = diameter * 0.5f;
    if (Text* t = b.Label()) {
        t->fontSize = diameter * 0.36f;
        t->resizeTextMaxSize = diameter * 0.36f;
        t->Rect()->Stretch(6, 0, 6, 0);
    }
    return b;
}

}  // namespace Velto::Shell
