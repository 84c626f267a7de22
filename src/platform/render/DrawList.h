#pragma once
// What a frame sends to the GPU, worked out without touching it: the cameras that render, in
// drawing order, and for one view the mesh renderers it draws, in drawing order (opaque front to
// back, then transparent back to front). The GL renderer and the null render device both draw
// from these lists, so a test on the null device sees the selection the GL renderer makes.
#include <memory>
#include <vector>

#include "platform/Math.h"

namespace Platform {

class Camera;
class Engine;
class Material;
class Mesh;
class MeshRenderer;

struct DrawItem {
    MeshRenderer* renderer = nullptr;
    std::shared_ptr<Mesh> mesh;  // never null, never without vertices
    Matrix4 model{1.0f};
    float distance = 0;  // from the eye to the object's origin, metres
    bool transparent = false;  // a material's "_EchoColor" alpha below 1
};

// Enabled cameras in increasing depth (stable for equal depths).
std::vector<Camera*> RenderingCameras(Engine& engine);
// Enabled mesh renderers on a layer in cullingMask whose object has a mesh with vertices and
// which have at least one material.
std::vector<DrawItem> CollectDrawItems(Engine& engine, int cullingMask, const Vector3& eye);
// The material of a sub-mesh: one per sub-mesh, the last repeats for extra sub-meshes.
const std::shared_ptr<Material>& MaterialForSubMesh(const MeshRenderer& renderer, size_t subMesh);

}  // namespace Platform
