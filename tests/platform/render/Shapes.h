#pragma once
// Meshes of known shape for the render tests and benchmarks: a box whose faces are split into
// a grid, and an ellipsoid of rings and segments.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Math.h"
#include "platform/Mesh.h"

namespace Shapes {

// A box of `size` around `centre`, each face split into n x n quads (12 n^2 triangles), with
// the face's normal and texture coordinates across it. With topApart the top face (+y) is
// sub-mesh 1, the rest sub-mesh 0.
inline std::shared_ptr<Platform::Mesh> GridBox(int n, Platform::Vector3 size, Platform::Vector3 centre = {0, 0, 0},
                                               bool topApart = false, const std::string& name = "GridBox") {
    using Platform::Vector2;
    using Platform::Vector3;
    auto mesh = std::make_shared<Platform::Mesh>(name);
    std::vector<Vector3> v, normals;
    std::vector<Vector2> uv;
    std::vector<uint32_t> sides, top;
    const Vector3 half = size * 0.5f;
    const Vector3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int a = 0; a < 3; ++a)
        for (float sign : {-1.0f, 1.0f}) {
            const Vector3 normal = axes[a] * sign;
            const Vector3 u = axes[(a + 1) % 3] * sign, w = axes[(a + 2) % 3];
            const uint32_t base = static_cast<uint32_t>(v.size());
            for (int y = 0; y <= n; ++y)
                for (int x = 0; x <= n; ++x) {
                    const float fx = static_cast<float>(x) / n * 2 - 1, fy = static_cast<float>(y) / n * 2 - 1;
                    v.push_back((normal + u * fx + w * fy) * half + centre);
                    normals.push_back(normal);
                    uv.push_back({fx * 0.5f + 0.5f, fy * 0.5f + 0.5f});
                }
            auto at = [&](int x, int y) { return base + static_cast<uint32_t>(y * (n + 1) + x); };
            std::vector<uint32_t>& out = topApart && a == 1 && sign > 0 ? top : sides;
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x)
                    for (uint32_t i : {at(x, y), at(x + 1, y + 1), at(x, y + 1), at(x, y), at(x + 1, y), at(x + 1, y + 1)})
                        out.push_back(i);
        }
    mesh->SetVertices(std::move(v));
    mesh->SetNormals(std::move(normals));
    mesh->SetUV(std::move(uv));
    mesh->SetTriangles(std::move(sides), 0);
    if (topApart) mesh->SetTriangles(std::move(top), 1);
    return mesh;
}

// An ellipsoid of the given radii around `centre`: `segments` around, `rings` from pole to pole
// (2 segments (rings - 1) triangles); the seam's column of vertices is doubled for its texture
// coordinates.
inline std::shared_ptr<Platform::Mesh> Ellipsoid(Platform::Vector3 radii, int segments, int rings,
                                                 Platform::Vector3 centre = {0, 0, 0},
                                                 const std::string& name = "Ellipsoid") {
    using Platform::Vector2;
    using Platform::Vector3;
    auto mesh = std::make_shared<Platform::Mesh>(name);
    std::vector<Vector3> v, normals;
    std::vector<Vector2> uv;
    std::vector<uint32_t> idx;
    for (int r = 0; r <= rings; ++r)
        for (int s = 0; s <= segments; ++s) {
            const float theta = static_cast<float>(r) / rings * 3.14159265f;
            const float phi = static_cast<float>(s) / segments * 2 * 3.14159265f;
            const Vector3 n(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
            v.push_back(n * radii + centre);
            normals.push_back(glm::normalize(n / radii));
            uv.push_back({static_cast<float>(s) / segments, static_cast<float>(r) / rings});
        }
    auto at = [&](int r, int s) { return static_cast<uint32_t>(r * (segments + 1) + s); };
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            if (r > 0)
                for (uint32_t i : {at(r, s), at(r, s + 1), at(r + 1, s)}) idx.push_back(i);
            if (r < rings - 1)
                for (uint32_t i : {at(r, s + 1), at(r + 1, s + 1), at(r + 1, s)}) idx.push_back(i);
        }
    mesh->SetVertices(std::move(v));
    mesh->SetNormals(std::move(normals));
    mesh->SetUV(std::move(uv));
    mesh->SetTriangles(std::move(idx), 0);
    return mesh;
}

}  // namespace Shapes
