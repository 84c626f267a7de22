#pragma once
// Tweens: a value moves from where it is to a target over a duration with an easing, driven by
// the frame clock in the engine's tween phase, and a completion callback runs when it arrives.
// A tween whose owner (the component or object it animates) is destroyed stops silently.
// Starting a tween of the same kind on the same target replaces the running one.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Math.h"
#include "platform/Object.h"

namespace Platform {

class Transform;
class Material;
namespace UI {
class Graphic;
class CanvasGroup;
}  // namespace UI

enum class Ease { Linear, SineIn, SineOut, SineInOut, QuadIn, QuadOut, QuadInOut, CubicOut, BackOut };
// Eased progress for t in 0..1.
float EaseValue(Ease ease, float t);

struct TweenHandle {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
};

namespace Tween {
// The general form: calls apply(eased 0..1) every frame for `duration` seconds (at least once,
// with 1, at the end), then onComplete. `key` names the target and kind for replacement
// (empty: never replaced).
TweenHandle Run(const std::shared_ptr<LifeToken>& owner, float duration, Ease ease, std::function<void(float)> apply,
                std::function<void()> onComplete = {}, const void* keyTarget = nullptr, int keyKind = 0);

TweenHandle MoveTo(Transform& t, Vector3 worldTarget, float duration, Ease ease = Ease::SineInOut,
                   std::function<void()> onComplete = {});
TweenHandle MoveLocalTo(Transform& t, Vector3 localTarget, float duration, Ease ease = Ease::SineInOut,
                        std::function<void()> onComplete = {});
TweenHandle RotateTo(Transform& t, Quaternion localTarget, float duration, Ease ease = Ease::SineInOut,
                     std::function<void()> onComplete = {});
TweenHandle ScaleTo(Transform& t, Vector3 localTarget, float duration, Ease ease = Ease::SineInOut,
                    std::function<void()> onComplete = {});
TweenHandle ColorTo(UI::Graphic& g, Color target, float duration, Ease ease = Ease::SineInOut,
                    std::function<void()> onComplete = {});
TweenHandle FadeTo(UI::CanvasGroup& g, float alpha, float duration, Ease ease = Ease::SineInOut,
                   std::function<void()> onComplete = {});
// Material values; the material is kept alive by the tween.
TweenHandle MaterialFloatTo(const std::shared_ptr<Material>& m, const std::string& name, float target,
                            float duration, Ease ease = Ease::SineInOut, std::function<void()> onComplete = {});
TweenHandle MaterialColorTo(const std::shared_ptr<Material>& m, const std::string& name, Color target,
                            float duration, Ease ease = Ease::SineInOut, std::function<void()> onComplete = {});

void Cancel(TweenHandle h);
bool IsRunning(TweenHandle h);
// Number of running tweens (for tests and the debug overlay).
size_t RunningCount();
}  // namespace Tween

}  // namespace Platform
