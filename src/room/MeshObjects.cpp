/*
 * Wraps generated room meshes in scene objects on the surface layer. The RoomMeshHelper functions
 * get a mesh built from their points and pass it to MeshObject, which adds the filter and
 * renderer. Objects made from bare coordinates have no parent, while the thick parts hang below
 * their wall's transform and so move with it.
 */
#include "room/MeshObjects.h"

#include "core/Layers.h"
#include "platform/physics/Collider.h"
#include "platform/Engine.h"
#include "platform/physics/Physics.h"
#include "platform/SceneObject.h"
#include "platform/render/MeshRenderer.h"

using Platform::Mesh;
using Platform::SceneObject;
using Platform::Vector3;

namespace Velto {

namespace {

SceneObject& MeshObject(Platform::Engine& engine, std::string name, Platform::Transform* parent,
                        std::shared_ptr<Mesh> mesh) {
    // Made at the origin, then parented keeping that world pose: the vertices are world points.
    SceneObject& object = engine.CreateObject(std::move(name));
    if (parent != nullptr) {
        // With an unrotated, unscaled wall at (2, 0, 0) the child gets the local position (-2, 0,
        // 0), so a vertex at (3, 1, 0) still appears at that world point.
        object.GetTransform().SetParent(parent, true);
    }
    object.SetLayer(Velto::Layers::Surface);
    object.AddComponent<Platform::MeshFilter>().mesh = std::move(mesh);
    object.AddComponent<Platform::MeshRenderer>();
    return object;
}

}  // namespace

SceneObject& RoomMeshHelper::GenerateMeshWith4Coordinates(Platform::Engine& engine, std::span<const Vector3> points) {
    return MeshObject(engine, "", nullptr, GenerateWallMesh(points));
}

SceneObject& RoomMeshHelper::GenerateMeshFromCoordinates(Platform::Engine& engine, std::span<const Vector3> points,
                                                         bool flipNormals) {
    // Kept in a local variable because the filter and the collider share this one mesh.
    std::shared_ptr<Mesh> mesh = GenerateSurfaceMesh(points, flipNormals);
    SceneObject& object = MeshObject(engine, "", nullptr, mesh);
    object.AddComponent<Platform::MeshCollider>().SetMesh(mesh);
    return object;
}

SceneObject& RoomMeshHelper::CreateFloorThickPart(Platform::Engine& engine, std::span<const Vector3> points,
                                              WallGeometry& wall) {
    // The overload without an engine builds the mesh; this one only makes the object for it.
    return MeshObject(engine, "floorThickPart", wall.transform, CreateFloorThickPart(points, wall));
}

SceneObject& RoomMeshHelper::CreateCeilingThickPart(Platform::Engine& engine, std::span<const Vector3> points,
                                                const WallGeometry& wall) {
    return MeshObject(engine, "floorCeilingPart", wall.transform, CreateCeilingThickPart(points, wall));
}

SceneObject& RoomMeshHelper::CreateWallThickPart(Platform::Engine& engine, std::span<const Vector3> points,
                                             const WallGeometry& wall) {
    return MeshObject(engine, "thickwall", wall.transform, CreateWallThickPart(points, wall));
}

}  // namespace Velto
