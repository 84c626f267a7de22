#pragma once
// Small operations several subsystems share.
#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/SceneObject.h"
#include "platform/Texture.h"

namespace ArvoTools::Util {

struct ComponentExtensions {
    // Layer of the object and all its descendants, inactive ones included.
    static void SetLayerRecursively(Platform::SceneObject& object, int layer);
    // Distance between the two points at most precision.
    static bool IsEqual(const Platform::Vector3& a, const Platform::Vector3& b, float precision);
    // (largest of r, g, b + smallest of r, g, b) / 2
    static float GetBrightness(const Platform::Color& c);
    // Mean red, green and blue over all pixels (channel sums divided by the pixel count,
    // truncated), alpha 0. A texture without pixels gives transparent black.
    static Platform::Color32 GetAverageColor(const Platform::Texture& texture);

    // A UI group (Platform::UI::CanvasGroup, or anything with the same two switches) becomes
    // interactable and takes the pointer again / stops doing both. A template so that this
    // floor needs no UI toolkit.
    template <typename Group>
    static void Enable(Group& group) {
        group.interactable = true;
        group.blocksRaycasts = true;
    }
    template <typename Group>
    static void Disable(Group& group) {
        group.interactable = false;
        group.blocksRaycasts = false;
    }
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
