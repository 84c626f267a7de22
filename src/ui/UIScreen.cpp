/*
 * Decides what follows a finished hide: the screen's object is destroyed unless `destroyOnHidden`
 * is off or a temporary hide was announced, and that announcement counts for one hide.
 */
#include "ui/UIScreen.h"

#include "platform/Engine.h"
#include "platform/SceneObject.h"

namespace Velto::UI {

void UIScreen::OnHideDone() {
    AnimatedComponent::OnHideDone();
    if (destroyOnHidden) {
        if (tempHide) tempHide = false;
        else Object().GetEngine().Destroy(Object());
    } else {
        tempHide = false;
    }
}

void UIScreen::TempHide(float delay) {
    tempHide = true;
    Hide(delay);
}

}  // namespace Velto::UI
