#pragma once
// A screen that destroys its scene object once it has been hidden, unless the hide was a
// temporary one (TempHide) or DestroyOnHidden was cleared. UIElement is the base of screen
// parts shown and hidden with a parameter of any kind; Window is one of them.
#include <any>

#include "ui/AnimatedComponent.h"

namespace Velto::UI {

class UIScreen : public ArvoTools::UI::AnimatedComponent {
public:
    bool DestroyOnHidden() const { return destroyOnHidden; }
    void SetDestroyOnHidden(bool v) { destroyOnHidden = v; }
    void OnHideDone() override;
    virtual void TempHide(float delay);

protected:
    bool destroyOnHidden = true;
    bool tempHide = false;
};

class UIElement : public Platform::Component {
public:
    virtual void Show(std::any param) = 0;
    virtual void Hide(std::any param) = 0;
};

class Window : public UIElement {};

}  // namespace Velto::UI
