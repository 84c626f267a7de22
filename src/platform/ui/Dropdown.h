#pragma once
// A drop-down: shows the chosen option's text; a tap opens a list of the options above the
// rest of its canvas, a tap on an option chooses it (onValueChanged with its index) and closes
// the list, a tap elsewhere closes it.
#include <string>
#include <vector>

#include "platform/Signal.h"
#include "platform/ui/Button.h"

namespace Platform::UI {

class Text;

class Dropdown : public Selectable {
public:
    Text* captionText = nullptr;
    std::vector<std::string> options;
    float itemHeight = 110;
    Signal<int> onValueChanged;

    int Value() const { return value_; }
    void SetValue(int v);
    void SetValueWithoutNotify(int v);
    void RefreshShownValue();
    bool IsExpanded() const { return list_ != nullptr; }
    void Show();
    void Hide();

    void OnPointerClick(const PointerEvent&) override;
    void OnDisable() override;

private:
    int value_ = 0;
    SceneObject* list_ = nullptr;
    SceneObject* blocker_ = nullptr;
    std::vector<Connection> itemClicks_;  // the open list's items
};

}  // namespace Platform::UI
