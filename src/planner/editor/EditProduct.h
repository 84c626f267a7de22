#pragma once
// The product model the editor shows: one combined mesh of the product's geometry with the
// controller's default material (the product's textures, its material settings), a mesh
// collider, all on layer EditTarget.
#include <memory>

#include "platform/Component.h"
#include "platform/Math.h"

namespace Platform {
class Material;
class SceneObject;
}  // namespace Platform
namespace Velto::Data {
class ProductData;
}

class EditProduct : public Platform::Component {
public:
    Platform::SceneObject* ModelObject = nullptr;  // "Model (" + product name + ")"
    std::shared_ptr<Velto::Data::ProductData> ProductData;
    std::shared_ptr<Platform::Material> Material;
    Platform::Vector3 BoxSize{0.0f};  // of the model's rendered bounds, scene units

    void Initialise(std::shared_ptr<Velto::Data::ProductData> data, const std::shared_ptr<Platform::Material>& defaultMat);

    // The material switches of the material view.
    void SetGlossyReflections(bool on);
    void SetSpecularHighlights(bool on);
    void SetGlossiness(float value);
    void SetMetallic(float value);
};
