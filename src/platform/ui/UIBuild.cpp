/*
 * Assembles widgets from scene objects and components, each helper building on a simpler one. Node
 * makes the child object and its RectTransform; Panel and Label add an Image or a Text to it;
 * MakeButton and Field combine those and connect the parts. The returned reference is the main
 * component, so callers can adjust it afterwards, just as MakeButton and Field adjust their
 * labels.
 */
#include "platform/ui/UIBuild.h"

#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/ui/Animator.h"
#include "platform/ui/CanvasGroup.h"

namespace Platform::UI::Build {

SceneObject& CanvasRoot(Engine& engine, const std::string& name, int sortingOrder) {
    SceneObject& o = engine.CreateObject(name);
    o.SetLayer(5);
    o.AddComponent<Canvas>().sortingOrder = sortingOrder;
    return o;
}

// The node starts with zero size at the centre; Stretch then makes it follow the parent's
// rectangle.
SceneObject& ScreenRoot(SceneObject& parent, const std::string& name, const std::string& controller) {
    RectTransform& rt = Node(parent, name, {0.5f, 0.5f}, {0, 0}, {0, 0});
    rt.Stretch();
    rt.Object().AddComponent<CanvasGroup>();
    rt.Object().AddComponent<Animator>().SetController(AnimatorController::Load(controller));
    return rt.Object();
}

RectTransform& Node(Transform& parent, const std::string& name, Vector2 anchor, Vector2 position, Vector2 size) {
    SceneObject& o = parent.Object().GetEngine().CreateObject(name, &parent);
    o.SetLayer(5);
    auto& rt = o.AddComponent<RectTransform>();
    rt.SetAnchor(anchor);
    rt.anchoredPosition = position;
    rt.sizeDelta = size;
    return rt;
}

RectTransform& Node(SceneObject& parent, const std::string& name, Vector2 anchor, Vector2 position, Vector2 size) {
    return Node(parent.GetTransform(), name, anchor, position, size);
}

Image& Panel(SceneObject& parent, const std::string& name, Vector2 anchor, Vector2 position, Vector2 size, Color color,
             float radius) {
    RectTransform& rt = Node(parent, name, anchor, position, size);
    Image& img = rt.Object().AddComponent<Image>();
    img.color = color;
    img.cornerRadius = radius;
    return img;
}

// Fills its parent until the caller stretches it again with margins. The best fit maximum is set
// along with the font size, so turning on bestFit later can shrink the text but not grow it past
// the requested size.
Text& Label(SceneObject& parent, const std::string& name, const std::string& text, float size, TextAnchor align,
            Color color) {
    RectTransform& rt = Node(parent, name, {0.5f, 0.5f}, {0, 0}, {0, 0});
    rt.Stretch();
    Text& t = rt.Object().AddComponent<Text>();
    t.text = text;
    t.fontSize = size;
    t.resizeTextMaxSize = size;
    t.alignment = align;
    t.color = color;
    return t;
}

Button& MakeButton(SceneObject& parent, const std::string& name, const std::string& label, Vector2 anchor,
                   Vector2 position, Vector2 size, Color back, Color ink) {
    // Half the height as radius gives fully round ends: 60 for the default height of 120.
    Image& img = Panel(parent, name, anchor, position, size, back, size.y * 0.5f);
    Button& b = img.Object().AddComponent<Button>();
    // The Image reference is still used after Button was added to the same object, so adding a
    // component must not move the existing ones.
    b.targetGraphic = &img;
    b.normalColor = back;
    // Pressing darkens the colour and keeps its alpha: a blue of 0.82 becomes 0.697. Disabling
    // keeps the colour and lowers the alpha instead.
    b.pressedColor = {back.r * 0.85f, back.g * 0.85f, back.b * 0.85f, back.a};
    b.disabledColor = {back.r, back.g, back.b, back.a * 0.45f};
    Text& t = Label(img.Object(), "BtnText", label, 44, TextAnchor::MiddleCenter, ink);
    // With the maximum of 44 set by Label, the caption is sized between 24 and 44 and stays on one
    // line.
    t.bestFit = true;
    t.resizeTextMinSize = 24;
    t.wrap = false;
    t.Rect()->Stretch(24, 0, 24, 0);
    return b;
}

InputField& Field(SceneObject& parent, const std::string& name, const std::string& placeholder, Vector2 anchor,
                  Vector2 position, Vector2 size) {
    Image& back = Panel(parent, name, anchor, position, size, Style::FieldBack, 24);
    back.Object().AddComponent<RectMask>();  // long text stays inside the field
    InputField& f = back.Object().AddComponent<InputField>();
    f.targetGraphic = &back;
    f.normalColor = Style::FieldBack;
    f.pressedColor = Style::Secondary;
    // Placeholder and typed text share size, alignment and margins, so the text starts exactly
    // where the placeholder did. Change them together.
    Text& ph = Label(back.Object(), "Placeholder", placeholder, 42, TextAnchor::MiddleLeft, Style::MutedInk);
    ph.Rect()->Stretch(32, 0, 32, 0);
    ph.wrap = false;
    Text& t = Label(back.Object(), "Text", "", 42, TextAnchor::MiddleLeft, Style::Ink);
    t.Rect()->Stretch(32, 0, 32, 0);
    t.wrap = false;
    // Both labels must exist before the field is given them.
    f.textComponent = &t;
    f.placeholder = &ph;
    return f;
}

}  // namespace Platform::UI::Build
