#pragma once
// A render device that draws nothing and records what each frame would send to the GPU, so
// that logic tests can check the meshes, textures and draw calls of a room or a product without
// a GL context, a window or EGL.
//
//   Platform::NullRenderDevice device;
//   device.Attach(engine);              // records in the engine's render phase, like Renderer
//   engine.RunFrame();
//   device.Draws();                     // the last frame's draw calls, in drawing order
//   device.MeshUploads();               // every mesh upload since the start or ClearUploads()
//
// It selects what to draw exactly as the GL renderer does (DrawList.h): every enabled camera
// in increasing depth, the enabled mesh renderers on its culling mask with a mesh and a
// material, one draw call per non-empty sub-mesh at the level of detail the GL renderer would
// choose (DetailChooser, with `detailPixelError`), then one outline draw per sub-mesh of the
// full mesh of objects with an enabled Outline. A mesh or texture is uploaded on first use and again when its
// revision changed, and forgotten once its last owner is gone, as GpuResources does. Reflection
// probe passes and the UI batch are not recorded. The pointers in the records identify objects
// for comparison; they are not kept alive. Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/Mesh.h"
#include "platform/Texture.h"
#include "platform/render/DrawList.h"

namespace Platform {

class Camera;
class Engine;
class MeshRenderer;

struct NullMeshUpload {
    const Mesh* mesh = nullptr;
    std::string name;
    size_t vertices = 0;
    size_t indices = 0;  // over all sub-meshes
    size_t subMeshes = 0;
    uint64_t revision = 0;
};

struct NullTextureUpload {
    const Texture* texture = nullptr;
    std::string name;
    int width = 0, height = 0;
    uint64_t revision = 0;
};

struct NullDrawCall {
    const Camera* camera = nullptr;
    const MeshRenderer* renderer = nullptr;
    std::string object;  // the renderer's scene object name
    int layer = 0;
    const Mesh* mesh = nullptr;
    size_t subMesh = 0;
    uint32_t indexCount = 0;  // of the level drawn
    size_t level = 0;         // 0: the full mesh; k: the mesh's DetailLevels()[k - 1]
    std::string shader;
    std::set<std::string> keywords;
    // "_MainTex", "_MainTex2", "_SpecTex", "_GlossTex" that hold a texture with pixels.
    std::map<std::string, const Texture*> textures;
    bool transparent = false;
    bool outline = false;  // the highlight pass
};

class NullRenderDevice {
public:
    NullRenderDevice() = default;
    ~NullRenderDevice();
    NullRenderDevice(const NullRenderDevice&) = delete;
    NullRenderDevice& operator=(const NullRenderDevice&) = delete;

    // Records a frame in the engine's render phase; detach (or destroy) before the engine goes.
    void Attach(Engine& engine);
    void Detach();
    // Records one frame of this engine now (what the render phase does when attached).
    void RenderFrame(Engine& engine);

    // The last recorded frame.
    const std::vector<NullDrawCall>& Draws() const { return draws_; }
    std::vector<NullDrawCall> DrawsOf(const std::string& objectName) const;
    long Triangles() const;  // index counts / 3 over Draws(), outline pass included
    int FramesRendered() const { return frames_; }

    // Since construction or the last ClearUploads().
    const std::vector<NullMeshUpload>& MeshUploads() const { return meshUploads_; }
    const std::vector<NullTextureUpload>& TextureUploads() const { return textureUploads_; }
    void ClearUploads();
    // Meshes and textures the device holds copies of after the last frame.
    size_t ResidentMeshes() const { return meshes_.size(); }
    size_t ResidentTextures() const { return textures_.size(); }

    // As RenderSettings::detailPixelError of the GL renderer.
    float detailPixelError = kDefaultDetailPixelError;

private:
    template <class T>
    struct Resident {
        std::weak_ptr<T> owner;
        uint64_t revision = 0;
    };
    void Sweep();
    void UseMesh(const std::shared_ptr<Mesh>& mesh);
    const Texture* UseTexture(const std::shared_ptr<Texture>& texture);

    Engine* engine_ = nullptr;
    int hook_ = 0;
    int frames_ = 0;
    std::vector<NullDrawCall> draws_;
    std::vector<NullMeshUpload> meshUploads_;
    std::vector<NullTextureUpload> textureUploads_;
    std::map<const Mesh*, Resident<Mesh>> meshes_;
    std::map<const Texture*, Resident<Texture>> textures_;
    DetailChooser detail_;
};

}  // namespace Platform
