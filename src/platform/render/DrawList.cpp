/*
 * Works out on the CPU what a view draws: it picks the mesh renderers on the wanted layers, drops
 * those outside the frustum, sorts the rest and folds their sub-meshes into draw calls. Items from
 * CollectDrawItems may be given a level through DetailChooser and then go to BatchDrawItems. The
 * batches hold indices into that same vector, so it must keep its order, and levels must be set
 * before batching because they are part of the batch key. DetailChooser alone carries state from
 * frame to frame, and counts on NextFrame to tell the frames apart.
 */
#include "platform/render/DrawList.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <tuple>
#include <unordered_map>

#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Material.h"

namespace Platform {

std::vector<Camera*> RenderingCameras(Engine& engine) {
    std::vector<Camera*> cameras;
    for (Camera* c : engine.FindObjectsOfType<Camera>())
        if (c->Enabled()) cameras.push_back(c);
    std::stable_sort(cameras.begin(), cameras.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
    return cameras;
}

bool InView(const Bounds& local, const Matrix4& model, const Matrix4& viewProj, float margin) {
    Bounds box = local;
    if (margin > 0) {
        // Grown in the mesh's own space by the margin over the model's smallest scale, the box
        // holds every point within `margin` metres of the placed one.
        const float scale = std::min({glm::length(Vector3(model[0])), glm::length(Vector3(model[1])),
                                      glm::length(Vector3(model[2]))});
        // A model flattened along an axis would make the division below blow up. The negated test
        // also catches a NaN scale; in both cases the box counts as visible.
        if (!(scale > 1e-6f)) return true;
        // With a margin of 0.1 m and a smallest scale of 0.5, each extent grows by 0.2 mesh units,
        // which is at least 0.1 m once placed.
        box.extents += Vector3(margin / scale);
    }
    // Clip-space corners; a point is inside the frustum when -w <= x, y, z <= w. The six planes
    // are linear in the corners, so a box with every corner beyond one of them is out of view.
    const Matrix4 toClip = viewProj * model;
    const Vector3 lo = box.Min(), hi = box.Max();
    Vector4 corners[8];
    // The three bits of c choose the low or high end per axis: c = 5 (binary 101) gives hi.x,
    // lo.y, hi.z.
    for (int c = 0; c < 8; ++c)
        corners[c] = toClip * Vector4((c & 1) ? hi.x : lo.x, (c & 2) ? hi.y : lo.y, (c & 4) ? hi.z : lo.z, 1.0f);
    // Comparisons with NaN are false, so in the plane test below a broken corner would count as
    // outside and could hide the object.
    for (const Vector4& q : corners)
        if (!std::isfinite(q.x + q.y + q.z + q.w)) return true;  // nothing to reason about: drawn
    // Each plane is tested without dividing by w, so corners behind the eye need no special case.
    // If all corners have w = 2 and x = 3, side 1 finds 3 <= 2 false eight times and the box is
    // dropped.
    for (int axis = 0; axis < 3; ++axis)
        for (float side : {-1.0f, 1.0f}) {
            bool allOut = true;
            for (const Vector4& q : corners)
                if (side * q[axis] <= q.w) {
                    allOut = false;
                    break;
                }
            if (allOut) return false;
        }
    return true;
}


std::vector<DrawItem> CollectDrawItems(Engine& engine, int cullingMask, const Vector3& eye, const Matrix4* viewProj) {
    std::vector<DrawItem> items;
    for (MeshRenderer* mr : engine.FindObjectsOfType<MeshRenderer>()) {
        if (!mr->Enabled() || !(cullingMask & (1 << mr->Object().Layer()))) continue;
        auto* mf = mr->Object().GetComponent<MeshFilter>();
        if (!mf || !mf->mesh || mf->mesh->GetVertexCount() == 0 || mr->sharedMaterials.empty()) continue;
        DrawItem item;
        item.renderer = mr;
        item.mesh = mf->mesh;
        item.model = mr->GetTransform().LocalToWorld();
        if (viewProj) {
            // An outline grows the object along its normals by its width.
            const Outline* ol = mr->Object().GetComponent<Outline>();
            const float margin = ol && ol->Enabled() ? std::max(ol->width, 0.0f) : 0.0f;
            if (!InView(item.mesh->VertexBounds(), item.model, *viewProj, margin)) continue;
        }
        // Measured to the model's translation, not to its box, so a large object is sorted by
        // where its origin lies.
        item.distance = glm::distance(Vector3(item.model[3]), eye);
        // One see-through material marks the whole item, which decides its place in the sort
        // below. BatchDrawItems asks each material again, so the item's other sub-meshes can still
        // be drawn as opaque.
        for (const auto& m : mr->sharedMaterials)
            if (m && m->GetColor("_EchoColor").a < 0.999f) item.transparent = true;
        items.push_back(std::move(item));
    }
    // Opaque items at 5 and 2 m and transparent ones at 3 and 8 m come out as 2, 5, 8, 3.
    std::stable_sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.transparent != b.transparent) return !a.transparent;
        return a.transparent ? a.distance > b.distance : a.distance < b.distance;
    });
    return items;
}

float PixelsPerMetre(const Matrix4& projection, float viewportHeight) {
    // For a 60 degree vertical field of view the matrix entry is about 1.732, so a viewport 1080
    // pixels high gives about 935 pixels per metre.
    return std::fabs(projection[1][1]) * viewportHeight * 0.5f;
}

float ProjectedPixels(float error, const Bounds& local, const Matrix4& model, const Vector3& eye, float pixelsPerMetre) {
    // The largest scale, where InView takes the smallest: the projected error must not be
    // underestimated.
    const float scale = std::max({glm::length(Vector3(model[0])), glm::length(Vector3(model[1])),
                                  glm::length(Vector3(model[2]))});
    const Vector3 centre = Vector3(model * Vector4(local.center, 1.0f));
    // Distance to the sphere around the box. An error of 0.01 at scale 2, with 935 pixels per
    // metre and a nearest distance of 10 m, covers 1.87 pixels.
    const float nearest = glm::distance(centre, eye) - glm::length(local.extents) * scale;
    const float pixels = error * scale * pixelsPerMetre / nearest;
    // An infinite result fails every finite pixel limit, so DetailLevelFor falls back to the full
    // mesh.
    if (!(nearest > 1e-4f) || !std::isfinite(pixels)) return std::numeric_limits<float>::infinity();
    return pixels;
}

size_t DetailLevelFor(const Mesh& mesh, const Matrix4& model, const Vector3& eye, float pixelsPerMetre, float maxPixels) {
    if (!(maxPixels > 0)) return 0;
    const std::vector<MeshDetailLevel>& levels = mesh.DetailLevels();
    const Bounds& box = mesh.VertexBounds();
    // Searches from the last level down and takes the first that fits, so it relies on levels
    // growing coarser with their index.
    for (size_t k = levels.size(); k > 0; --k)
        if (ProjectedPixels(levels[k - 1].error, box, model, eye, pixelsPerMetre) <= maxPixels) return k;
    return 0;
}

const std::vector<uint32_t>& LevelTriangles(const Mesh& mesh, size_t level, size_t subMesh) {
    static const std::vector<uint32_t> none;
    if (level == 0) return mesh.GetTriangles(subMesh);
    const std::vector<MeshDetailLevel>& levels = mesh.DetailLevels();
    // A level or sub-mesh out of range yields an empty list, not the full mesh's triangles. The
    // list is static because a reference to it is returned.
    if (level > levels.size() || subMesh >= levels[level - 1].subMeshes.size()) return none;
    return levels[level - 1].subMeshes[subMesh];
}

void DetailChooser::NextFrame() {
    ++frame_;
    std::erase_if(seen_, [](const auto& kv) { return kv.second.owner.expired(); });
}

size_t DetailChooser::Choose(const DrawItem& item, const Vector3& eye, float pixelsPerMetre, float maxPixels) {
    if (!(maxPixels > 0) || !item.mesh || item.mesh->GetTriangleCount() < Mesh::kDetailMinTriangles) return 0;
    Seen& seen = seen_[item.mesh.get()];
    // A fresh entry has no owner and lands here. So does a new mesh allocated at the address of a
    // dead one, which the pointer key alone could not tell apart.
    if (seen.owner.lock() != item.mesh || seen.revision != item.mesh->GetRevision()) {
        seen.owner = item.mesh;
        seen.revision = item.mesh->GetRevision();
        seen.frame = frame_;
        return 0;
    }
    // A mesh first seen in frame 5 gets 0 for all its items and views in that frame, and a real
    // level from frame 6 on if its revision holds.
    if (seen.frame == frame_) return 0;  // new in this frame: not yet known to be steady
    return DetailLevelFor(*item.mesh, item.model, eye, pixelsPerMetre, maxPixels);
}

const std::shared_ptr<Material>& MaterialForSubMesh(const MeshRenderer& renderer, size_t subMesh) {
    const auto& mats = renderer.sharedMaterials;
    static const std::shared_ptr<Material> none;
    // Must come before the subtraction below, where size() - 1 of an empty list would wrap round.
    if (mats.empty()) return none;
    return mats[std::min(subMesh, mats.size() - 1)];
}

namespace {
// Values are keyed by their raw bytes, so floats must match bit for bit: 0.0 and -0.0 make
// different looks.
void AppendBytes(std::string& out, const void* data, size_t size) { out.append(static_cast<const char*>(data), size); }
}  // namespace

std::string LookKey(const Material& m) {
    std::string key = m.ShaderName();
    key += '\0';
    for (const auto& k : m.Keywords()) key += k + ',';
    key += '\0';
    for (const auto& [n, v] : m.Floats()) {
        key += n + '=';
        AppendBytes(key, &v, sizeof v);
    }
    key += '\0';
    for (const auto& [n, c] : m.Colors()) {
        key += n + '=';
        AppendBytes(key, &c, sizeof c);
    }
    key += '\0';
    for (const auto& [n, v] : m.Vectors()) {
        key += n + '=';
        AppendBytes(key, &v, sizeof v);
    }
    key += '\0';
    for (const auto& [n, v] : m.Matrices()) {
        key += n + '=';
        AppendBytes(key, &v, sizeof v);
    }
    key += '\0';
    for (const auto& [n, t] : m.Textures()) {
        key += n + '=';
        // The address stands for the texture, so two textures with equal pixels still count as
        // different.
        const Texture* p = t.get();
        AppendBytes(key, &p, sizeof p);
    }
    return key;
}

std::vector<DrawBatch> BatchDrawItems(const std::vector<DrawItem>& items,
                                      const std::function<size_t(const DrawItem&)>& subMeshCount,
                                      const std::function<bool(const Material&)>& translucentTexture) {
    std::vector<DrawBatch> opaque, blended;
    // Opaque batches by mesh, sub-mesh, look and reflection use, in the order their first member
    // comes (the items are nearest first).
    std::map<std::tuple<const Mesh*, size_t, size_t, std::string, bool>, size_t> found;
    // Look keys built during this call, one per material, since building one walks all the
    // material's properties. Nothing is kept for the next call, so changed properties are picked
    // up then.
    std::unordered_map<const Material*, std::string> keys;
    struct SeeThrough {
        size_t item, subMesh;
        std::shared_ptr<Material> material;
        AlphaPart part;
    };
    std::vector<SeeThrough> later;
    for (size_t i = 0; i < items.size(); ++i) {
        const DrawItem& item = items[i];
        const size_t count = subMeshCount ? subMeshCount(item) : 0;
        for (size_t s = 0; s < count; ++s) {
            const std::shared_ptr<Material>& mat = MaterialForSubMesh(*item.renderer, s);
            if (!mat) continue;
            if (mat->GetColor("_EchoColor").a < 0.999f) {
                later.push_back({i, s, mat, AlphaPart::All});
                continue;
            }
            AlphaPart part = AlphaPart::All;
            // The see-through texels wait for the blended pass while the same sub-mesh goes on
            // below as an opaque draw.
            if (translucentTexture && translucentTexture(*mat)) {
                later.push_back({i, s, mat, AlphaPart::SeeThrough});
                part = AlphaPart::Opaque;
            }
            auto k = keys.find(mat.get());
            if (k == keys.end()) k = keys.emplace(mat.get(), LookKey(*mat)).first;
            // The "|cut" suffix keeps a draw of opaque texels only from joining one that draws
            // them all.
            const auto key = std::make_tuple(item.mesh.get(), item.level, s, k->second + (part == AlphaPart::Opaque ? "|cut" : ""),
                                             item.renderer->useReflectionProbes);
            auto at = found.find(key);
            if (at == found.end()) {
                DrawBatch b;
                b.subMesh = s;
                b.material = mat;
                b.part = part;
                // Stores an index, not a pointer, because the vector may move its batches as it
                // grows.
                at = found.emplace(key, opaque.size()).first;
                opaque.push_back(std::move(b));
            }
            opaque[at->second].items.push_back(i);
        }
    }
    // Farthest first; one call each, so that what lies behind is blended first.
    std::stable_sort(later.begin(), later.end(),
                     [&](const SeeThrough& a, const SeeThrough& b) { return items[a.item].distance > items[b.item].distance; });
    for (const SeeThrough& t : later) {
        DrawBatch b;
        b.items = {t.item};
        b.subMesh = t.subMesh;
        b.material = t.material;
        b.transparent = true;
        b.part = t.part;
        blended.push_back(std::move(b));
    }
    opaque.insert(opaque.end(), std::make_move_iterator(blended.begin()), std::make_move_iterator(blended.end()));
    return opaque;
}

}  // namespace Platform
