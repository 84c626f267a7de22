/*
 * Runs a choice field whose open state is two objects built under the canvas root: a full-canvas
 * blocker and the list itself. A click on the field toggles between Show and Hide, and an item's
 * click sets the value before it hides. Both object pointers are null while closed, which is what
 * IsExpanded and the guard in Show rely on. The chosen index goes through one clamping setter, so
 * the caption and the notification work with a valid option.
 */
#include "platform/ui/Dropdown.h"

#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UIBuild.h"

namespace Platform::UI {

void Dropdown::SetValueWithoutNotify(int v) {
    // With three options, 7 becomes 2 and -1 becomes 0. An empty list gives 0, which keeps
    // std::clamp from getting an upper bound below its lower one.
    value_ = options.empty() ? 0 : std::clamp(v, 0, static_cast<int>(options.size()) - 1);
    RefreshShownValue();
}

void Dropdown::SetValue(int v) {
    int before = value_;
    SetValueWithoutNotify(v);
    // Compared after clamping, so asking for index 9 while the last option is already chosen
    // notifies nobody.
    if (value_ != before) onValueChanged.Invoke(value_);
}

void Dropdown::RefreshShownValue() {
    // Indexes with value_ as it stands: after shortening options, set the value again so that it
    // is clamped first.
    if (captionText) captionText->text = options.empty() ? std::string() : options[static_cast<size_t>(value_)];
}

void Dropdown::OnPointerClick(const PointerEvent&) {
    if (!IsInteractable()) return;
    if (IsExpanded()) Hide();
    else Show();
}

namespace {
// Closes its drop-down when tapped (a tap outside the list).
class DropdownBlocker : public UIBehaviour {
public:
    Dropdown* owner = nullptr;
    bool Handles(UIEvent e) const override { return e == UIEvent::Click; }
    void OnPointerClick(const PointerEvent&) override {
        if (owner) owner->Hide();
    }
};
}  // namespace

void Dropdown::Show() {
    // An open list is left as it is, so list_ and blocker_ refer to one pair of objects at a time.
    if (list_ || options.empty()) return;
    Canvas* canvas = Object().GetComponentInParent<Canvas>();
    auto* self = Object().GetComponent<RectTransform>();
    if (!canvas || !self) return;
    SceneObject& root = canvas->Object();
    Image& blocker = Build::Panel(root, "Blocker", {0.5f, 0.5f}, {0, 0}, {0, 0}, Color::Clear(), 0);
    blocker.Rect()->Stretch();
    blocker.color = {0, 0, 0, 0.001f};
    // The blocker belongs to the canvas root and not to this object, so it needs the pointer back
    // to reach Hide.
    blocker.Object().AddComponent<DropdownBlocker>().owner = this;
    blocker_ = &blocker.Object();
    // The list opens below the field, in canvas units from the canvas' bottom-left.
    Rect r = self->ScreenRect();
    float scale = canvas->ScaleFactor();
    Vector2 size = self->Size();
    float height = itemHeight * static_cast<float>(options.size());
    // ScreenRect is in pixels, hence the division. With r.y 1600, scale 2 and three items of 110,
    // the list's bottom is 800 - 330 = 470 and its top meets the field's lower edge at 800.
    Image& list = Build::Panel(root, "DropdownList", {0, 0}, {r.x / scale, r.y / scale - height}, {size.x, height},
                               Style::Surface, 24);
    list.Rect()->pivot = {0, 0};
    list_ = &list.Object();
    itemClicks_.clear();
    for (size_t i = 0; i < options.size(); ++i) {
        // Items hang from the list's top-left corner: at height 110, item 2 sits at y -220.
        Button& item = Build::MakeButton(list.Object(), "Item", options[i], {0, 1},
                                         {0, -itemHeight * static_cast<float>(i)}, {size.x, itemHeight},
                                         static_cast<int>(i) == value_ ? Style::Secondary : Style::Surface, Style::Ink);
        item.Object().GetComponent<RectTransform>()->pivot = {0, 1};
        item.targetGraphic->cornerRadius = 0;
        // Copied for the lambda, which runs long after the loop variable is gone.
        int index = static_cast<int>(i);
        itemClicks_.push_back(item.onClick.Add([this, index] {
            SetValue(index);
            Hide();
        }));
    }
}

void Dropdown::Hide() {
    Engine& e = Object().GetEngine();
    if (list_) e.Destroy(*list_);
    if (blocker_) e.Destroy(*blocker_);
    // Cleared together, so a second Hide does nothing and Show can build a new list.
    list_ = blocker_ = nullptr;
}

void Dropdown::OnDisable() { Hide(); }

}  // namespace Platform::UI
