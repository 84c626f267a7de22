/*
 * Shows and hides an object through animator triggers. Show and Hide start the animation, at once
 * or after a delay, and the animation reports its end through OnAnimationEvent, which updates the
 * state and raises OnShown or OnHidden. Without an animator the end is reported immediately.
 */
#include "ui/AnimatedComponent.h"

#include "platform/Engine.h"
#include "platform/SceneObject.h"

namespace ArvoTools::UI {

Platform::Animator* AnimatedComponent::GetAnimator() {
    if (!_animator || _animator->IsDestroyed()) _animator = Object().GetComponent<Platform::Animator>();
    return _animator;
}

void AnimatedComponent::Start() {
    isShowing_ = false;
    isAnimating_ = false;
}

// isShowing_ turns true only when the show has finished, so a toggle during the show animation
// asks for Show again.
void AnimatedComponent::Toggle(float delay) {
    if (isShowing_) Hide(delay);
    else Show(delay);
}

void AnimatedComponent::Show(float delay) {
    // The first-show delay is spent once, and only on a call without a delay of its own. With 0.5
    // set, the first Show(0) waits half a second and the next starts at once.
    if (delay == 0 && firstShowDelay > 0 && firstShow) {
        firstShow = false;
        delay = firstShowDelay;
    }
    if (delay != 0) {
        Object().GetEngine().WaitSeconds(Token(), delay, [this] { StartShowAnimation(); });
    } else {
        StartShowAnimation();
    }
}

void AnimatedComponent::StartShowAnimation() {
    isAnimating_ = true;
    Platform::Animator* a = GetAnimator();
    if (!a) {
        OnShowDone();
        return;
    }
    // A disabled animator is only switched on; no trigger is set, so the end depends on what it
    // plays once enabled.
    if (!a->Enabled()) {
        a->SetEnabled(true);
        return;
    }
    // Clears a hide request still pending, which could otherwise fire after this show.
    a->ResetTrigger(keyHide);
    a->SetTrigger(keyShow);
}

void AnimatedComponent::Hide(float delay) {
    Platform::Animator* a = GetAnimator();
    // Nothing can play here, so the component just counts as hidden, without a delay and without
    // raising OnHidden.
    if ((a && !a->Enabled()) || !Object().ActiveInHierarchy()) {
        isShowing_ = false;
        return;
    }
    if (delay != 0) {
        Object().GetEngine().WaitSeconds(Token(), delay, [this] { StartHideAnimation(); });
    } else {
        StartHideAnimation();
    }
}

void AnimatedComponent::StartHideAnimation() {
    isAnimating_ = true;
    Platform::Animator* a = GetAnimator();
    if (!a) {
        OnHideDone();
        return;
    }
    a->ResetTrigger(keyShow);
    a->SetTrigger(keyHide);
}

void AnimatedComponent::ResetTriggers() {
    if (Platform::Animator* a = GetAnimator()) {
        a->ResetTrigger(keyShow);
        a->ResetTrigger(keyHide);
    }
}

void AnimatedComponent::OnShowDone() {
    isShowing_ = true;
    isAnimating_ = false;
    OnShown.Invoke();
}

void AnimatedComponent::OnHideDone() {
    // The state is updated first, so listeners of OnHidden can already call Toggle or Show.
    isShowing_ = false;
    isAnimating_ = false;
    OnHidden.Invoke();
}

void AnimatedComponent::OnAnimationEvent(const std::string& function) {
    if (function == "OnShowDone") OnShowDone();
    else if (function == "OnHideDone") OnHideDone();
}

}  // namespace ArvoTools::UI
