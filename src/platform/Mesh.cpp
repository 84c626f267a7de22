#include "platform/Mesh.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <string>

#include "platform/Log.h"

namespace Platform {

namespace {

std::atomic<uint64_t> g_nextRevision{1};

uint64_t NextRevision() { return g_nextRevision.fetch_add(1, std::memory_order_relaxed); }

Vector3 SafeNormalize(const Vector3& v) {
    float lengthSquared = glm::dot(v, v);
    if (!(lengthSquared > 0.0f) || !std::isfinite(lengthSquared)) {
        return Vector3(0.0f);
    }
    return v / std::sqrt(lengthSquared);
}

// Some unit vector perpendicular to n (n is a unit vector or zero).
Vector3 AnyPerpendicular(const Vector3& n) {
    Vector3 axis = std::fabs(n.x) < 0.9f ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
    Vector3 t = SafeNormalize(axis - n * glm::dot(n, axis));
    return t == Vector3(0.0f) ? Vector3(1, 0, 0) : t;
}

}  // namespace

Mesh::Mesh() : revision_(NextRevision()), subMeshes_(1) {}

Mesh::Mesh(std::string name) : name_(std::move(name)), revision_(NextRevision()), subMeshes_(1) {}

Mesh::Mesh(const Mesh& other)
    : name_(other.name_),
      revision_(NextRevision()),
      vertices_(other.vertices_),
      normals_(other.normals_),
      uv_(other.uv_),
      tangents_(other.tangents_),
      subMeshes_(other.subMeshes_),
      bounds_(other.bounds_) {}

Mesh& Mesh::operator=(const Mesh& other) {
    if (this != &other) {
        name_ = other.name_;
        vertices_ = other.vertices_;
        normals_ = other.normals_;
        uv_ = other.uv_;
        tangents_ = other.tangents_;
        subMeshes_ = other.subMeshes_;
        bounds_ = other.bounds_;
        Touch();
    }
    return *this;
}

Mesh::Mesh(Mesh&& other) noexcept
    : name_(std::move(other.name_)),
      revision_(NextRevision()),
      vertices_(std::move(other.vertices_)),
      normals_(std::move(other.normals_)),
      uv_(std::move(other.uv_)),
      tangents_(std::move(other.tangents_)),
      subMeshes_(std::move(other.subMeshes_)),
      bounds_(other.bounds_) {
    other.Clear();
}

Mesh& Mesh::operator=(Mesh&& other) noexcept {
    if (this != &other) {
        name_ = std::move(other.name_);
        vertices_ = std::move(other.vertices_);
        normals_ = std::move(other.normals_);
        uv_ = std::move(other.uv_);
        tangents_ = std::move(other.tangents_);
        subMeshes_ = std::move(other.subMeshes_);
        bounds_ = other.bounds_;
        other.Clear();
        Touch();
    }
    return *this;
}

void Mesh::Touch() { revision_ = NextRevision(); }

void Mesh::SetName(std::string name) {
    name_ = std::move(name);
    Touch();
}

void Mesh::Clear() {
    vertices_.clear();
    normals_.clear();
    uv_.clear();
    tangents_.clear();
    subMeshes_.assign(1, {});
    bounds_ = {};
    Touch();
}

void Mesh::SetVertices(std::vector<Vector3> vertices) {
    vertices_ = std::move(vertices);
    Touch();
}

void Mesh::SetNormals(std::vector<Vector3> normals) {
    normals_ = std::move(normals);
    Touch();
}

void Mesh::SetUV(std::vector<Vector2> uv) {
    uv_ = std::move(uv);
    Touch();
}

void Mesh::SetTangents(std::vector<Vector4> tangents) {
    tangents_ = std::move(tangents);
    Touch();
}

void Mesh::SetSubMeshCount(size_t count) {
    subMeshes_.resize(count);
    Touch();
}

bool Mesh::SetTriangles(std::vector<uint32_t> indices, size_t subMesh) {
    if (indices.size() % 3 != 0) {
        Log::Error("[Mesh.SetTriangles] " + name_ + ": index count " + std::to_string(indices.size()) +
                   " is not a multiple of 3");
        return false;
    }
    const size_t vertexCount = vertices_.size();
    for (uint32_t index : indices) {
        if (index >= vertexCount) {
            Log::Error("[Mesh.SetTriangles] " + name_ + ": index " + std::to_string(index) +
                       " out of range for " + std::to_string(vertexCount) + " vertices");
            return false;
        }
    }
    if (subMesh >= subMeshes_.size()) {
        subMeshes_.resize(subMesh + 1);
    }
    subMeshes_[subMesh] = std::move(indices);
    RecalculateBounds();
    Touch();
    return true;
}

const std::vector<uint32_t>& Mesh::GetTriangles(size_t subMesh) const {
    static const std::vector<uint32_t> empty;
    return subMesh < subMeshes_.size() ? subMeshes_[subMesh] : empty;
}

std::vector<uint32_t> Mesh::GetAllTriangles() const {
    std::vector<uint32_t> all;
    all.reserve(GetTriangleCount() * 3);
    for (const auto& indices : subMeshes_) {
        all.insert(all.end(), indices.begin(), indices.end());
    }
    return all;
}

size_t Mesh::GetTriangleCount() const {
    size_t count = 0;
    for (const auto& indices : subMeshes_) {
        count += indices.size() / 3;
    }
    return count;
}

void Mesh::RecalculateNormals() {
    std::vector<Vector3> normals(vertices_.size(), Vector3(0.0f));
    const Vector3* v = vertices_.data();
    for (const auto& indices : subMeshes_) {
        const size_t n = indices.size();
        for (size_t i = 0; i + 2 < n; i += 3) {
            uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
            Vector3 faceNormal = glm::cross(v[b] - v[a], v[c] - v[a]);
            normals[a] += faceNormal;
            normals[b] += faceNormal;
            normals[c] += faceNormal;
        }
    }
    for (Vector3& normal : normals) {
        normal = SafeNormalize(normal);
    }
    normals_ = std::move(normals);
    Touch();
}

namespace {
Bounds BoxAround(const std::vector<Vector3>& points) {
    if (points.empty()) return {};
    Vector3 min(std::numeric_limits<float>::infinity());
    Vector3 max(-std::numeric_limits<float>::infinity());
    for (const Vector3& p : points) {
        min = glm::min(min, p);
        max = glm::max(max, p);
    }
    return Bounds::FromMinMax(min, max);
}
}  // namespace

void Mesh::RecalculateBounds() {
    bounds_ = BoxAround(vertices_);
    Touch();
}

const Bounds& Mesh::VertexBounds() const {
    if (vertexBoundsRevision_ != revision_) {
        vertexBounds_ = BoxAround(vertices_);
        vertexBoundsRevision_ = revision_;
    }
    return vertexBounds_;
}

void Mesh::RecalculateTangents() {
    const size_t count = vertices_.size();
    std::vector<Vector4> tangents(count);
    const bool hasNormals = HasNormals();
    if (!HasUV()) {
        for (size_t i = 0; i < count; ++i) {
            Vector3 n = hasNormals ? normals_[i] : Vector3(0, 1, 0);
            tangents[i] = Vector4(AnyPerpendicular(n), 1.0f);
        }
        tangents_ = std::move(tangents);
        Touch();
        return;
    }
    // Lengyel's method: accumulate per-triangle tangent and bitangent directions from the
    // texture-coordinate gradients, then orthogonalise against the normal.
    std::vector<Vector3> tan1(count, Vector3(0.0f));
    std::vector<Vector3> tan2(count, Vector3(0.0f));
    const Vector3* v = vertices_.data();
    const Vector2* w = uv_.data();
    for (const auto& indices : subMeshes_) {
        const size_t n = indices.size();
        for (size_t i = 0; i + 2 < n; i += 3) {
            uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
            Vector3 e1 = v[b] - v[a], e2 = v[c] - v[a];
            Vector2 d1 = w[b] - w[a], d2 = w[c] - w[a];
            float det = d1.x * d2.y - d2.x * d1.y;
            if (std::fabs(det) < 1e-20f) {
                continue;
            }
            float r = 1.0f / det;
            Vector3 sdir = (e1 * d2.y - e2 * d1.y) * r;
            Vector3 tdir = (e2 * d1.x - e1 * d2.x) * r;
            tan1[a] += sdir;
            tan1[b] += sdir;
            tan1[c] += sdir;
            tan2[a] += tdir;
            tan2[b] += tdir;
            tan2[c] += tdir;
        }
    }
    for (size_t i = 0; i < count; ++i) {
        Vector3 n = hasNormals ? normals_[i] : Vector3(0, 1, 0);
        Vector3 t = SafeNormalize(tan1[i] - n * glm::dot(n, tan1[i]));
        if (t == Vector3(0.0f)) {
            t = AnyPerpendicular(n);
        }
        float handedness = glm::dot(glm::cross(n, t), tan2[i]) < 0.0f ? -1.0f : 1.0f;
        tangents[i] = Vector4(t, handedness);
    }
    tangents_ = std::move(tangents);
    Touch();
}

void Mesh::CombineMeshes(std::span<const CombineInstance> pieces, bool mergeSubMeshes) {
    bool anyNormals = false, anyUV = false, anyTangents = false;
    for (const CombineInstance& piece : pieces) {
        if (piece.mesh) {
            anyNormals = anyNormals || piece.mesh->HasNormals();
            anyUV = anyUV || piece.mesh->HasUV();
            anyTangents = anyTangents || piece.mesh->HasTangents();
        }
    }
    std::vector<Vector3> vertices, normals;
    std::vector<Vector2> uv;
    std::vector<Vector4> tangents;
    std::vector<std::vector<uint32_t>> subMeshes;
    if (mergeSubMeshes) {
        subMeshes.resize(1);
    }
    for (const CombineInstance& piece : pieces) {
        const Mesh* mesh = piece.mesh.get();
        if (mesh == nullptr || piece.subMeshIndex >= mesh->GetSubMeshCount()) {
            Log::Warning("[Mesh.CombineMeshes] " + name_ + ": skipped a piece without that mesh or sub-mesh");
            continue;
        }
        const uint32_t base = static_cast<uint32_t>(vertices.size());
        const glm::mat3 linear(piece.transform);
        const glm::mat3 normalMatrix = glm::transpose(glm::inverse(linear));
        for (const Vector3& p : mesh->vertices_) {
            vertices.push_back(Vector3(piece.transform * Vector4(p, 1.0f)));
        }
        const size_t count = mesh->vertices_.size();
        if (anyNormals) {
            for (size_t i = 0; i < count; ++i) {
                normals.push_back(mesh->HasNormals() ? SafeNormalize(normalMatrix * mesh->normals_[i]) : Vector3(0.0f));
            }
        }
        if (anyUV) {
            for (size_t i = 0; i < count; ++i) {
                uv.push_back(mesh->HasUV() ? mesh->uv_[i] : Vector2(0.0f));
            }
        }
        if (anyTangents) {
            for (size_t i = 0; i < count; ++i) {
                if (mesh->HasTangents()) {
                    const Vector4& t = mesh->tangents_[i];
                    tangents.push_back(Vector4(SafeNormalize(linear * Vector3(t)), t.w));
                } else {
                    tangents.push_back(Vector4(0.0f));
                }
            }
        }
        std::vector<uint32_t>& target = mergeSubMeshes ? subMeshes[0] : subMeshes.emplace_back();
        for (uint32_t index : mesh->subMeshes_[piece.subMeshIndex]) {
            target.push_back(base + index);
        }
    }
    if (subMeshes.empty()) {
        subMeshes.resize(1);
    }
    vertices_ = std::move(vertices);
    normals_ = std::move(normals);
    uv_ = std::move(uv);
    tangents_ = std::move(tangents);
    subMeshes_ = std::move(subMeshes);
    RecalculateBounds();
}

}  // namespace Platform
