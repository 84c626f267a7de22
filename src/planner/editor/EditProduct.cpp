/*
 * Builds the displayed model of a product as a child object with one combined mesh and one
 * material. Initialise reads geometry, textures and material settings from the product data; a
 * null product or missing geometry gives an empty model with a zero BoxSize. The setters write to
 * the Material that Initialise creates, so they may be called only after it.
 */
#include "planner/editor/EditProduct.h"

#include <vector>

#include "data/Product.h"
#include "planner/editor/EditConnector.h"
#include "platform/Engine.h"
#include "platform/Mesh.h"
#include "platform/SceneObject.h"
#include "platform/physics/Collider.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"

void EditProduct::Initialise(std::shared_ptr<Velto::Data::ProductData> data,
                             const std::shared_ptr<Platform::Material>& defaultMat) {
    ProductData = std::move(data);
    Platform::Engine& engine = Object().GetEngine();
    Platform::SceneObject& model =
        engine.CreateObject("Model (" + (ProductData ? ProductData->Name : std::string()) + ")", &GetTransform());
    // EditInputManager's right-click ray includes this layer and reports a hit on it as
    // HitType::MODEL.
    model.SetLayer(ProductEditorLayers::EditTarget);
    ModelObject = &model;

    auto mesh = std::make_shared<Platform::Mesh>();
    mesh->SetName(model.Name());
    std::vector<Platform::CombineInstance> pieces;
    if (ProductData && ProductData->Geometry && ProductData->Geometry->Mesh) {
        const Platform::Matrix4 placement = model.GetTransform().LocalToWorld();
        // Null meshes are skipped, and a mesh that reports no submeshes still contributes one
        // piece with index 0.
        for (const auto& m : *ProductData->Geometry->Mesh)
            if (m)
                for (size_t s = 0; s < std::max<size_t>(1, m->GetSubMeshCount()); ++s)
                    pieces.push_back({m, s, placement});
    }
    if (!pieces.empty()) mesh->CombineMeshes(pieces, true);
    mesh->RecalculateBounds();

    // Working on a clone keeps this product's textures and settings out of the material that was
    // passed in.
    Material = defaultMat ? defaultMat->Clone() : Platform::Material::Create();
    if (ProductData && ProductData->Geometry) {
        const auto& g = *ProductData->Geometry;
        if (g.Texture) Material->SetTexture("_MainTex", g.Texture);
        if (g.SpecularTexture()) Material->SetTexture("_SpecTex", g.SpecularTexture());
        if (g.GlossTexture()) Material->SetTexture("_GlossTex", g.GlossTexture());
    }
    if (ProductData && ProductData->MaterialPropertyData) {
        const auto& m = *ProductData->MaterialPropertyData;
        SetSpecularHighlights(m._SpecularHighlights);
        SetGlossyReflections(m._GlossyReflections);
        SetGlossiness(m._SmoothnessStrength);
        SetMetallic(m._ReflectionStrength);
    } else {
        // Without material data both effects are switched off, while glossiness and metallic keep
        // the values of the base material.
        Material->SetFloat("_SpecularHighlights", 0);
        Material->SetFloat("_GlossyReflections", 0);
        Material->DisableKeyword("ECHO_MC_SPEC_ON");
        Material->DisableKeyword("ECHO_MC_REFLECT_ON");
    }
    model.AddComponent<Platform::MeshFilter>().mesh = mesh;
    auto& renderer = model.AddComponent<Platform::MeshRenderer>();
    renderer.SetMaterial(Material);
    // An empty mesh gets no collider, so rays find no model to hit.
    if (mesh->GetTriangleCount() > 0) model.AddComponent<Platform::MeshCollider>().SetMesh(mesh);
    // Measured in world space, after the mesh and renderer are attached.
    BoxSize = mesh->GetVertices().empty() ? Platform::Vector3(0.0f) : renderer.WorldBounds().Size();
}

void EditProduct::SetGlossyReflections(bool on) {
    // The float and the keyword are changed together so that the two always agree.
    Material->SetFloat("_GlossyReflections", on ? 1.0f : 0.0f);
    if (on) Material->EnableKeyword("ECHO_MC_REFLECT_ON");
    else Material->DisableKeyword("ECHO_MC_REFLECT_ON");
}

void EditProduct::SetSpecularHighlights(bool on) {
    Material->SetFloat("_SpecularHighlights", on ? 1.0f : 0.0f);
    if (on) Material->EnableKeyword("ECHO_MC_SPEC_ON");
    else Material->DisableKeyword("ECHO_MC_SPEC_ON");
}

void EditProduct::SetGlossiness(float value) { Material->SetFloat("_Glossiness", value); }
void EditProduct::SetMetallic(float value) { Material->SetFloat("_Metallic", value); }
