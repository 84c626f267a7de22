/*
 * Keeps GL buffers and textures in step with the CPU meshes and textures that are drawn. Entries
 * are found by object address; the weak owner tells a live object from a new one at a reused
 * address, and the revision tells whether its data changed. Mesh() fills the vertex buffer and
 * level 0, and MeshLevel() goes through it first, then adds the requested level's indices over the
 * same vertices. Sweep() frees entries whose owner has expired, which ends the life of pointers
 * handed out into them.
 */
#include "platform/render/GpuResources.h"

#include <algorithm>

#include <GLES3/gl3.h>

#include "platform/render/GLContext.h"

namespace Platform {

namespace {
void FreeLevel(GpuMesh::Level& l) {
    if (l.vao) glDeleteVertexArrays(1, &l.vao);
    if (l.ibo) glDeleteBuffers(1, &l.ibo);
    // Resetting to an empty level clears the vao, which is what marks a level as not uploaded.
    l = GpuMesh::Level{};
}

void FreeMesh(GpuMesh& g) {
    for (GpuMesh::Level& l : g.levels) FreeLevel(l);
    if (g.vbo) glDeleteBuffers(1, &g.vbo);
    g = GpuMesh{};
}

// Fills a level's vertex array (interleaved position, normal, uv: 8 floats per vertex) and its
// index buffer from the sub-meshes' index lists.
void UploadLevel(GpuMesh::Level& l, uint32_t vbo, const std::vector<const std::vector<uint32_t>*>& subMeshes) {
    // The vertex array and index buffer are made together, so one test covers both; a later upload
    // refills the same pair.
    if (!l.vao) {
        glGenVertexArrays(1, &l.vao);
        glGenBuffers(1, &l.ibo);
    }
    std::vector<uint32_t> indices;
    l.subMeshes.clear();
    for (const std::vector<uint32_t>* t : subMeshes) {
        // Ranges count indices, not bytes: sub-meshes of 36 and 12 indices become {0, 36} and {36,
        // 12} in the shared buffer.
        l.subMeshes.push_back({static_cast<uint32_t>(indices.size()), static_cast<uint32_t>(t->size())});
        indices.insert(indices.end(), t->begin(), t->end());
    }
    glBindVertexArray(l.vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    // The index buffer binding is part of the vertex array's state, so this has to come after
    // glBindVertexArray; bound earlier, it would change whichever array was current.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, l.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
    // With 4-byte floats a vertex takes 32 bytes: position at 0, normal at 12, uv at 24. The
    // layout must match the packing in Mesh().
    const GLsizei stride = 8 * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
    // Unbinding keeps later index buffer binds from altering this level.
    glBindVertexArray(0);
}
}  // namespace

GpuResources::~GpuResources() {
    // GL deletes need a current context; without one the destructor makes no GL calls.
    if (!GLContext::HasCurrent()) return;
    for (auto& [k, e] : meshes_) FreeMesh(e.gpu);
    for (auto& [k, e] : textures_) glDeleteTextures(1, &e.id);
    if (white_) glDeleteTextures(1, &white_);
}

const GpuMesh* GpuResources::Mesh(const std::shared_ptr<Platform::Mesh>& mesh) {
    if (!mesh || mesh->GetVertexCount() == 0) return nullptr;
    MeshEntry& e = meshes_[mesh.get()];
    // A different or expired owner means the address was reused, so the old object's buffers go
    // before the entry is taken over. A new entry has an empty owner and passes through here too.
    if (e.owner.lock() != mesh) {
        FreeMesh(e.gpu);
        e.owner = mesh;
    }
    if (e.gpu.vbo && e.gpu.revision == mesh->GetRevision()) return &e.gpu;
    if (!e.gpu.vbo) glGenBuffers(1, &e.gpu.vbo);
    // Interleaved position, normal, uv (8 floats per vertex).
    const auto& v = mesh->GetVertices();
    bool hasN = mesh->HasNormals(), hasUV = mesh->HasUV();
    // Starting from zeros leaves the normal or uv at 0 when the mesh has none, so the vertex
    // layout is the same for any mesh.
    std::vector<float> data(v.size() * 8, 0.0f);
    for (size_t i = 0; i < v.size(); ++i) {
        float* d = &data[i * 8];
        d[0] = v[i].x, d[1] = v[i].y, d[2] = v[i].z;
        if (hasN) d[3] = mesh->GetNormals()[i].x, d[4] = mesh->GetNormals()[i].y, d[5] = mesh->GetNormals()[i].z;
        if (hasUV) d[6] = mesh->GetUV()[i].x, d[7] = mesh->GetUV()[i].y;
    }
    glBindBuffer(GL_ARRAY_BUFFER, e.gpu.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
    // The levels of the old revision are gone with it; the full mesh's indices go up at once.
    for (size_t k = 1; k < e.gpu.levels.size(); ++k) FreeLevel(e.gpu.levels[k]);
    // After a change this keeps level 0 with its GL names for refilling; on a first upload it
    // creates the empty level 0.
    e.gpu.levels.resize(1);
    std::vector<const std::vector<uint32_t>*> subMeshes;
    for (size_t s = 0; s < mesh->GetSubMeshCount(); ++s) subMeshes.push_back(&mesh->GetTriangles(s));
    UploadLevel(e.gpu.levels[0], e.gpu.vbo, subMeshes);
    e.gpu.revision = mesh->GetRevision();
    ++uploads_;
    return &e.gpu;
}

const GpuMesh::Level* GpuResources::MeshLevel(const std::shared_ptr<Platform::Mesh>& mesh, size_t level) {
    // This call also brings the vertices up to date and drops the detail levels of an older
    // revision, so a level that still has a vao below is current.
    const GpuMesh* gpu = Mesh(mesh);
    if (!gpu) return nullptr;
    GpuMesh& g = meshes_[mesh.get()].gpu;
    if (level == 0) return &g.levels[0];
    const std::vector<MeshDetailLevel>& levels = mesh->DetailLevels();
    // Detail levels count from 1 here: with two of them, 1 and 2 are valid and 3 gives null.
    if (level > levels.size()) return nullptr;
    // Asking for level 3 first also creates 1 and 2, which stay empty until they are asked for.
    if (g.levels.size() <= level) g.levels.resize(level + 1);
    GpuMesh::Level& l = g.levels[level];
    if (!l.vao) {
        std::vector<const std::vector<uint32_t>*> subMeshes;
        for (const auto& t : levels[level - 1].subMeshes) subMeshes.push_back(&t);
        UploadLevel(l, g.vbo, subMeshes);
        ++uploads_;
    }
    return &l;
}

uint32_t GpuResources::Texture(const std::shared_ptr<Platform::Texture>& texture) {
    if (!texture || texture->GetWidth() <= 0 || texture->GetHeight() <= 0) return White();
    TextureEntry& e = textures_[texture.get()];
    // As with meshes, a reused address must not inherit the old texture's id, size or revision.
    if (e.owner.lock() != texture) {
        if (e.id) glDeleteTextures(1, &e.id);
        e = TextureEntry{};
        e.owner = texture;
    }
    if (e.id && e.revision == texture->GetRevision()) return e.id;
    if (!e.id) glGenTextures(1, &e.id);
    // An upload leaves the texture bound on whichever unit is active, so a caller should fetch its
    // ids before binding textures for a draw.
    glBindTexture(GL_TEXTURE_2D, e.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // When the size is the same as at the last upload, the pixels are replaced in the existing
    // storage; a changed size needs new storage.
    if (e.width == texture->GetWidth() && e.height == texture->GetHeight() && e.revision != 0)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, e.width, e.height, GL_RGBA, GL_UNSIGNED_BYTE, texture->GetPixels().data());
    else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture->GetWidth(), texture->GetHeight(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     texture->GetPixels().data());
    // Mipmaps are built from the level just uploaded, so this must follow it. Without them the
    // filter has to be plain linear, since a mipmap filter would leave the texture incomplete.
    bool mips = texture->GetMipmaps();
    if (mips) glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mips ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    e.revision = texture->GetRevision();
    // Scanned once per upload so that SeeThrough() need not read the pixels again. An alpha of 249
    // counts, 250 does not.
    e.seeThrough = std::any_of(texture->GetPixels().begin(), texture->GetPixels().end(),
                               [](const Color32& c) { return c.a < 250; });
    e.width = texture->GetWidth();
    e.height = texture->GetHeight();
    ++uploads_;
    return e.id;
}

bool GpuResources::SeeThrough(const std::shared_ptr<Platform::Texture>& texture) {
    // Texture() is called for its effect: it refreshes the flag before it is read. A texture
    // without a size gets the white one and no entry, so the lookup below answers false.
    if (!texture || !Texture(texture)) return false;
    auto it = textures_.find(texture.get());
    return it != textures_.end() && it->second.seeThrough;
}

uint32_t GpuResources::White() {
    // Made on first use, when a context is current, and shared from then on.
    if (!white_) {
        glGenTextures(1, &white_);
        glBindTexture(GL_TEXTURE_2D, white_);
        const uint8_t px[4] = {255, 255, 255, 255};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    return white_;
}

void GpuResources::Sweep() {
    for (auto it = meshes_.begin(); it != meshes_.end();) {
        // The objects are already gone here, so the keys are dangling addresses and must not be
        // dereferenced.
        if (it->second.owner.expired()) {
            FreeMesh(it->second.gpu);
            it = meshes_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (it->second.owner.expired()) {
            glDeleteTextures(1, &it->second.id);
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace Platform
