#include "platform/Mesh.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <tuple>

#include <meshoptimizer.h>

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

namespace {

using SubMeshIndices = std::vector<std::vector<uint32_t>>;

uint64_t EdgeKey(uint32_t a, uint32_t b) { return (static_cast<uint64_t>(a) << 32) | b; }

// The edges, between welded positions, that only one side's triangles have: the mesh's open
// borders, and any gap between pieces that should meet.
std::vector<std::pair<uint32_t, uint32_t>> OpenEdges(const SubMeshIndices& subMeshes, const std::vector<uint32_t>& position) {
    std::vector<uint64_t> edges;
    for (const auto& indices : subMeshes)
        for (size_t t = 0; t + 2 < indices.size(); t += 3)
            for (int e = 0; e < 3; ++e) {
                const uint32_t a = position[indices[t + e]], b = position[indices[t + (e + 1) % 3]];
                if (a != b) edges.push_back(EdgeKey(a, b));
            }
    std::sort(edges.begin(), edges.end());
    std::vector<std::pair<uint32_t, uint32_t>> open;
    for (uint64_t e : edges) {
        const uint32_t a = static_cast<uint32_t>(e >> 32), b = static_cast<uint32_t>(e);
        if (!std::binary_search(edges.begin(), edges.end(), EdgeKey(b, a))) open.emplace_back(a, b);
    }
    return open;
}

// meshopt_simplify on some triangles with only the vertices they use: their outline is a border
// (which the simplifier straightens where it is straight) rather than a seam to vertices it does
// not see. Returns the absolute error; `maxError` is absolute too.
// `local`: one entry per vertex of the mesh, all ~0u, left so.
float SimplifyAlone(const std::vector<uint32_t>& in, const std::vector<Vector3>& vertices, size_t target, float maxError,
                    std::vector<uint32_t>& out, std::vector<uint32_t>& local) {
    std::vector<uint32_t> global, indices;
    std::vector<Vector3> positions;
    for (uint32_t i : in) {
        if (local[i] == ~0u) {
            local[i] = static_cast<uint32_t>(global.size());
            global.push_back(i);
            positions.push_back(vertices[i]);
        }
        indices.push_back(local[i]);
    }
    for (uint32_t i : global) local[i] = ~0u;
    const float scale = meshopt_simplifyScale(&positions[0].x, positions.size(), sizeof(Vector3));
    if (!(scale > 0.0f)) {
        out = in;
        return 0;
    }
    std::vector<uint32_t> simplified(indices.size());
    float error = 0;
    simplified.resize(meshopt_simplify(simplified.data(), indices.data(), indices.size(), &positions[0].x, positions.size(),
                                       sizeof(Vector3), target, maxError / scale, 0, &error));
    out.clear();
    for (uint32_t i : simplified) out.push_back(global[i]);
    return error * scale;
}

}  // namespace

const std::vector<MeshDetailLevel>& Mesh::DetailLevels() const {
    if (detailLevelsRevision_ == revision_) return detailLevels_;
    detailLevelsRevision_ = revision_;
    detailLevels_.clear();
    const size_t full = GetTriangleCount();
    if (full < kDetailMinTriangles) return detailLevels_;
    for (const Vector3& p : vertices_)
        if (!std::isfinite(p.x + p.y + p.z)) return detailLevels_;
    // SetVertices alone may leave indices past the end for a while.
    for (const auto& indices : subMeshes_)
        for (uint32_t i : indices)
            if (i >= vertices_.size()) return detailLevels_;
    // The simplifier weighs positions only: a vertex's normal follows it only where the normals
    // follow the faces. Normals far from their triangles' own (a box with rounded-off shading,
    // whose flat faces would lose the shading that their inner vertices carry) leave the mesh
    // in full.
    if (HasNormals())
        for (const auto& indices : subMeshes_)
            for (size_t t = 0; t + 2 < indices.size(); t += 3) {
                const Vector3& a = vertices_[indices[t]];
                const Vector3 face = glm::cross(vertices_[indices[t + 1]] - a, vertices_[indices[t + 2]] - a);
                const float area = glm::length(face);
                if (!(area > 0.0f)) continue;
                for (int c = 0; c < 3; ++c) {
                    const Vector3& n = normals_[indices[t + c]];
                    // Either way round: some loaders wind against their normals.
                    if (std::fabs(glm::dot(face, n)) < kDetailNormalCos * area * glm::length(n)) return detailLevels_;
                }
            }
    // The simplifier works and reports in units of the mesh's largest extent.
    const float* positions = &vertices_[0].x;
    const float scale = meshopt_simplifyScale(positions, vertices_.size(), sizeof(Vector3));
    if (!(scale > 0.0f) || !std::isfinite(scale)) return detailLevels_;

    // Two ways to simplify a step.
    //
    // Piece by piece: each piece of triangles joined by shared vertices (a face of a hard-edged
    // model, a part of one material) alone, its outline free to straighten. A box split into
    // many triangles goes to its twelve this way, which the simplifier cannot do when it sees
    // the faces' shared positions as seams meeting at corners. Taken only when the pieces still
    // meet everywhere they met before (no open edge between positions that had none).
    //
    // All at once: the simplifier keeps every attribute seam (vertices sharing a position)
    // closed. Sub-meshes on vertices of their own (most exporters split the vertices per
    // material) are simplified together and each triangle goes back to the sub-mesh of its
    // vertices; sub-meshes that share vertices are simplified one by one with their borders
    // kept, so that no gap opens between them.
    constexpr uint32_t kNone = ~0u, kShared = ~0u - 1;
    std::vector<uint32_t> owner(vertices_.size(), kNone);
    size_t filled = 0;
    for (size_t s = 0; s < subMeshes_.size(); ++s) {
        filled += subMeshes_[s].empty() ? 0 : 1;
        for (uint32_t i : subMeshes_[s]) owner[i] = owner[i] == kNone || owner[i] == s ? static_cast<uint32_t>(s) : kShared;
    }
    const bool together = std::find(owner.begin(), owner.end(), kShared) == owner.end();
    const unsigned options = !together && filled > 1 ? meshopt_SimplifyLockBorder : 0;

    // Welded positions, and those on the full mesh's open edges.
    std::vector<uint32_t> position(vertices_.size());
    {
        std::vector<uint32_t> order(vertices_.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
        auto key = [&](uint32_t i) { return std::tie(vertices_[i].x, vertices_[i].y, vertices_[i].z); };
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return key(a) < key(b); });
        for (size_t k = 0; k < order.size(); ++k)
            position[order[k]] = k > 0 && vertices_[order[k]] == vertices_[order[k - 1]] ? position[order[k - 1]] : order[k];
    }
    std::vector<char> openPosition(vertices_.size(), 0);
    for (const auto& [a, b] : OpenEdges(subMeshes_, position)) openPosition[a] = openPosition[b] = 1;
    auto closed = [&](const SubMeshIndices& level) {
        for (const auto& [a, b] : OpenEdges(level, position))
            if (!openPosition[a] || !openPosition[b]) return false;
        return true;
    };

    // Pieces: triangles joined through shared vertices (within one sub-mesh when together).
    std::vector<uint32_t> parent(vertices_.size()), local(vertices_.size(), ~0u);
    auto root = [&](uint32_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    auto piecewise = [&](const SubMeshIndices& from, size_t divisor, float maxError, SubMeshIndices& out) {
        for (size_t i = 0; i < parent.size(); ++i) parent[i] = static_cast<uint32_t>(i);
        for (const auto& indices : from)
            for (size_t t = 0; t + 2 < indices.size(); t += 3)
                for (int c = 1; c < 3; ++c) parent[root(indices[t + c])] = root(indices[t]);
        float error = 0;
        out.assign(from.size(), {});
        for (size_t s = 0; s < from.size(); ++s) {
            std::map<uint32_t, std::vector<uint32_t>> pieces;
            for (size_t t = 0; t + 2 < from[s].size(); t += 3) {
                auto& piece = pieces[root(from[s][t])];
                piece.insert(piece.end(), from[s].begin() + static_cast<std::ptrdiff_t>(t),
                             from[s].begin() + static_cast<std::ptrdiff_t>(t + 3));
            }
            for (const auto& [r, piece] : pieces) {
                std::vector<uint32_t> simplified = piece;
                if (divisor) {
                    if (piece.size() >= 6)
                        error = std::max(error, SimplifyAlone(piece, vertices_, piece.size() / (3 * divisor) * 3, maxError, simplified, local));
                } else {
                    // As far as it goes: another run often takes what the first left behind.
                    float sum = 0;
                    for (int run = 0; run < 4 && simplified.size() >= 6; ++run) {
                        std::vector<uint32_t> next;
                        sum += SimplifyAlone(simplified, vertices_, 0, maxError, next, local);
                        const bool shrank = next.size() < simplified.size();
                        simplified = std::move(next);
                        if (!shrank) break;
                    }
                    error = std::max(error, sum);
                }
                out[s].insert(out[s].end(), simplified.begin(), simplified.end());
            }
        }
        return error;
    };
    auto atOnce = [&](const SubMeshIndices& from, size_t divisor, float maxError, SubMeshIndices& out) {
        float error = 0;
        auto simplify = [&](const std::vector<uint32_t>& in, std::vector<uint32_t>& result) {
            if (in.size() < 6) {
                result = in;
                return;
            }
            result.resize(in.size());
            float e = 0;
            result.resize(meshopt_simplify(result.data(), in.data(), in.size(), positions, vertices_.size(), sizeof(Vector3),
                                           divisor ? in.size() / (3 * divisor) * 3 : 0, maxError / scale, options, &e));
            error = std::max(error, e * scale);
        };
        out.assign(from.size(), {});
        if (together) {
            std::vector<uint32_t> all, simplified;
            for (const auto& indices : from) all.insert(all.end(), indices.begin(), indices.end());
            simplify(all, simplified);
            for (size_t t = 0; t + 2 < simplified.size(); t += 3)
                out[owner[simplified[t]]].insert(out[owner[simplified[t]]].end(),
                                                  simplified.begin() + static_cast<std::ptrdiff_t>(t),
                                                  simplified.begin() + static_cast<std::ptrdiff_t>(t + 3));
        } else {
            for (size_t s = 0; s < from.size(); ++s) simplify(from[s], out[s]);
        }
        return error;
    };
    auto count = [](const SubMeshIndices& level) {
        size_t n = 0;
        for (const auto& indices : level) n += indices.size() / 3;
        return n;
    };

    // The first level goes as far as it can without visible change (flat faces to their
    // outlines; the simplifier's float quadrics report a few 1e-4 of the size for collapses
    // that change nothing); each later one halves the one before, as far as that stays within 10 % of the
    // mesh's size; a level that gains little ends the chain.
    constexpr float kLossless = 1e-3f, kMaxError = 0.1f;
    constexpr int kMaxLevels = 12;
    SubMeshIndices from = subMeshes_;
    size_t triangles = full;
    float error = 0;
    bool byPieces = together;
    for (int step = 0; step < kMaxLevels; ++step) {
        const size_t divisor = step == 0 ? 0 : 2;
        const float maxError = (step == 0 ? kLossless : kMaxError) * scale;
        MeshDetailLevel level;
        float stepError = 0;
        bool done = false;
        if (byPieces) {
            stepError = piecewise(from, divisor, maxError, level.subMeshes);
            done = closed(level.subMeshes);
            byPieces = done;  // where pieces came apart once, they will again
        }
        if (!done) stepError = atOnce(from, divisor, maxError, level.subMeshes);
        level.triangles = count(level.subMeshes);
        if (level.triangles * 20 > triangles * 17) {  // under 15 % fewer
            if (step == 0) continue;
            break;
        }
        error += stepError;
        level.error = error;
        from = level.subMeshes;
        triangles = level.triangles;
        // A coarser level no worse than the finer one before it takes its place.
        if (!detailLevels_.empty() && level.error <= detailLevels_.back().error + 1e-6f * scale)
            detailLevels_.back() = std::move(level);
        else
            detailLevels_.push_back(std::move(level));
    }
    return detailLevels_;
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
