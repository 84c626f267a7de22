#pragma once
// CPU-side triangle mesh: vertex attributes, sub-meshes with index lists, bounds.
//
// No GPU state lives here. Every change bumps GetRevision() to a value no mesh has had before,
// so a renderer that remembers (mesh, revision) knows when to upload again. An attribute other
// than the positions counts as present only when it has one entry per vertex.
// Meshes are shared through std::shared_ptr; one mesh is used from one thread at a time.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/Math.h"

namespace Platform {

// Axis-aligned box, stored as centre and half size.
struct Bounds {
    Vector3 center{0.0f};
    Vector3 extents{0.0f};

    Vector3 Min() const { return center - extents; }
    Vector3 Max() const { return center + extents; }
    Vector3 Size() const { return extents * 2.0f; }
    static Bounds FromMinMax(const Vector3& min, const Vector3& max) {
        return {(min + max) * 0.5f, (max - min) * 0.5f};
    }
};

class Mesh;

// A coarser version of a mesh: the same vertices and sub-meshes, fewer triangles.
struct MeshDetailLevel {
    std::vector<std::vector<uint32_t>> subMeshes;  // indices per sub-mesh, as GetTriangles
    // How far this level's surface may lie from the full mesh's, in the mesh's own units (the
    // simplifier's estimate, summed over the levels it was made from).
    float error = 0;
    size_t triangles = 0;
};

// One piece of a CombineMeshes call: a sub-mesh of a mesh placed by a transform.
struct CombineInstance {
    std::shared_ptr<const Mesh> mesh;
    size_t subMeshIndex = 0;
    Matrix4 transform{1.0f};
};

class Mesh {
public:
    Mesh();
    explicit Mesh(std::string name);
    // A copy is a mesh of its own: same data, a new revision.
    Mesh(const Mesh& other);
    Mesh& operator=(const Mesh& other);
    Mesh(Mesh&& other) noexcept;
    Mesh& operator=(Mesh&& other) noexcept;

    const std::string& GetName() const { return name_; }
    void SetName(std::string name);

    // Increases with every change; unique across all meshes of the process.
    uint64_t GetRevision() const { return revision_; }

    // Removes vertices, attributes and sub-meshes (one empty sub-mesh remains).
    void Clear();

    void SetVertices(std::vector<Vector3> vertices);
    const std::vector<Vector3>& GetVertices() const { return vertices_; }
    size_t GetVertexCount() const { return vertices_.size(); }

    void SetNormals(std::vector<Vector3> normals);
    const std::vector<Vector3>& GetNormals() const { return normals_; }
    bool HasNormals() const { return !vertices_.empty() && normals_.size() == vertices_.size(); }

    void SetUV(std::vector<Vector2> uv);
    const std::vector<Vector2>& GetUV() const { return uv_; }
    bool HasUV() const { return !vertices_.empty() && uv_.size() == vertices_.size(); }

    // xyz = tangent, w = +1 or -1: the bitangent is cross(normal, tangent) * w.
    void SetTangents(std::vector<Vector4> tangents);
    const std::vector<Vector4>& GetTangents() const { return tangents_; }
    bool HasTangents() const { return !vertices_.empty() && tangents_.size() == vertices_.size(); }

    // Growing adds empty sub-meshes; shrinking drops the last ones.
    void SetSubMeshCount(size_t count);
    size_t GetSubMeshCount() const { return subMeshes_.size(); }

    // Three indices per triangle; a triangle is front-facing when its corners run clockwise as
    // seen by the viewer. Sets the vertices first: indices past the vertex count, or a count
    // that is not a multiple of three, are refused with a log line and leave the mesh as it was.
    // A sub-mesh index at or past the count grows the count. Bounds are recalculated.
    bool SetTriangles(std::vector<uint32_t> indices, size_t subMesh);
    const std::vector<uint32_t>& GetTriangles(size_t subMesh) const;
    // All sub-meshes' indices, in sub-mesh order.
    std::vector<uint32_t> GetAllTriangles() const;
    size_t GetTriangleCount() const;

    // Per vertex: the normalised sum of the area-weighted normals cross(b - a, c - a) of the
    // triangles using it. A vertex no triangle uses gets (0, 0, 0).
    void RecalculateNormals();
    // Box around the vertices (all zero for an empty mesh).
    void RecalculateBounds();
    // From positions, normals and texture coordinates; without texture coordinates each
    // tangent is some unit vector perpendicular to the normal.
    void RecalculateTangents();
    const Bounds& GetBounds() const { return bounds_; }
    // The box of the vertices as they are now: GetBounds follows SetTriangles and
    // RecalculateBounds only, this follows every change (worked out once per revision).
    const Bounds& VertexBounds() const;

    // Coarser levels of detail, finest first: each has fewer triangles and at least the error of
    // the one before. Every sub-mesh is simplified on its own (its material stays with it) and
    // only the indices change, so attribute seams, where vertices share a position, are kept;
    // where several sub-meshes have triangles, their borders stay put, so no gap opens between
    // them. None for meshes of fewer than kDetailMinTriangles triangles, or when simplifying
    // gains nothing, and for meshes with a normal more than 30 degrees from one of its
    // triangles' own (the simplifier weighs positions only, so shading that does not follow the
    // faces would change). Worked out on the first call for each revision.
    const std::vector<MeshDetailLevel>& DetailLevels() const;
    static constexpr size_t kDetailMinTriangles = 256;
    static constexpr float kDetailNormalCos = 0.866f;  // cos 30 degrees

    // Replaces this mesh by the given pieces in their world placement. With mergeSubMeshes all
    // indices go into one sub-mesh, otherwise each piece becomes its own sub-mesh. An attribute
    // that some piece lacks is filled with zeros for its vertices. Pieces without a mesh or with
    // a sub-mesh index out of range are skipped with a log line.
    void CombineMeshes(std::span<const CombineInstance> pieces, bool mergeSubMeshes = true);

private:
    void Touch();

    std::string name_;
    uint64_t revision_ = 0;
    std::vector<Vector3> vertices_;
    std::vector<Vector3> normals_;
    std::vector<Vector2> uv_;
    std::vector<Vector4> tangents_;
    std::vector<std::vector<uint32_t>> subMeshes_;
    Bounds bounds_;
    mutable Bounds vertexBounds_;
    mutable uint64_t vertexBoundsRevision_ = 0;  // no mesh has revision 0
    mutable std::vector<MeshDetailLevel> detailLevels_;
    mutable uint64_t detailLevelsRevision_ = 0;
};

}  // namespace Platform
