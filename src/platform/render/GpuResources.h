#pragma once
// GPU copies of CPU meshes and textures: uploaded on first use, uploaded again when the
// object's revision changed, and freed once the owner (the last shared_ptr) is gone (swept once
// per frame). Only with a current GL context.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "platform/Mesh.h"
#include "platform/Texture.h"

namespace Platform {

struct GpuMesh {
    struct Range {
        uint32_t first, count;
    };
    // One level of detail: a vertex array over the mesh's vertex buffer and the level's own
    // index buffer, with where each sub-mesh's indices lie in it.
    struct Level {
        uint32_t vao = 0, ibo = 0;
        std::vector<Range> subMeshes;
    };
    uint32_t vbo = 0;
    // [0] the full mesh; [k] the mesh's DetailLevels()[k - 1], uploaded when first drawn (a vao
    // of 0 until then). A deque: a level handed out stays where it is while others are added.
    std::deque<Level> levels;
    uint64_t revision = 0;
};

class GpuResources {
public:
    ~GpuResources();
    // The vertices and the full mesh's indices, uploaded again when the revision changed.
    const GpuMesh* Mesh(const std::shared_ptr<Platform::Mesh>& mesh);
    // A level of detail (0: the full mesh; see DetailLevelFor), its indices uploaded once per
    // level and revision; null without a mesh or such a level.
    const GpuMesh::Level* MeshLevel(const std::shared_ptr<Platform::Mesh>& mesh, size_t level);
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
