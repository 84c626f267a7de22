/*
 * Looks up a point light once at start and copies this object's world rotation onto it in every
 * update; without a light it does nothing.
 */
#include "input/LightRotator.h"

#include "platform/Engine.h"
#include "platform/render/MeshRenderer.h"

namespace ArvoTools::Control {

void LightRotator::Start() {
    if (auto* light = Object().GetEngine().FindObjectOfType<Platform::PointLight>())
        light_ = light->MakeRef<Platform::PointLight>();
}

void LightRotator::Update() {
    if (Platform::PointLight* light = light_.Get()) light->GetTransform().SetRotation(CachedTransform().Rotation());
}

}  // namespace ArvoTools::Control
