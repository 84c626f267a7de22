#pragma once
// The room object: the run-time component of the room that is currently built, and the seam
// between the room floor (this folder) and the products floor above it.
//
// Who owns what:
// - SubAreaBuilder (room/SubAreaBuilder.h) owns the room's scene object. For every build it
//   instantiates the template "SubArea", takes the RoomObject on it, sets Data, parents the
//   walls, floor, ceiling, light and reflection probe below it and, when the build animation
//   has ended, calls LoadConfiguration once. Building another room destroys this object (and
//   its children) at the end of that frame.
// - The products floor registers the template "SubArea" (its SubArea derives from RoomObject)
//   and installs the hooks of room/RoomHooks.h. The room floor registers a stand-in template
//   only when none is registered; the stand-in logs and loads nothing.
// - Data is the builder's record of the room: the same object as the central manager's
//   selected sub-area when the build was asked with that pointer, otherwise the builder's copy.
//
// Main thread only, like every component.
#include <memory>

#include "data/Configuration.h"
#include "data/Location.h"
#include "platform/Component.h"

namespace Velto {

class RoomObject : public Platform::Component {
public:
    // The sub-area this room was built from; set by the builder before the first frame of the
    // object (before Awake has a chance to matter) and never changed afterwards.
    std::shared_ptr<Data::SubAreaData> Data;

    // Loads the configuration into the room (structural products, then the selected design's
    // products). Called by the builder when the build animation has ended, with the sub-area's
    // ConfigurationData, which may be none.
    virtual void LoadConfiguration(std::shared_ptr<Data::ConfigurationData> p_config) = 0;

    // Whether what LoadConfiguration started is in place (the design's products are ready).
    // The developer screenshot of a room waits for this after the build animation.
    virtual bool IsConfigurationLoaded() const { return true; }
};

}  // namespace Velto
