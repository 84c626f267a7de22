/*
 * Guards the life-cycle hooks with flags, so repeated calls from the object or SetEnabled run
 * Awake once and keep OnEnable and OnDisable paired.
 */
#include "platform/Component.h"

#include "platform/Engine.h"
#include "platform/SceneObject.h"

namespace Platform {

// The token is shared with every Ref from MakeRef and outlives the component, so they can see it
// has gone.
Component::~Component() { token_->alive = false; }

Transform& Component::GetTransform() const { return Object().GetTransform(); }

bool Component::IsActiveAndEnabled() const {
    return enabled_ && !destroyed_ && object_ && object_->ActiveInHierarchy();
}

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled || destroyed_) return;
    enabled_ = enabled;
    if (!object_ || !object_->ActiveInHierarchy()) return;
    if (enabled) {
        // A component disabled until now may not have been awoken, and RunEnable does nothing
        // before Awake.
        RunAwake();
        RunEnable();
    } else {
        RunDisable();
    }
}

void Component::RunAwake() {
    if (awoken_ || destroyed_) return;
    awoken_ = true;
    Awake();
}

void Component::RunEnable() {
    if (enableCalled_ || destroyed_ || !enabled_ || !awoken_) return;
    enableCalled_ = true;
    OnEnable();
}

void Component::RunDisable() {
    if (!enableCalled_) return;
    enableCalled_ = false;
    OnDisable();
}

}  // namespace Platform
