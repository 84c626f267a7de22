#include "core/ComponentExtensions.h"

#include <algorithm>

#include "platform/Transform.h"

namespace ArvoTools::Util {

void ComponentExtensions::SetLayerRecursively(Platform::SceneObject& object, int layer) {
    object.SetLayer(layer);
    for (Platform::Transform* child : object.GetTransform().Children()) SetLayerRecursively(child->Object(), layer);
}

bool ComponentExtensions::IsEqual(const Platform::Vector3& a, const Platform::Vector3& b, float precision) {
    return glm::length(a - b) <= precision;
}

float ComponentExtensions::GetBrightness(const Platform::Color& c) {
    float hi = std::max({c.r, c.g, c.b});
    float lo = std::min({c.r, c.g, c.b});
    return (hi + lo) / 2.0f;
}

}  // namespace ArvoTools::Util
