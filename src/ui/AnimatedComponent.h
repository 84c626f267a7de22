#pragma once
// Base of the screens that show and hide through their animator's triggers "show" and "hide"
// and learn from the animations themselves (events at the clips' ends call OnShowDone and
// OnHideDone) when they are fully shown or hidden.
//
// Show(delay): a delay of 0 becomes firstShowDelay for the very first show only; after the
// delay the show animation starts (or, when the animator is disabled, the animator is enabled
// and plays its default state, which is the show). Hide(delay) on a screen that is inactive or
// whose animator is disabled only clears IsShowing. Delayed shows and hides are never
// cancelled; they run in the order their delays end. A screen without any animator finishes
// its show or hide at once.
#include <string>

#include "platform/Signal.h"
#include "platform/ui/Animator.h"

namespace ArvoTools::UI {

class AnimatedComponent : public Platform::Component, public Platform::AnimationEventReceiver {
public:
    static constexpr const char* keyShow = "show";
    static constexpr const char* keyHide = "hide";

    Platform::Signal<> OnShown;
    Platform::Signal<> OnHidden;
    float firstShowDelay = 0;

    bool IsShowing() const { return isShowing_; }
    bool IsAnimating() const { return isAnimating_; }
    bool FirstShow() const { return firstShow; }

    void Start() override;
    virtual void Toggle(float delay);
    virtual void Show(float delay);
    virtual void Hide(float delay);
    virtual void OnShowDone();
    virtual void OnHideDone();
    void ResetTriggers();
    void OnAnimationEvent(const std::string& function) override;

protected:
    Platform::Animator* GetAnimator();
    bool firstShow = true;

private:
    void StartShowAnimation();
    void StartHideAnimation();
    Platform::Animator* _animator = nullptr;
    bool isShowing_ = false;
    bool isAnimating_ = false;
};

}  // namespace ArvoTools::UI
