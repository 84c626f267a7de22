#pragma once
// Selectable widgets react to the pointer while interactable (their own flag and every
// CanvasGroup above). Button: onClick on a press released over it. Toggle: flips isOn on click,
// and within a ToggleGroup exactly one is on (or none, when allowSwitchOff).
#include <string>
#include <vector>

#include "platform/Object.h"
#include "platform/Signal.h"
#include "platform/ui/EventSystem.h"

namespace Platform::UI {

class Image;
class Text;
class ToggleGroup;

class Selectable : public UIBehaviour {
public:
    bool interactable = true;
    Image* targetGraphic = nullptr;
    Color normalColor = Color::White();
    Color pressedColor{0.85f, 0.85f, 0.85f, 1};
    Color disabledColor{0.75f, 0.75f, 0.75f, 0.6f};

    bool IsInteractable() const;
    bool Handles(UIEvent e) const override { return e == UIEvent::Click || e == UIEvent::PointerDown; }
    void OnPointerDown(const PointerEvent&) override;
    void OnPointerUp(const PointerEvent&) override;
    void LateUpdate() override;

protected:
    bool pressed_ = false;
};

class Button : public Selectable {
public:
    Signal<> onClick;
    void OnPointerClick(const PointerEvent&) override;
    // What a finger does: click when interactable and active. False when it did not react.
    bool Press();
    // The label (first Text in the children), or null.
    Text* Label() const;
};

class Toggle : public Selectable {
public:
    Signal<bool> onValueChanged;
    ToggleGroup* group = nullptr;
    Image* checkmark = nullptr;  // shown when on

    bool IsOn() const { return isOn_; }
    // Changes the value (notifying) and lets the group switch the others off.
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on);
    void OnPointerClick(const PointerEvent&) override;
    void SetGroup(ToggleGroup* g);
    void OnDestroy() override;

private:
    bool isOn_ = false;
};

class ToggleGroup : public Component {
public:
    bool allowSwitchOff = false;
    void Register(Toggle* t);
    void Unregister(Toggle* t);
    void NotifyOn(Toggle* t);
    bool AnyOn() const;
    const std::vector<Toggle*>& Toggles() const { return toggles_; }

private:
    std::vector<Toggle*> toggles_;
};

}  // namespace Platform::UI
