/*
 * Records what a frame would draw and upload instead of calling a graphics API. Attach() hooks
 * RenderFrame() into the engine's render phase; it turns each camera's draw items into draw
 * records, while UseMesh() and UseTexture() note an upload when an object is new or its revision
 * changed. The draw list covers the last frame, but the upload lists grow until ClearUploads().
 * Records hold raw pointers, which do not keep the objects alive.
 */
#include "platform/render/NullRenderDevice.h"

#include <algorithm>

#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/render/Camera.h"
#include "platform/render/DrawList.h"
#include "platform/render/MeshRenderer.h"

namespace Platform {

namespace {
const char* const kTextureSlots[] = {"_MainTex", "_MainTex2", "_SpecTex", "_GlossTex"};
}

NullRenderDevice::~NullRenderDevice() { Detach(); }

void NullRenderDevice::Attach(Engine& engine) {
    // Attaching again first removes the old hook; otherwise a frame would be recorded twice.
    Detach();
    engine_ = &engine;
    // The hook captures this device by address, so it has to be removed before the device goes;
    // the destructor does that through Detach().
    hook_ = engine.AddHook(Phase::Render, [this] { RenderFrame(*engine_); });
}

void NullRenderDevice::Detach() {
    // Clearing both fields below makes a second Detach() do nothing. The engine must still exist
    // when this runs.
    if (engine_ && hook_) engine_->RemoveHook(hook_);
    engine_ = nullptr;
    hook_ = 0;
}

void NullRenderDevice::ClearUploads() {
    meshUploads_.clear();
    textureUploads_.clear();
}

std::vector<NullDrawCall> NullRenderDevice::DrawsOf(const std::string& objectName) const {
    std::vector<NullDrawCall> out;
    for (const NullDrawCall& d : draws_)
        if (d.object == objectName) out.push_back(d);
    return out;
}

long NullRenderDevice::Triangles() const {
    long n = 0;
    // Outline draws and repeats for further cameras count too: a 36-index cube drawn plain and
    // outlined by one camera adds 24.
    for (const NullDrawCall& d : draws_) n += d.indexCount / 3;
    return n;
}

void NullRenderDevice::Sweep() {
    std::erase_if(meshes_, [](const auto& kv) { return kv.second.owner.expired(); });
    std::erase_if(textures_, [](const auto& kv) { return kv.second.owner.expired(); });
}

void NullRenderDevice::UseMesh(const std::shared_ptr<Mesh>& mesh) {
    Resident<Mesh>& r = meshes_[mesh.get()];
    bool fresh = r.owner.lock() != mesh;  // a new mesh at a freed one's address is new
    // Same object and same revision means its data is already resident, so no upload is noted.
    if (!fresh && r.revision == mesh->GetRevision()) return;
    r.owner = mesh;
    r.revision = mesh->GetRevision();
    NullMeshUpload u;
    u.mesh = mesh.get();
    u.name = mesh->GetName();
    u.vertices = mesh->GetVertexCount();
    u.subMeshes = mesh->GetSubMeshCount();
    for (size_t s = 0; s < u.subMeshes; ++s) u.indices += mesh->GetTriangles(s).size();
    u.revision = r.revision;
    meshUploads_.push_back(std::move(u));
}

const Texture* NullRenderDevice::UseTexture(const std::shared_ptr<Texture>& texture) {
    if (!texture || texture->GetWidth() <= 0 || texture->GetHeight() <= 0) return nullptr;  // the white stand-in
    Resident<Texture>& r = textures_[texture.get()];
    bool fresh = r.owner.lock() != texture;
    if (fresh || r.revision != texture->GetRevision()) {
        r.owner = texture;
        r.revision = texture->GetRevision();
        textureUploads_.push_back({texture.get(), texture->GetName(), texture->GetWidth(), texture->GetHeight(),
                                   r.revision});
    }
    return texture.get();
}

void NullRenderDevice::RenderFrame(Engine& engine) {
    ++frames_;
    draws_.clear();
    // Expired entries go before drawing, so the resident maps do not grow with objects that no
    // longer exist.
    Sweep();
    detail_.NextFrame();
    for (Camera* camera : RenderingCameras(engine)) {
        const Matrix4 viewProj = camera->ViewProjection();
        const Vector3 eye = camera->GetTransform().Position();
        std::vector<DrawItem> items = CollectDrawItems(engine, camera->cullingMask, eye, &viewProj);
        // The height is held to at least 1 pixel, so an empty camera rectangle does not give a
        // scale of zero.
        const float pixelsPerMetre = PixelsPerMetre(camera->ProjectionMatrix(), std::max(1.0f, camera->PixelRect().height));
        // The level is chosen per camera, since it depends on the eye and the scale; one object
        // can have different levels in two views.
        for (DrawItem& it : items) it.level = detail_.Choose(it, eye, pixelsPerMetre, detailPixelError);
        // Two passes per camera: the plain draws of all items come first, then the outlines, so
        // the order in the list is the drawing order.
        for (bool outline : {false, true}) {
            for (const DrawItem& it : items) {
                if (outline) {
                    Outline* ol = it.renderer->Object().GetComponent<Outline>();
                    if (!ol || !ol->Enabled()) continue;
                }
                // Comes before the sub-mesh checks, so a mesh's upload is noted even when no draw
                // follows, for example without a material.
                UseMesh(it.mesh);
                for (size_t s = 0; s < it.mesh->GetSubMeshCount(); ++s) {
                    // Outlines use the full mesh whatever level the plain draw chose.
                    const size_t level = outline ? 0 : it.level;
                    size_t count = LevelTriangles(*it.mesh, level, s).size();
                    if (count == 0) continue;
                    const std::shared_ptr<Material>& mat = MaterialForSubMesh(*it.renderer, s);
                    if (!mat) continue;
                    NullDrawCall d;
                    d.camera = camera;
                    d.renderer = it.renderer;
                    d.object = it.renderer->Object().Name();
                    d.layer = it.renderer->Object().Layer();
                    d.mesh = it.mesh.get();
                    d.subMesh = s;
                    d.indexCount = static_cast<uint32_t>(count);
                    d.level = level;
                    d.shader = mat->ShaderName();
                    d.keywords = mat->Keywords();
                    // A slot whose texture is null or has no size gets no entry, so a missing key
                    // means that no real texture was used there.
                    for (const char* slot : kTextureSlots)
                        if (const Texture* t = UseTexture(mat->GetTexture(slot))) d.textures[slot] = t;
                    d.transparent = it.transparent;
                    d.outline = outline;
                    draws_.push_back(std::move(d));
                }
            }
        }
    }
}

}  // namespace Platform
