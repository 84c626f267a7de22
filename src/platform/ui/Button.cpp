/*
 * Handles pointer input for buttons and toggles and keeps grouped toggles exclusive. Pointer
 * handlers only record pressed_; LateUpdate derives the graphic's colour from it and the
 * interactable state. A toggle's change is stored first, then passed to its group, then signalled.
 */
#include "platform/ui/Button.h"

#include <algorithm>

#include "platform/SceneObject.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace Platform::UI {

bool Selectable::IsInteractable() const {
    return interactable && IsActiveAndEnabled() && GroupStateOf(Object()).interactable;
}

void Selectable::OnPointerDown(const PointerEvent&) { pressed_ = IsInteractable(); }
void Selectable::OnPointerUp(const PointerEvent&) { pressed_ = false; }

void Selectable::LateUpdate() {
    if (!targetGraphic) return;
    Color c = !IsInteractable() ? disabledColor : pressed_ ? pressedColor : normalColor;
    targetGraphic->color = c;
}

void Button::OnPointerClick(const PointerEvent&) { Press(); }

// Returns whether the click was raised, not whether a listener did anything.
bool Button::Press() {
    if (!IsInteractable()) return false;
    onClick.Invoke();
    return true;
}

Text* Button::Label() const { return Object().GetComponentInChildren<Text>(true); }

void Toggle::SetIsOnWithoutNotify(bool on) {
    isOn_ = on;
    if (checkmark) checkmark->Object().SetActive(on);
}

void Toggle::SetIsOn(bool on) {
    if (group && !on && !group->allowSwitchOff && isOn_) {
        // The last one on in a group stays on.
        bool other = false;
        for (Toggle* t : group->Toggles())
            if (t != this && t->IsOn()) other = true;
        if (!other) return;
    }
    if (on == isOn_) return;
    SetIsOnWithoutNotify(on);
    // The others are switched off and have sent their false before this toggle's listeners hear
    // true.
    if (on && group) group->NotifyOn(this);
    onValueChanged.Invoke(on);
}

void Toggle::OnPointerClick(const PointerEvent&) {
    if (IsInteractable()) SetIsOn(!isOn_);
}

// Joining while on switches the new group's other toggles off, through Register.
void Toggle::SetGroup(ToggleGroup* g) {
    if (group) group->Unregister(this);
    group = g;
    if (group) group->Register(this);
}

// The group holds raw pointers, so a toggle must leave it before it is gone.
void Toggle::OnDestroy() {
    if (group) group->Unregister(this);
}

void ToggleGroup::Register(Toggle* t) {
    if (std::find(toggles_.begin(), toggles_.end(), t) == toggles_.end()) toggles_.push_back(t);
    if (t->IsOn()) NotifyOn(t);
}
void ToggleGroup::Unregister(Toggle* t) { toggles_.erase(std::remove(toggles_.begin(), toggles_.end(), t), toggles_.end()); }
void ToggleGroup::NotifyOn(Toggle* on) {
    // Iterates over a copy, since a listener called below may register or unregister toggles and
    // change toggles_.
    std::vector<Toggle*> snapshot = toggles_;
    for (Toggle* t : snapshot)
        if (t != on && t->IsOn()) {
            t->SetIsOnWithoutNotify(false);
            t->onValueChanged.Invoke(false);
        }
}
bool ToggleGroup::AnyOn() const {
    return std::any_of(toggles_.begin(), toggles_.end(), [](Toggle* t) { return t->IsOn(); });
}

}  // namespace Platform::UI
