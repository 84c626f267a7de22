#include "platform/render/MeshRenderer.h"

#include <GLES3/gl3.h>

#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/render/GLContext.h"

namespace Platform {

Bounds MeshRenderer::WorldBounds() const {
    auto* f = Object().GetComponent<MeshFilter>();
    if (!f || !f->mesh) return Bounds{GetTransform().Position(), Vector3(0)};
    Bounds b = f->mesh->GetBounds();
    Matrix4 m = GetTransform().LocalToWorld();
    Vector3 mn(1e30f), mx(-1e30f);
    for (int i = 0; i < 8; ++i) {
        Vector3 c = b.center + b.extents * Vector3(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1);
        Vector3 w = Vector3(m * Vector4(c, 1));
        mn = glm::min(mn, w);
        mx = glm::max(mx, w);
    }
    return Bounds::FromMinMax(mn, mx);
}

void ReflectionProbe::OnDestroy() {
    if (cube_ && GLContext::HasCurrent()) glDeleteTextures(1, &cube_);
    cube_ = 0;
}

namespace Primitives {

std::shared_ptr<Mesh> CubeMesh() {
    auto mesh = std::make_shared<Mesh>("Cube");
    std::vector<Vector3> v, n;
    std::vector<Vector2> uv;
    std::vector<uint32_t> idx;
    // Each face: normal, and two axes spanning it so that (u, v) runs right and up as seen
    // from outside.
    const Vector3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const Vector3& nn : normals) {
        Vector3 up = std::abs(nn.y) > 0.5f ? Vector3(0, 0, 1) : Vector3(0, 1, 0);
        Vector3 right = glm::cross(nn, up);  // the right of a viewer outside looking at the face
        uint32_t base = static_cast<uint32_t>(v.size());
        const Vector2 corners[4] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
        for (const Vector2& c : corners) {
            v.push_back(nn * 0.5f + right * c.x + up * c.y);
            n.push_back(nn);
            uv.push_back(c + Vector2(0.5f));
        }
        // Clockwise as seen from outside (the front-face convention of Mesh).
        for (uint32_t i : {0u, 2u, 1u, 0u, 3u, 2u}) idx.push_back(base + i);
    }
    mesh->SetVertices(std::move(v));
    mesh->SetNormals(std::move(n));
    mesh->SetUV(std::move(uv));
    mesh->SetTriangles(std::move(idx), 0);
    return mesh;
}

SceneObject& CreateCube(Engine& engine, const std::string& name) {
    SceneObject& o = engine.CreateObject(name);
    o.AddComponent<MeshFilter>().mesh = CubeMesh();
    o.AddComponent<MeshRenderer>().SetMaterial(Material::Create());
    return o;
}

}  // namespace Primitives
}  // namespace Platform
