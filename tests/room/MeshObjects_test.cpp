/*
 * Checks the meshes and scene objects a room is put together from: wall quads, floor and ceiling
 * polygons, and the pieces that give a wall its thickness. Each test calls the helper directly on
 * hand-written points in metres and inspects the components, layer and vertices of what comes
 * back, without running a frame. The thickness test first links four walls into a closed ring,
 * since the corners of a wall's outer side depend on its neighbours.
 */
#include "room/MeshObjects.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/Layers.h"
#include "platform/Clock.h"
#include "platform/physics/Collider.h"
#include "platform/Engine.h"
#include "platform/physics/Physics.h"
#include "platform/render/MeshRenderer.h"

using Platform::SceneObject;
using Platform::Vector3;
using Velto::MeshHelper;
using Velto::RoomMeshHelper;
using Velto::WallGeometry;

namespace {

class MeshObjects : public ::testing::Test {
protected:
    Platform::ManualClock clock;
    Platform::Engine engine{clock};
    RoomMeshHelper helper;
};

TEST_F(MeshObjects, WallQuadIsAnUnnamedSurfaceWithoutCollider) {
    // The order is start bottom, start top, end bottom, end top. The expected triangles 2-0-1 and
    // 3-2-1 share the edge between points 1 and 2 and are wound alike, so the whole quad faces one
    // way, here +x.
    const std::vector<Vector3> quad{{0, 0, 0}, {0, 2.5f, 0}, {0, 0, 3}, {0, 2.5f, 3}};
    SceneObject& wall = helper.GenerateMeshWith4Coordinates(engine, quad);
    EXPECT_EQ(wall.Name(), "");
    EXPECT_EQ(wall.Layer(), Velto::Layers::Surface);
    ASSERT_NE(wall.GetComponent<Platform::MeshFilter>(), nullptr);
    EXPECT_EQ(wall.GetComponent<Platform::MeshFilter>()->mesh->GetTriangles(0), (std::vector<uint32_t>{2, 0, 1, 3, 2, 1}));
    EXPECT_NE(wall.GetComponent<Platform::MeshRenderer>(), nullptr);
    EXPECT_EQ(wall.GetComponent<Platform::MeshCollider>(), nullptr);
}

TEST_F(MeshObjects, FloorAndCeilingCarryACollider) {
    // Runs clockwise seen from above. Both meshes come from this same outline, so only the last
    // argument decides whether the normal points up or down, and in both cases it points into the
    // room.
    const std::vector<Vector3> outline{{0, 0, 0}, {0, 0, 3}, {4, 0, 3}, {4, 0, 0}};
    SceneObject& floor = helper.GenerateMeshFromCoordinates(engine, outline, false);
    SceneObject& ceiling = helper.GenerateMeshFromCoordinates(engine, outline, true);
    for (SceneObject* object : {&floor, &ceiling}) {
        EXPECT_EQ(object->Layer(), Velto::Layers::Surface);
        ASSERT_NE(object->GetComponent<Platform::MeshCollider>(), nullptr);
        // Compares the pointers: collider and filter share one mesh and do not hold equal copies.
        EXPECT_EQ(object->GetComponent<Platform::MeshCollider>()->GetMesh(),
                  object->GetComponent<Platform::MeshFilter>()->mesh);
    }
    EXPECT_EQ(floor.GetComponent<Platform::MeshFilter>()->mesh->GetNormals()[0], Vector3(0, 1, 0));
    EXPECT_EQ(ceiling.GetComponent<Platform::MeshFilter>()->mesh->GetNormals()[0], Vector3(0, -1, 0));
}

TEST_F(MeshObjects, ThicknessPiecesAreNamedChildrenOfTheWall) {
    const std::vector<std::array<Vector3, 4>> quads{
        {Vector3(0, 0, 0), Vector3(0, 2, 0), Vector3(0, 0, 3), Vector3(0, 2, 3)},
        {Vector3(0, 0, 3), Vector3(0, 2, 3), Vector3(4, 0, 3), Vector3(4, 2, 3)},
        {Vector3(4, 0, 3), Vector3(4, 2, 3), Vector3(4, 0, 0), Vector3(4, 2, 0)},
        {Vector3(4, 0, 0), Vector3(4, 2, 0), Vector3(0, 0, 0), Vector3(0, 2, 0)}};
    std::vector<WallGeometry> walls;
    for (const auto& q : quads) walls.push_back(WallGeometry::FromQuad(q));
    // Closes the ring: wall 0 has wall (0 + 3) % 4 = 3 before it and wall 1 after it. The links
    // point into the vector, so it must not grow from here on.
    for (size_t i = 0; i < 4; ++i) {
        walls[i].previous = &walls[(i + 3) % 4];
        walls[i].next = &walls[(i + 1) % 4];
    }
    SceneObject& wallObject = engine.CreateObject("wall");
    // The wall stands away from the origin on purpose. A piece that merely kept a local position
    // of zero would end up at x = 1 and fail the world position check below.
    wallObject.GetTransform().SetLocalPosition(Vector3(1, 0, 0));
    walls[0].transform = &wallObject.GetTransform();

    SceneObject& floorPiece = helper.CreateFloorThickPart(engine, walls[0].quad, walls[0]);
    SceneObject& ceilingPiece = helper.CreateCeilingThickPart(engine, walls[0].quad, walls[0]);
    SceneObject& cap = helper.CreateWallThickPart(engine, walls[0].quad, walls[0]);
    EXPECT_EQ(floorPiece.Name(), "floorThickPart");
    EXPECT_EQ(ceilingPiece.Name(), "floorCeilingPart");
    EXPECT_EQ(cap.Name(), "thickwall");
    for (SceneObject* piece : {&floorPiece, &ceilingPiece, &cap}) {
        EXPECT_EQ(piece->GetTransform().Parent(), &wallObject.GetTransform());
        EXPECT_EQ(piece->GetTransform().Position(), Vector3(0, 0, 0)) << "vertices are world points";
        EXPECT_EQ(piece->Layer(), Velto::Layers::Surface);
        EXPECT_NE(piece->GetComponent<Platform::MeshRenderer>(), nullptr);
    }
    // Wall 0 lies on x = 0 and its predecessor on z = 0, with the room on the positive side of
    // both. Moving each outwards by the thickness of 0.15 makes the outer sides meet at (-0.15,
    // -0.15).
    EXPECT_NEAR(walls[0].wallPoint.x, -0.15f, 1e-5f);
    EXPECT_NEAR(walls[0].wallPoint.z, -0.15f, 1e-5f);
    EXPECT_NEAR(cap.GetComponent<Platform::MeshFilter>()->mesh->GetVertices()[1].x, -0.15f, 1e-5f);
}

}  // namespace
