#pragma once
// Small operations several subsystems share.
#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/SceneObject.h"

namespace ArvoTools::Util {

struct ComponentExtensions {
    // Layer of the object and all its descendants, inactive ones included.
    static void SetLayerRecursively(Platform::SceneObject& object, int layer);
    // Distance between the two points at most precision.
    static bool IsEqual(const Platform::Vector3& a, const Platform::Vector3& b, float precision);
    // (largest of r, g, b + smallest of r, g, b) / 2
    static float GetBrightness(const Platform::Color& c);
};

}  // namespace ArvoTools::Util

namespace Velto {
struct VeltoExtensions {
    static constexpr Platform::Color AverageColor{0.5f, 0.5f, 0.5f, 1.0f};
};
}  // namespace Velto

// Marks its object, at creation, to survive the loading of other scenes.
class PersistentSceneObject : public Platform::Component {
public:
    void Awake() override { Object().SetPersistsAcrossScenes(true); }
};
