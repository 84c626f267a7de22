#pragma once
// Animators play clips on their scene object, switched by named triggers.
//
// A controller (scene data, JSON under assets/ui/anim/) lists states, each with a clip, a
// default state, and transitions "on trigger T go to state S" that apply from any state. A
// clip tweens named properties of the object over its length (keyframes, sine in-out between
// them) and raises animation events at given times; an event calls OnAnimationEvent(name) on
// every AnimationEventReceiver of the object, which is how screens learn that their show or
// hide has finished.
//
// A trigger stays set until a transition uses it or it is reset. A trigger whose transition
// leads to the state already playing is used up without restarting it. Triggers are applied at
// once while the animator is active, otherwise when it next becomes active. Enabling the
// animator (or activating its object) starts the default state from the beginning and clears
// the triggers. Time advances in the engine's tween phase.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Component.h"

namespace Platform {

struct AnimationKey {
    float time = 0;
    float value = 0;
};

struct AnimationCurve {
    // "alpha" (the object's CanvasGroup, added when missing), "scale" (x and y of the local
    // scale), "scaleX", "scaleY".
    std::string property;
    std::vector<AnimationKey> keys;
    float Evaluate(float time) const;
};

struct AnimationEvent {
    float time = 0;
    std::string function;
};

struct AnimationClip {
    std::string name;
    float length = 0;  // seconds
    bool loop = false;
    std::vector<AnimationCurve> curves;
    std::vector<AnimationEvent> events;
};

struct AnimatorController {
    struct State {
        std::string name;
        std::string clip;
    };
    struct Transition {
        std::string trigger;
        std::string to;
    };
    std::string name;
    std::string defaultState;
    std::vector<State> states;
    std::vector<Transition> transitions;
    std::map<std::string, AnimationClip> clips;

    // Parses the JSON form; null with one log line naming the problem.
    static std::shared_ptr<AnimatorController> Parse(const std::string& json, const std::string& sourceName);
    // Loads "ui/anim/<name>.json" from the assets once and keeps it.
    static std::shared_ptr<AnimatorController> Load(const std::string& name);
    const State* FindState(const std::string& name) const;
};

class AnimationEventReceiver {
public:
    virtual ~AnimationEventReceiver() = default;
    virtual void OnAnimationEvent(const std::string& function) = 0;
};

class Animator : public Component {
public:
    std::shared_ptr<AnimatorController> controller;
    // Sets the controller and, while enabled, starts its default state.
    void SetController(std::shared_ptr<AnimatorController> c);

    void SetTrigger(const std::string& name);
    void ResetTrigger(const std::string& name);
    bool IsTriggerSet(const std::string& name) const;
    void Play(const std::string& state);
    // The state playing on the first layer, and its clip's length in seconds (0 without one).
    std::string CurrentStateName() const { return state_; }
    float CurrentClipLength() const;
    float CurrentStateTime() const { return time_; }
    // Advances the clip; the engine's tween phase calls this for every active animator.
    void Advance(float deltaTime);

    void OnEnable() override;
    void OnDisable() override;

private:
    void ApplyTriggers();
    void Enter(const std::string& state);
    void Apply(const AnimationClip& clip, float time);
    const AnimationClip* CurrentClip() const;

    std::string state_;
    float time_ = 0;
    std::vector<std::string> triggers_;
    int hook_ = 0;
};

}  // namespace Platform
