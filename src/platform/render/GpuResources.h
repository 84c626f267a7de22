#pragma once
// GPU copies of CPU meshes and textures: uploaded on first use, uploaded again when the
// object's revision changed, and freed once the owner (the last shared_ptr) is gone (swept once
// per frame). Only with a current GL context.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/Mesh.h"
#include "platform/Texture.h"

namespace Platform {

struct GpuMesh {
    uint32_t vao = 0, vbo = 0, ibo = 0;
    struct Range {
        uint32_t first, count;
    };
    std::vector<Range> subMeshes;
    uint64_t revision = 0;
};

class GpuResources {
public:
    ~GpuResources();
    const GpuMesh* Mesh(const std::shared_ptr<Platform::Mesh>& mesh);
    uint32_t Texture(const std::shared_ptr<Platform::Texture>& texture);
    // Whether the texture (uploaded as with Texture()) has see-through texels (alpha below 250).
    bool SeeThrough(const std::shared_ptr<Platform::Texture>& texture);
    // 1 x 1 white, for texture slots a material leaves empty.
    uint32_t White();
    void Sweep();
    size_t MeshCount() const { return meshes_.size(); }
    size_t TextureCount() const { return textures_.size(); }
    uint64_t UploadCount() const { return uploads_; }

private:
    struct MeshEntry {
        std::weak_ptr<Platform::Mesh> owner;
        GpuMesh gpu;
    };
    struct TextureEntry {
        std::weak_ptr<Platform::Texture> owner;
        uint32_t id = 0;
        uint64_t revision = 0;
        int width = 0, height = 0;
        bool seeThrough = false;
    };
    std::map<const Platform::Mesh*, MeshEntry> meshes_;
    std::map<const Platform::Texture*, TextureEntry> textures_;
    uint32_t white_ = 0;
    uint64_t uploads_ = 0;
};

}  // namespace Platform
