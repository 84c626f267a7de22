#include "platform/render/DrawList.h"

#include <algorithm>

#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"

namespace Platform {

std::vector<Camera*> RenderingCameras(Engine& engine) {
    std::vector<Camera*> cameras;
    for (Camera* c : engine.FindObjectsOfType<Camera>())
        if (c->Enabled()) cameras.push_back(c);
    std::stable_sort(cameras.begin(), cameras.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
    return cameras;
}

std::vector<DrawItem> CollectDrawItems(Engine& engine, int cullingMask, const Vector3& eye) {
    std::vector<DrawItem> items;
    for (MeshRenderer* mr : engine.FindObjectsOfType<MeshRenderer>()) {
        if (!mr->Enabled() || !(cullingMask & (1 << mr->Object().Layer()))) continue;
        auto* mf = mr->Object().GetComponent<MeshFilter>();
        if (!mf || !mf->mesh || mf->mesh->GetVertexCount() == 0 || mr->sharedMaterials.empty()) continue;
        DrawItem item;
        item.renderer = mr;
        item.mesh = mf->mesh;
        item.model = mr->GetTransform().LocalToWorld();
        item.distance = glm::distance(Vector3(item.model[3]), eye);
        for (const auto& m : mr->sharedMaterials)
            if (m && m->GetColor("_EchoColor").a < 0.999f) item.transparent = true;
        items.push_back(std::move(item));
    }
    std::stable_sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.transparent != b.transparent) return !a.transparent;
        return a.transparent ? a.distance > b.distance : a.distance < b.distance;
    });
    return items;
}

const std::shared_ptr<Material>& MaterialForSubMesh(const MeshRenderer& renderer, size_t subMesh) {
    const auto& mats = renderer.sharedMaterials;
    static const std::shared_ptr<Material> none;
    if (mats.empty()) return none;
    return mats[std::min(subMesh, mats.size() - 1)];
}

}  // namespace Platform
