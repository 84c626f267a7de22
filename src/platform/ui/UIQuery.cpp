/*
 * Finds widgets by walking what is drawn and drives them through the EventSystem. Lookups go
 * through WalkObjects or WalkGraphics and ignore an alpha of 0.001 or less. Taps turn the widget
 * found into a screen point and send that point, so true means that a tap was sent, not which
 * widget received it.
 */
#include "platform/ui/UIQuery.h"

#include "platform/SceneObject.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/InputField.h"
#include "platform/ui/LayoutGroup.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UIWalk.h"

namespace Platform::UI {

// Later matches overwrite earlier ones, which is why the last in draw order wins.
SceneObject* FindVisibleByName(const std::string& name) {
    SceneObject* found = nullptr;
    WalkObjects([&](SceneObject& o, const WalkState& s) {
        if (s.alpha > 0.001f && o.Name() == name) found = &o;
    });
    return found;
}

namespace {
std::vector<Text*> VisibleTextComponents() {
    std::vector<Text*> out;
    WalkGraphics([&](Graphic& g, const WalkState& s) {
        if (auto* t = dynamic_cast<Text*>(&g); t && s.alpha > 0.001f && !t->text.empty()) out.push_back(t);
    });
    return out;
}
}  // namespace

// An exact match beats a partial one even when the partial one is drawn later: "OK" picks a label
// "OK" over "OK, next". An empty text finds nothing, as empty labels are not collected and the
// partial search, which would match everything, is skipped.
Text* FindVisibleText(const std::string& text) {
    Text* exact = nullptr;
    Text* partial = nullptr;
    for (Text* t : VisibleTextComponents()) {
        if (t->text == text) exact = t;
        else if (!text.empty() && t->text.find(text) != std::string::npos) partial = t;
    }
    return exact ? exact : partial;
}

std::vector<std::string> VisibleTexts() {
    std::vector<std::string> out;
    for (Text* t : VisibleTextComponents()) out.push_back(t->text);
    return out;
}

bool IsTextVisible(const std::string& text) { return FindVisibleText(text) != nullptr; }

bool ScreenCenter(const SceneObject& object, Vector2& out) {
    auto* rt = object.GetComponent<RectTransform>();
    if (!rt) return false;
    // The rectangle may be out of date until the layouts are rebuilt.
    RebuildLayouts();
    out = rt->ScreenRect().Center();
    return true;
}

bool TapText(const std::string& text) {
    Text* t = FindVisibleText(text);
    if (!t) return false;
    // Tap the widget that owns the label, so a small label in a large button still hits it.
    SceneObject* target = &t->Object();
    // Starts at the label's own object and stops at the nearest one that handles clicks. Without
    // any, the label itself is tapped.
    for (Transform* p = &t->Object().GetTransform(); p; p = p->Parent()) {
        bool clickable = false;
        for (UIBehaviour* b : p->Object().GetComponents<UIBehaviour>())
            if (b->Handles(UIEvent::Click)) clickable = true;
        if (clickable) {
            target = &p->Object();
            break;
        }
    }
    Vector2 c;
    if (!ScreenCenter(*target, c)) return false;
    EventSystem::Tap(c);
    return true;
}

bool TapName(const std::string& name) {
    SceneObject* o = FindVisibleByName(name);
    Vector2 c;
    if (!o || !ScreenCenter(*o, c)) return false;
    EventSystem::Tap(c);
    return true;
}

bool TypeText(const std::string& utf8, const std::string& fieldName) {
    // The tap has to move the selection at once, since it is read on the next line.
    if (!fieldName.empty() && !TapName(fieldName)) return false;
    auto* field = dynamic_cast<InputField*>(EventSystem::Selected());
    if (!field) return false;
    EventSystem::TextInput(utf8);
    return true;
}

}  // namespace Platform::UI
