#pragma once
// Base of the toolkit's scene components: a component that keeps a handle on its own transform.
#include "platform/Component.h"
#include "platform/Transform.h"

namespace ArvoTools {

class ArvoBehaviour : public Platform::Component {
public:
    Platform::Transform& CachedTransform() const { return GetTransform(); }
};

}  // namespace ArvoTools
