#pragma once
// Keeps the scene's light turned as this object is turned: at start it finds a light, and each
// frame it gives that light its own rotation.
#include "input/ArvoBehaviour.h"
#include "platform/Object.h"

namespace Platform {
class PointLight;
}

namespace ArvoTools::Control {

class LightRotator : public ArvoBehaviour {
public:
    Platform::PointLight* Light() const { return light_.Get(); }
    void Start() override;
    void Update() override;

private:
    Platform::Ref<Platform::PointLight> light_;
};

}  // namespace ArvoTools::Control
