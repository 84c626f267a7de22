#pragma once
// What the 3D renderer draws: a MeshFilter holds the mesh, a MeshRenderer the materials (one
// per sub-mesh; the last repeats for extra sub-meshes). Outline gives an object a highlight
// around its silhouette in its own colour. PointLight and ReflectionProbe light the room.
// All of it is plain data on scene objects; the Renderer reads it each frame.
#include <memory>
#include <vector>

#include "platform/Component.h"
#include "platform/Mesh.h"
#include "platform/render/Material.h"

namespace Platform {

class Engine;
class SceneObject;

class MeshFilter : public Component {
public:
    std::shared_ptr<Mesh> mesh;
};

class MeshRenderer : public Component {
public:
    std::vector<std::shared_ptr<Material>> sharedMaterials;
    bool castShadows = true;
    bool receiveShadows = true;
    bool useReflectionProbes = true;

    // The first material (null without one); SetMaterial replaces the whole list by one.
    std::shared_ptr<Material> GetMaterial() const { return sharedMaterials.empty() ? nullptr : sharedMaterials[0]; }
    void SetMaterial(std::shared_ptr<Material> m) { sharedMaterials = {std::move(m)}; }
    // World-space box around the mesh (the transformed mesh bounds).
    Bounds WorldBounds() const;
};

class Outline : public Component {
public:
    Color color{1.0f, 0.6f, 0.1f, 1.0f};
    float width = 0.012f;  // metres, along the normals
};

class PointLight : public Component {
public:
    Color color = Color::White();
    float intensity = 1.0f;
    float range = 10.0f;  // metres; the light fades to nothing there
};

// Renders the scene around it into a cube map when asked (RenderProbe), which the room
// shader's reflections then use.
class ReflectionProbe : public Component {
public:
    int resolution = 128;
    void RenderProbe() { requested_ = true; }
    bool RenderRequested() const { return requested_; }
    bool HasRendered() const { return rendered_; }
    uint32_t CubeTextureId() const { return cube_; }
    void OnDestroy() override;

private:
    friend class Renderer;
    bool requested_ = false;
    bool rendered_ = false;
    uint32_t cube_ = 0;
};

namespace Primitives {
// A unit cube centred on the origin (-0.5..0.5), 24 vertices with normals and texture
// coordinates, one sub-mesh.
std::shared_ptr<Mesh> CubeMesh();
// An object with the cube mesh and a room-shader material.
SceneObject& CreateCube(Engine& engine, const std::string& name = "Cube");
}  // namespace Primitives

}  // namespace Platform
