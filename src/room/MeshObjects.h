#pragma once
// The room's meshes as scene objects: MeshHelper's meshes on objects with the renderer's mesh
// components. Each object has a mesh filter and a mesh renderer and is on the layer Surface
// (11). Kept apart from MeshHelper so that the plain geometry needs no renderer.
// Main thread.
#include <span>

#include "geometry/MeshHelper.h"

namespace Platform {
class Engine;
class SceneObject;
}  // namespace Platform

namespace Velto {

class RoomMeshHelper : public MeshHelper {
public:
    using MeshHelper::CreateCeilingThickPart;
    using MeshHelper::CreateFloorThickPart;
    using MeshHelper::CreateWallThickPart;

    // Unnamed wall quad object, no collider.
    Platform::SceneObject& GenerateMeshWith4Coordinates(Platform::Engine& engine,
                                                        std::span<const Platform::Vector3> points);
    // Unnamed floor (flipNormals false) or ceiling (true) object, with a mesh collider.
    Platform::SceneObject& GenerateMeshFromCoordinates(Platform::Engine& engine,
                                                       std::span<const Platform::Vector3> points, bool flipNormals);
    // Thickness pieces "floorThickPart", "floorCeilingPart" and "thickwall", children of
    // wall.transform (roots when it is null). The floor piece sets wall.wallPoint.
    Platform::SceneObject& CreateFloorThickPart(Platform::Engine& engine, std::span<const Platform::Vector3> points,
                                                WallGeometry& wall);
    Platform::SceneObject& CreateCeilingThickPart(Platform::Engine& engine, std::span<const Platform::Vector3> points,
                                                  const WallGeometry& wall);
    Platform::SceneObject& CreateWallThickPart(Platform::Engine& engine, std::span<const Platform::Vector3> points,
                                               const WallGeometry& wall);
};

}  // namespace Velto
