#pragma once
// A small companion of the start scene (the "App" object): listens to the product
// catalogue's ready notification and switches an assigned rotate-around behaviour on and off
// from a UI control. Main thread only.
#include "platform/Component.h"
#include "platform/Object.h"
#include "platform/Signal.h"

namespace Velto {

class AppComponent : public Platform::Component {
public:
    // The rotate-around component assigned in the scene (may be none).
    Platform::Ref<Platform::Component> rotateAround;

    void Start() override;
    void OnDestroy() override;
    // Bound to a UI control: the assigned component on when it is off, off when it is on.
    void EnableDisableRotateAround();

private:
    Platform::Connection readyHandler_;
};

}  // namespace Velto
