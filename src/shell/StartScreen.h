#pragma once
// The first state's object: nobody is logged in at start, so once the start
// state is active it raises its configured event (a log-out by default), which
// the flow library's rule takes to the login state.
#include "core/Flow.h"
#include "core/Reflect.h"

namespace Velto {

class StartScreen : public Platform::Component {
public:
    ArvoTools::SerializedType nextEvent{"Velto.LogOutEvent"};

    void Start() override;

private:
    Platform::Connection activated_;
};

}  // namespace Velto
