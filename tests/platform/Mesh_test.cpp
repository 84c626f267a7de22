/*
 * Checks the Mesh class on tiny shapes whose results can be worked out by hand: revision numbers,
 * index checks, sub-meshes, recalculated normals, bounds and tangents, and the merging of several
 * meshes. Most tests start from FloorQuad(), which has positions, texture coordinates and two
 * triangles but no normals, so a test that needs normals or tangents recalculates them first,
 * normals before tangents. Refused input is checked through a log capture as well as through the
 * unchanged mesh.
 */
#include "platform/Mesh.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/Log.h"

using Platform::CombineInstance;
using Platform::Mesh;
using Platform::Vector2;
using Platform::Vector3;
using Platform::Vector4;

namespace {

// A 1 x 1 quad on the floor, front-facing from above, u along +x and v along +z.
std::shared_ptr<Mesh> FloorQuad() {
    auto mesh = std::make_shared<Mesh>("quad");
    mesh->SetVertices({{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}});
    mesh->SetUV({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    // The winding decides the front. For 0, 1, 2 the edges from vertex 0 are (0,0,1) and (1,0,1),
    // and their cross product is (0,1,0), which points up. Swapping two indices would turn the
    // normal down.
    mesh->SetTriangles({0, 1, 2, 2, 3, 0}, 0);
    return mesh;
}

void ExpectNear(const Vector3& a, const Vector3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

TEST(MeshRevision, EveryChangeGivesANewRevision) {
    Mesh mesh;
    std::vector<uint64_t> seen{mesh.GetRevision()};
    mesh.SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}});
    seen.push_back(mesh.GetRevision());
    mesh.SetTriangles({0, 2, 1}, 0);
    seen.push_back(mesh.GetRevision());
    mesh.RecalculateNormals();
    seen.push_back(mesh.GetRevision());
    mesh.RecalculateTangents();
    seen.push_back(mesh.GetRevision());
    mesh.SetName("x");
    seen.push_back(mesh.GetRevision());
    mesh.Clear();
    seen.push_back(mesh.GetRevision());
    // Revisions must rise strictly, even for a new name, so that comparing two numbers is enough
    // to notice a change.
    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_GT(seen[i], seen[i - 1]) << "change " << i;
    }
    Mesh other;
    EXPECT_NE(other.GetRevision(), mesh.GetRevision());
    // A copy is uploaded on its own: it must not share the original's revision.
    Mesh copy = mesh;
    EXPECT_NE(copy.GetRevision(), mesh.GetRevision());
    EXPECT_EQ(copy.GetVertices(), mesh.GetVertices());
    other = mesh;
    // Assigning also gives a fresh number, above that of a copy made from another mesh. Revisions
    // are therefore ordered across meshes and not counted for each one from the start.
    EXPECT_GT(other.GetRevision(), copy.GetRevision());
}

TEST(MeshTriangles, OutOfRangeIndicesAreRefused) {
    Platform::ScopedLogCapture log;
    std::shared_ptr<Mesh> mesh = FloorQuad();
    const uint64_t revision = mesh->GetRevision();
    // Four vertices allow the indices 0 to 3, so 4 is just out of range. The next call has two
    // indices, which is no whole triangle. Both are refused before anything is changed, so
    // triangles and revision stay as they were.
    EXPECT_FALSE(mesh->SetTriangles({0, 1, 4}, 0));
    EXPECT_FALSE(mesh->SetTriangles({0, 1}, 0));
    EXPECT_EQ(mesh->GetTriangles(0), (std::vector<uint32_t>{0, 1, 2, 2, 3, 0}));
    EXPECT_EQ(mesh->GetRevision(), revision);
    EXPECT_EQ(log.Count("[Mesh.SetTriangles] quad"), 2u);
}

TEST(MeshTriangles, SubMeshesGrowAndAreKeptApart) {
    std::shared_ptr<Mesh> mesh = FloorQuad();
    // Only sub-mesh 0 exists here. Setting number 2 also creates an empty number 1, which makes
    // three sub-meshes with 2 + 0 + 1 triangles. Reading a number beyond them, such as 7, gives an
    // empty list.
    EXPECT_TRUE(mesh->SetTriangles({3, 2, 1}, 2));
    EXPECT_EQ(mesh->GetSubMeshCount(), 3u);
    EXPECT_TRUE(mesh->GetTriangles(1).empty());
    EXPECT_TRUE(mesh->GetTriangles(7).empty());
    EXPECT_EQ(mesh->GetTriangleCount(), 3u);
    EXPECT_EQ(mesh->GetAllTriangles(), (std::vector<uint32_t>{0, 1, 2, 2, 3, 0, 3, 2, 1}));
}

TEST(MeshRecalculate, NormalsFollowTheClockwiseFrontFace) {
    std::shared_ptr<Mesh> mesh = FloorQuad();
    std::vector<Vector3> vertices = mesh->GetVertices();
    vertices.push_back({5, 5, 5});  // used by no triangle
    mesh->SetVertices(vertices);
    mesh->RecalculateNormals();
    for (size_t i = 0; i < 4; ++i) {
        ExpectNear(mesh->GetNormals()[i], Vector3(0, 1, 0));
    }
    // A vertex without a triangle has nothing to normalise and gets zero instead of a division by
    // zero length.
    EXPECT_EQ(mesh->GetNormals()[4], Vector3(0, 0, 0));
}

TEST(MeshRecalculate, NormalsAreAreaWeightedAcrossFaces) {
    // A big face up and a small face along +x share vertex 0: its normal leans towards up.
    Mesh mesh;
    mesh.SetVertices({{0, 0, 0}, {0, 0, 4}, {4, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    mesh.SetTriangles({0, 1, 2, 0, 3, 4}, 0);
    mesh.RecalculateNormals();
    const Vector3 n = mesh.GetNormals()[0];
    // The cross products are summed at full length: edges (0,0,4) and (4,0,0) give (0,16,0), edges
    // (0,1,0) and (0,0,1) give (1,0,0). Normalising each face first would tilt the result to 45
    // degrees.
    ExpectNear(n, glm::normalize(Vector3(-0.0f, 16, 0) + Vector3(1, 0, 0)));
}

TEST(MeshRecalculate, BoundsEncloseTheVertices) {
    Mesh mesh;
    mesh.SetVertices({{-1, 2, 3}, {4, -5, 6}, {0, 0, -7}});
    mesh.RecalculateBounds();
    EXPECT_EQ(mesh.GetBounds().Min(), Vector3(-1, -5, -7));
    EXPECT_EQ(mesh.GetBounds().Max(), Vector3(4, 2, 6));
    EXPECT_EQ(mesh.GetBounds().Size(), Vector3(5, 7, 13));
    mesh.Clear();
    EXPECT_EQ(mesh.GetBounds().Size(), Vector3(0, 0, 0));
}

TEST(MeshRecalculate, VertexBoundsFollowEveryChangeWhereTheStoredBoundsWaitForARecalculation) {
    Mesh mesh;
    mesh.SetVertices({{-1, 2, 3}, {4, -5, 6}});
    mesh.RecalculateBounds();
    // Reading the value before the vertices move matters: if it were remembered and not renewed,
    // the checks after the move would see the old box.
    EXPECT_EQ(mesh.VertexBounds().Max(), Vector3(4, 2, 6));
    mesh.SetVertices({{10, 0, 0}, {12, 1, 1}});  // moved, not recalculated
    EXPECT_EQ(mesh.GetBounds().Max(), Vector3(4, 2, 6));
    EXPECT_EQ(mesh.VertexBounds().Min(), Vector3(10, 0, 0));
    EXPECT_EQ(mesh.VertexBounds().Max(), Vector3(12, 1, 1));
    const Mesh copy(mesh);
    EXPECT_EQ(copy.VertexBounds().Max(), Vector3(12, 1, 1));
    mesh.Clear();
    EXPECT_EQ(mesh.VertexBounds().Size(), Vector3(0, 0, 0));
}

TEST(MeshRecalculate, TangentsFollowTheTextureU) {
    std::shared_ptr<Mesh> mesh = FloorQuad();
    mesh->RecalculateNormals();
    mesh->RecalculateTangents();
    // cross((0,1,0), (1,0,0)) is (0,0,-1), so w has to be -1 here for the bitangent to reach +z.
    for (const Vector4& t : mesh->GetTangents()) {
        ExpectNear(Vector3(t), Vector3(1, 0, 0));
        // Bitangent cross(normal, tangent) * w must run along +v, which is +z here.
        ExpectNear(glm::cross(Vector3(0, 1, 0), Vector3(t)) * t.w, Vector3(0, 0, 1));
    }
    // Mirrored texture: u runs along -x, the tangent follows.
    mesh->SetUV({{1, 0}, {1, 1}, {0, 1}, {0, 0}});
    mesh->RecalculateTangents();
    ExpectNear(Vector3(mesh->GetTangents()[0]), Vector3(-1, 0, 0));
}

TEST(MeshRecalculate, TangentsWithoutTextureArePerpendicularUnitVectors) {
    Mesh mesh;
    // No texture coordinates are set, so u has no direction to follow. Any unit vector at right
    // angles to the normal is accepted; a zero or NaN tangent fails.
    mesh.SetVertices({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}});
    mesh.SetTriangles({0, 1, 2}, 0);
    mesh.RecalculateNormals();
    mesh.RecalculateTangents();
    ASSERT_TRUE(mesh.HasTangents());
    for (size_t i = 0; i < 3; ++i) {
        const Vector3 t(mesh.GetTangents()[i]);
        EXPECT_NEAR(glm::length(t), 1.0f, 1e-5f);
        EXPECT_NEAR(glm::dot(t, mesh.GetNormals()[i]), 0.0f, 1e-5f);
    }
}

TEST(MeshCombine, PlacesPiecesAndOffsetsTheirIndices) {
    std::shared_ptr<Mesh> quad = FloorQuad();
    quad->RecalculateNormals();
    auto bare = std::make_shared<Mesh>();
    bare->SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    bare->SetTriangles({0, 2, 1}, 0);
    const std::vector<CombineInstance> pieces{
        {quad, 0, glm::translate(Platform::Matrix4(1.0f), Vector3(10, 0, 0))},
        {bare, 0, glm::scale(Platform::Matrix4(1.0f), Vector3(2, 2, 2))},
    };
    Mesh merged;
    merged.CombineMeshes(pieces, true);
    ASSERT_EQ(merged.GetVertexCount(), 7u);
    EXPECT_EQ(merged.GetVertices()[0], Vector3(10, 0, 0));
    EXPECT_EQ(merged.GetVertices()[6], Vector3(0, 2, 0));
    EXPECT_EQ(merged.GetSubMeshCount(), 1u);
    // The second piece's indices 0, 2, 1 are moved up by the quad's four vertices and become 4, 6,
    // 5.
    EXPECT_EQ(merged.GetTriangles(0), (std::vector<uint32_t>{0, 1, 2, 2, 3, 0, 4, 6, 5}));
    // The quad's normals and texture coordinates come along; the bare piece gets zeros.
    ASSERT_TRUE(merged.HasNormals());
    ASSERT_TRUE(merged.HasUV());
    ExpectNear(merged.GetNormals()[0], Vector3(0, 1, 0));
    EXPECT_EQ(merged.GetNormals()[5], Vector3(0, 0, 0));
    EXPECT_EQ(merged.GetUV()[2], Vector2(1, 1));
    EXPECT_EQ(merged.GetUV()[5], Vector2(0, 0));
    EXPECT_EQ(merged.GetBounds().Min(), Vector3(0, 0, 0));
    // The quad reaches from x = 10 to 11 and z = 0 to 1, the scaled piece up to 2 in x and y. The
    // bounds are already right without a call to RecalculateBounds().
    EXPECT_EQ(merged.GetBounds().Max(), Vector3(11, 2, 1));

    Mesh separate;
    separate.CombineMeshes(pieces, false);
    EXPECT_EQ(separate.GetSubMeshCount(), 2u);
    // Each piece keeps its own sub-mesh, but all share one vertex list, so the offset of 4 is
    // still needed.
    EXPECT_EQ(separate.GetTriangles(1), (std::vector<uint32_t>{4, 6, 5}));
}

TEST(MeshCombine, SkipsPiecesWithoutMeshOrSubMesh) {
    Platform::ScopedLogCapture log;
    std::shared_ptr<Mesh> quad = FloorQuad();
    const std::vector<CombineInstance> pieces{{nullptr, 0, Platform::Matrix4(1.0f)},
                                              {quad, 3, Platform::Matrix4(1.0f)},
                                              {quad, 0, Platform::Matrix4(1.0f)}};
    Mesh merged;
    merged.CombineMeshes(pieces, true);
    EXPECT_EQ(merged.GetVertexCount(), 4u);
    // The missing mesh and the missing sub-mesh 3 are each logged and skipped, and the valid piece
    // after them is still merged.
    EXPECT_EQ(log.Count("[Mesh.CombineMeshes]"), 2u);
}

}  // namespace
