/*
 * Passes a cutting box's world-to-local matrix to its targets' materials each frame, and a far-off
 * matrix when the box is disabled. LateUpdate drives UpdateTargets, which drops dead targets
 * before it touches any material. CutoutCubeCreator works separately and makes a hidden cube sized
 * from a renderer's bounds.
 */
#include "room/CutThrough.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"

namespace Velto {

Platform::MeshFilter* CutThrough::OwnMeshFilter() {
    // Searches again as long as both are missing, so components added later are still found. Once
    // either is held, the other is not looked for again.
    if (!looked_ || (!meshFilter_ && !renderer_)) {
        looked_ = true;
        if (auto* f = Object().GetComponent<Platform::MeshFilter>()) meshFilter_ = f->MakeRef<Platform::MeshFilter>();
        if (auto* r = Object().GetComponent<Platform::MeshRenderer>()) renderer_ = r->MakeRef<Platform::MeshRenderer>();
    }
    return meshFilter_.Get();
}

Platform::MeshRenderer* CutThrough::OwnRenderer() {
    // Called for its lookup, which fills renderer_ as well.
    OwnMeshFilter();
    return renderer_.Get();
}

void CutThrough::LateUpdate() { UpdateTargets(); }

void CutThrough::UpdateTargets() {
    if (Targets.empty()) return;
    Targets.erase(std::remove_if(Targets.begin(), Targets.end(),
                                 [](const Platform::Ref<Platform::MeshRenderer>& t) {
                                     // Dead targets have to go first, because the loop below
                                     // dereferences each one without a test.
                                     return !t || t->IsDestroyed() || t->Object().IsDestroyed();
                                 }),
                  Targets.end());
    // The box is its renderer's object; without a renderer, its own object stands for it.
    Platform::MeshRenderer* own = OwnRenderer();
    const Platform::Matrix4 space = own ? own->GetTransform().WorldToLocal() : GetTransform().WorldToLocal();
    for (const auto& target : Targets)
        for (const auto& material : target->sharedMaterials)
            if (material) material->SetMatrix("_CullerSpace", space);
}

void CutThrough::OnDisable() {
    // A translation by 1 km: in that space no point of the room is within the unit box.
    const Platform::Matrix4 nowhere = glm::translate(Platform::Matrix4(1.0f), Platform::Vector3(1000.0f));
    // Nothing is pruned here, so each target is tested before use.
    for (const auto& target : Targets)
        if (Platform::MeshRenderer* r = target.Get())
            for (const auto& material : r->sharedMaterials)
                if (material) material->SetMatrix("_CullerSpace", nowhere);
}

void CutoutCubeCreator::Start() {
    Platform::MeshRenderer* renderer = rend.Get();
    if (!renderer) return;
    // Bounds of 1 x 2 x 1 give a cube of 0.9 x 2 x 0.9: narrower at the sides, with the full
    // height kept.
    const Platform::Vector3 size = renderer->WorldBounds().Size() * Platform::Vector3(0.9f, 1.0f, 0.9f);
    Platform::SceneObject& cube = Platform::Primitives::CreateCube(Object().GetEngine());
    cube.GetTransform().SetParent(&GetTransform(), false);
    cube.GetTransform().SetLocalScale(size);
    cube.GetTransform().SetLocalPosition(Platform::Vector3(0.0f));
    if (auto* cubeRenderer = cube.GetComponent<Platform::MeshRenderer>()) cubeRenderer->SetEnabled(false);
    cube_ = cube.MakeRef();
}

}  // namespace Velto
