#pragma once
// What a frame sends to the GPU, worked out without touching it: the cameras that render, in
// drawing order, and for one view the mesh renderers it draws, in drawing order (opaque front to
// back, then transparent back to front). The GL renderer and the null render device both draw
// from these lists, so a test on the null device sees the selection the GL renderer makes.
//
// BatchDrawItems groups the sub-mesh draws of a view into the GL renderer's draw calls: opaque
// sub-meshes of one mesh at one level of detail whose materials look alike (same shader, keywords, properties and
// textures; see LookKey) and whose renderers agree on reflections become one instanced call, in
// the order of their nearest member; transparent sub-meshes are drawn one by one after them,
// farthest first. A material is transparent when its "_EchoColor" alpha is below 1, or when
// `translucentTexture` says its "_MainTex" has see-through texels: such a material is drawn
// twice, its opaque texels with the opaque draws and the rest blended with the transparent ones.
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Math.h"
#include "platform/Mesh.h"

namespace Platform {

class Camera;
class Engine;
class Material;
class MeshRenderer;

struct DrawItem {
    MeshRenderer* renderer = nullptr;
    std::shared_ptr<Mesh> mesh;  // never null, never without vertices
    Matrix4 model{1.0f};
    float distance = 0;  // from the eye to the object's origin, metres
    bool transparent = false;  // a material's "_EchoColor" alpha below 1
    // 0: the full mesh; k: the mesh's DetailLevels()[k - 1] (DetailChooser). Every pass of a
    // view draws the item at this level, so the depth pass lays the depth the lit pass tests.
    size_t level = 0;
};

// Enabled cameras in increasing depth (stable for equal depths).
std::vector<Camera*> RenderingCameras(Engine& engine);
// Enabled mesh renderers on a layer in cullingMask whose object has a mesh with vertices and
// which have at least one material; with `viewProj`, only those whose mesh box can show in that
// view (InView), so that a view sends nothing it cannot see through vertex work and setup.
std::vector<DrawItem> CollectDrawItems(Engine& engine, int cullingMask, const Vector3& eye,
                                       const Matrix4* viewProj = nullptr);
// Whether the box `local`, placed by `model` and grown by `margin` metres on every side, can
// cover a pixel of the view `viewProj` (world to clip space): false only when all its corners lie
// beyond one plane of the view's frustum, so a box that merely surrounds the view is kept.
bool InView(const Bounds& local, const Matrix4& model, const Matrix4& viewProj, float margin = 0);
// The material of a sub-mesh: one per sub-mesh, the last repeats for extra sub-meshes.
const std::shared_ptr<Material>& MaterialForSubMesh(const MeshRenderer& renderer, size_t subMesh);

// Levels of detail. A level is good enough for a view when its error, placed by the item's
// model and seen from the eye at the mesh's nearest, covers at most a fraction of a pixel: a
// model of flat faces split into many triangles goes to its few real faces at any distance,
// a curved one keeps its detail near the eye. Picking, physics, outlines and bounds keep using
// the full mesh.
//
// Pixels that one metre across, one metre in front of the eye, covers in a view of this
// perspective projection and viewport height.
float PixelsPerMetre(const Matrix4& projection, float viewportHeight);
// Pixels that a distance of `error` in the mesh's units covers at most when the mesh (its box
// `local`) is placed by `model` and seen from `eye`; infinite when the eye is inside its sphere.
float ProjectedPixels(float error, const Bounds& local, const Matrix4& model, const Vector3& eye, float pixelsPerMetre);
// The coarsest level (0: the full mesh, k: mesh.DetailLevels()[k - 1]) whose error projects to
// at most `maxPixels`; 0 when maxPixels is not above 0. Simplifies the mesh if it was not yet.
size_t DetailLevelFor(const Mesh& mesh, const Matrix4& model, const Vector3& eye, float pixelsPerMetre, float maxPixels);
// The indices of a sub-mesh at a level chosen by DetailLevelFor.
const std::vector<uint32_t>& LevelTriangles(const Mesh& mesh, size_t level, size_t subMesh);

// Chooses the levels of a device's draws, frame by frame. A mesh is simplified only once it
// has kept its revision from one frame to a later one: a mesh rebuilt every frame (a wall being
// dragged) is drawn in full and never pays for simplifying.
class DetailChooser {
public:
    // Before a frame's views: forgets the meshes that are gone.
    void NextFrame();
    // DetailLevelFor the item's mesh and model, once the mesh is steady; 0 until then.
    size_t Choose(const DrawItem& item, const Vector3& eye, float pixelsPerMetre, float maxPixels);

private:
    struct Seen {
        std::weak_ptr<Mesh> owner;
        uint64_t revision = 0;
        uint64_t frame = 0;
    };
    std::unordered_map<const Mesh*, Seen> seen_;
    uint64_t frame_ = 0;
};

// What the renderers start with: half a pixel, below what the eye can tell apart.
constexpr float kDefaultDetailPixelError = 0.5f;

// Which part of a material's texels a draw covers.
enum class AlphaPart { All, Opaque, SeeThrough };

struct DrawBatch {
    std::vector<size_t> items;  // indices into the view's DrawItems, nearest first (opaque)
    size_t subMesh = 0;
    std::shared_ptr<Material> material;  // the first item's; the others look alike
    bool transparent = false;            // blended, after every opaque batch
    AlphaPart part = AlphaPart::All;
};

// Everything a material shows, as one comparable text: shader, keywords, floats, colours,
// vectors, matrices and the identity of its textures.
std::string LookKey(const Material& material);
// The draw calls of a view in drawing order; `subMeshCount(item)` is the item's number of
// sub-meshes with triangles to draw (0: none), `translucentTexture(material)` whether its main
// texture has see-through texels (null: never).
std::vector<DrawBatch> BatchDrawItems(const std::vector<DrawItem>& items,
                                      const std::function<size_t(const DrawItem&)>& subMeshCount,
                                      const std::function<bool(const Material&)>& translucentTexture = {});

}  // namespace Platform
