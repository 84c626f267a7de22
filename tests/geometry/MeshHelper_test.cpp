/*
 * Builds walls, floors, ceilings and the pieces that give walls their thickness, and compares
 * corners, winding, normals and UVs with values worked out from simple outlines. A 2D outline
 * becomes either a level ring of 3D points for the surface tests or a loop of linked wall quads
 * for the thickness tests. Mitred corners depend on the neighbouring walls, so the links are set
 * before a piece is made. The floor piece also writes the outer corner back into its wall.
 */
#include "geometry/MeshHelper.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "platform/Log.h"

using Platform::Mesh;
using Platform::Vector2;
using Platform::Vector3;
using Velto::MeshHelper;
using Velto::WallGeometry;

namespace {

constexpr float kHeight = 2.5f;

// Clockwise in the top view (x right, z up the screen): up the z axis, then right, then down.
const std::vector<Vector2> kRoom{{0, 0}, {0, 3}, {4, 3}, {4, 0}};

std::vector<Vector3> AtHeight(const std::vector<Vector2>& outline, float y) {
    std::vector<Vector3> out;
    for (const Vector2& p : outline) {
        out.emplace_back(p.x, y, p.y);
    }
    return out;
}

// Corner order is start bottom, start top, end bottom, end top, and the last wall wraps round to
// point 0. The expected index lists and the use of corners 0 and 3 as a diagonal depend on this
// order.
std::array<Vector3, 4> WallQuad(const std::vector<Vector2>& outline, size_t i) {
    const Vector2& a = outline[i];
    const Vector2& b = outline[(i + 1) % outline.size()];
    return {Vector3(a.x, 0, a.y), Vector3(a.x, kHeight, a.y), Vector3(b.x, 0, b.y), Vector3(b.x, kHeight, b.y)};
}

// Walls of the outline, linked to their neighbours.
std::vector<WallGeometry> Walls(const std::vector<Vector2>& outline) {
    std::vector<WallGeometry> walls;
    for (size_t i = 0; i < outline.size(); ++i) {
        walls.push_back(WallGeometry::FromQuad(WallQuad(outline, i)));
    }
    // Linking waits until the vector is full, because push_back may move the elements and leave
    // earlier pointers dangling. Returning the vector keeps its buffer, so the links hold; in a
    // copy they would still point into the source.
    for (size_t i = 0; i < walls.size(); ++i) {
        walls[i].previous = &walls[(i + walls.size() - 1) % walls.size()];
        walls[i].next = &walls[(i + 1) % walls.size()];
    }
    return walls;
}

void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << "x";
    EXPECT_NEAR(actual.y, expected.y, tolerance) << "y";
    EXPECT_NEAR(actual.z, expected.z, tolerance) << "z";
}

// Normal of a triangle whose corners run clockwise for a viewer on its front side.
Vector3 FrontNormal(const Mesh& mesh, size_t triangle) {
    const auto& v = mesh.GetVertices();
    const auto& t = mesh.GetTriangles(0);
    // For (0,0,0), (0,0,3), (4,0,3) the cross product is (0, 12, 0): clockwise seen from above
    // gives up. A triangle without area would normalise a zero vector and yield NaN, which fails
    // the comparisons.
    return glm::normalize(glm::cross(v[t[triangle * 3 + 1]] - v[t[triangle * 3]], v[t[triangle * 3 + 2]] - v[t[triangle * 3]]));
}

// Half the length of each cross product has no sign, so overlapping or flipped triangles add to
// the sum instead of cancelling out.
double FloorArea(const Mesh& mesh) {
    const auto& v = mesh.GetVertices();
    const auto& t = mesh.GetTriangles(0);
    double area = 0;
    for (size_t i = 0; i < t.size(); i += 3) {
        area += glm::length(glm::cross(v[t[i + 1]] - v[t[i]], v[t[i + 2]] - v[t[i]])) / 2;
    }
    return area;
}

TEST(MeshHelperWall, QuadFacesIntoAClockwiseRoom) {
    MeshHelper helper;
    const std::vector<WallGeometry> walls = Walls(kRoom);
    const Vector3 centre(2, kHeight / 2, 1.5f);
    for (size_t i = 0; i < walls.size(); ++i) {
        std::shared_ptr<Mesh> mesh = helper.GenerateWallMesh(walls[i].quad);
        ASSERT_EQ(mesh->GetVertexCount(), 4u);
        EXPECT_EQ(mesh->GetTriangles(0), (std::vector<uint32_t>{2, 0, 1, 3, 2, 1}));
        EXPECT_FALSE(mesh->HasUV());
        // Corners 0 and 3 are opposite, so their mean is the middle of the wall. For wall 0 that
        // is (0, 1.25, 1.5), and the way to the centre is (2, 0, 0).
        const Vector3 middle = (walls[i].quad[0] + walls[i].quad[3]) * 0.5f;
        for (size_t t = 0; t < 2; ++t) {
            EXPECT_GT(glm::dot(FrontNormal(*mesh, t), centre - middle), 0.0f) << "wall " << i;
        }
        ExpectNear(mesh->GetNormals()[0], -walls[i].forward);
    }
}

TEST(MeshHelperWall, DirectionsFollowTheOutline) {
    const WallGeometry wall = WallGeometry::FromQuad(WallQuad(kRoom, 0));
    ExpectNear(wall.right, Vector3(0, 0, 1));
    ExpectNear(wall.forward, Vector3(-1, 0, 0));  // outside the room
    // The indices stay within 0 to 3 although 7 and 9 are passed. Both triangles turn the other
    // way from those of GenerateWallMesh: 0, 2, 1 is the reverse of 2, 0, 1.
    EXPECT_EQ(MeshHelper().TriangulateWall(7, 9), (std::vector<uint32_t>{0, 2, 1, 2, 3, 1}));
}

TEST(MeshHelperSurface, FloorFacesUpAndCeilingDownForBothDirections) {
    MeshHelper helper;
    // The side a surface shows follows from the flag, not from the direction of the outline, so
    // both directions must give the same normals.
    for (bool reversed : {false, true}) {
        std::vector<Vector2> outline = kRoom;
        if (reversed) {
            outline.assign(kRoom.rbegin(), kRoom.rend());
        }
        std::shared_ptr<Mesh> floor = helper.GenerateSurfaceMesh(AtHeight(outline, 0), false);
        std::shared_ptr<Mesh> ceiling = helper.GenerateSurfaceMesh(AtHeight(outline, kHeight), true);
        ASSERT_EQ(floor->GetTriangleCount(), 2u);
        ASSERT_EQ(ceiling->GetTriangleCount(), 2u);
        for (size_t t = 0; t < 2; ++t) {
            ExpectNear(FrontNormal(*floor, t), Vector3(0, 1, 0));
            ExpectNear(FrontNormal(*ceiling, t), Vector3(0, -1, 0));
        }
        for (const Vector3& n : floor->GetNormals()) ExpectNear(n, Vector3(0, 1, 0));
        for (const Vector3& n : ceiling->GetNormals()) ExpectNear(n, Vector3(0, -1, 0));
        EXPECT_NEAR(FloorArea(*floor), 12.0, 1e-5);
        EXPECT_EQ(ceiling->GetBounds().Min(), Vector3(0, kHeight, 0));
        EXPECT_EQ(ceiling->GetBounds().Max(), Vector3(4, kHeight, 3));
    }
}

TEST(MeshHelperSurface, FloorUVSpanTheOutlineExtent) {
    MeshHelper helper;
    std::shared_ptr<Mesh> floor = helper.CreateMesh(AtHeight(kRoom, 0));
    // u is x / 4 and v is z / 3, so (0, 3) maps to (0, 1). The tangent then follows +x, the way u
    // grows.
    EXPECT_EQ(floor->GetUV(), (std::vector<Vector2>{{0, 0}, {0, 1}, {1, 1}, {1, 0}}));
    ASSERT_TRUE(floor->HasTangents());
    ExpectNear(Vector3(floor->GetTangents()[0]), Vector3(1, 0, 0));
}

TEST(MeshHelperSurface, LShapedFloorHasTheOutlineArea) {
    MeshHelper helper;
    const std::vector<Vector2> lShape{{0, 0}, {0, 5}, {2, 5}, {2, 2}, {4, 2}, {4, 0}};
    std::shared_ptr<Mesh> floor = helper.CreateMesh(AtHeight(lShape, 0));
    // Six corners give 6 - 2 = 4 triangles; the 4 by 2 lower part and the 2 by 3 upper part make
    // an area of 14.
    EXPECT_EQ(floor->GetTriangleCount(), 4u);
    EXPECT_NEAR(FloorArea(*floor), 4 * 2 + 2 * 3, 1e-5);
}

// Counts come from the distinct corners: the five points of the first case are four corners, so
// two triangles with area 3 x 2 = 6. That outline runs counterclockwise, the other two clockwise.
TEST(MeshHelperSurface, RepeatedPointsStillGiveFloorAndCeiling) {
    struct Case {
        const char* what;
        std::vector<Vector2> outline;
        size_t triangles;
        double area;
    } cases[] = {
        {"closing point repeated", {{0, 0}, {3, 0}, {3, 2}, {0, 2}, {0, 0}}, 2, 6},
        {"point repeated mid-outline", {{0, 0}, {0, 2}, {0, 2}, {3, 2}, {3, 0}}, 2, 6},
        {"l-shape closed", {{0, 0}, {0, 5}, {2, 5}, {2, 2}, {4, 2}, {4, 0}, {0, 0}}, 4, 14},
    };
    for (const Case& c : cases) {
        Platform::ScopedLogCapture log;
        MeshHelper helper;
        std::shared_ptr<Mesh> floor = helper.GenerateSurfaceMesh(AtHeight(c.outline, 0), false);
        std::shared_ptr<Mesh> ceiling = helper.GenerateSurfaceMesh(AtHeight(c.outline, kHeight), true);
        EXPECT_EQ(floor->GetTriangleCount(), c.triangles) << c.what;
        EXPECT_EQ(ceiling->GetTriangleCount(), c.triangles) << c.what;
        EXPECT_NEAR(FloorArea(*floor), c.area, 1e-5) << c.what;
        for (size_t i = 0; i < floor->GetTriangleCount(); ++i) {
            EXPECT_GT(FrontNormal(*floor, i).y, 0.99f) << c.what;
            EXPECT_LT(FrontNormal(*ceiling, i).y, -0.99f) << c.what;
        }
        EXPECT_EQ(log.Count("no floor"), 0u) << c.what;
    }
}

// Edges (0,0)-(1,1) and (1,0)-(0,1) cross at (0.5, 0.5). The caller still gets a mesh, only one
// without triangles, and a single log line reports it.
TEST(MeshHelperSurface, SelfCrossingOutlineGivesAnEmptyFloor) {
    Platform::ScopedLogCapture log;
    MeshHelper helper;
    std::shared_ptr<Mesh> floor = helper.CreateMesh(AtHeight({{0, 0}, {1, 1}, {1, 0}, {0, 1}}, 0));
    EXPECT_EQ(floor->GetTriangleCount(), 0u);
    EXPECT_EQ(log.Count("no floor"), 1u);
}

TEST(MeshHelperSurface, CalculateUVStartsTheMaximaAtZero) {
    // All coordinates negative: the maxima stay 0, so the outline maps to the lower half only.
    const std::vector<Vector3> points{{-4, 0, -2}, {-4, 0, -1}, {-2, 0, -1}, {-2, 0, -2}};
    const std::vector<Vector2> uv = MeshHelper::CalculateUV(points);
    // x runs from -4 to 0, an extent of 4, so -2 maps to 0.5; z runs from -2 to 0, so -1 maps to
    // 0.5.
    EXPECT_EQ(uv, (std::vector<Vector2>{{0, 0}, {0, 0.5f}, {0.5f, 0.5f}, {0.5f, 0}}));
    EXPECT_TRUE(MeshHelper::CalculateUV({}).empty());
}

// Vertices come as inner start, outer start, inner end, outer end. An outer corner lies where the
// outer edges of two adjoining walls meet, so each piece ends exactly where the next one begins.
TEST(MeshHelperThickness, FloorPieceReachesTheMitredOuterCorners) {
    MeshHelper helper;
    std::vector<WallGeometry> walls = Walls(kRoom);
    const float t = MeshHelper::wallThickness;
    // Outer corners of the rectangle, at floor level, in the order of the walls' starts.
    const std::vector<Vector3> outer{{-t, 0, -t}, {-t, 0, 3 + t}, {4 + t, 0, 3 + t}, {4 + t, 0, -t}};
    for (size_t i = 0; i < walls.size(); ++i) {
        // Besides returning the mesh, the call stores the outer floor corner at the wall's start
        // in walls[i].wallPoint.
        std::shared_ptr<Mesh> piece = helper.CreateFloorThickPart(walls[i].quad, walls[i]);
        EXPECT_EQ(piece->GetName(), "floorThickPart");
        ExpectNear(walls[i].wallPoint, outer[i]);
        const auto& v = piece->GetVertices();
        ASSERT_EQ(v.size(), 4u);
        ExpectNear(v[0], walls[i].quad[0]);
        ExpectNear(v[1], outer[i]);
        ExpectNear(v[2], walls[i].quad[2]);
        ExpectNear(v[3], outer[(i + 1) % 4]);
        EXPECT_EQ(piece->GetTriangles(0), (std::vector<uint32_t>{2, 0, 1, 3, 2, 1}));
        // u runs from 0 at the outer edge to 1 at the inner one, v from 0 at the wall's start to 1
        // at its end.
        EXPECT_EQ(piece->GetUV(), (std::vector<Vector2>{{1, 0}, {0, 0}, {1, 1}, {0, 1}}));
    }
}

TEST(MeshHelperThickness, CeilingPieceUsesCeilingCornersAndLeavesWallPoint) {
    MeshHelper helper;
    std::vector<WallGeometry> walls = Walls(kRoom);
    const float t = MeshHelper::wallThickness;
    // A value that matches no corner, so that a write by the ceiling piece would show.
    walls[1].wallPoint = Vector3(9, 9, 9);
    std::shared_ptr<Mesh> piece = helper.CreateCeilingThickPart(walls[1].quad, walls[1]);
    EXPECT_EQ(piece->GetName(), "floorCeilingPart");
    const auto& v = piece->GetVertices();
    ExpectNear(v[0], Vector3(0, kHeight, 3));
    ExpectNear(v[1], Vector3(-t, kHeight, 3 + t));
    ExpectNear(v[2], Vector3(4, kHeight, 3));
    ExpectNear(v[3], Vector3(4 + t, kHeight, 3 + t));
    EXPECT_EQ(walls[1].wallPoint, Vector3(9, 9, 9));
}

TEST(MeshHelperThickness, StartCapSpansFromInnerEdgeToOuterCorner) {
    MeshHelper helper;
    std::vector<WallGeometry> walls = Walls(kRoom);
    const float t = MeshHelper::wallThickness;
    // Run for its effect on walls[0].wallPoint, so the cap is made with that field filled; the
    // returned mesh is not needed.
    helper.CreateFloorThickPart(walls[0].quad, walls[0]);
    std::shared_ptr<Mesh> cap = helper.CreateWallThickPart(walls[0].quad, walls[0]);
    EXPECT_EQ(cap->GetName(), "thickwall");
    const auto& v = cap->GetVertices();
    ExpectNear(v[0], Vector3(0, 0, 0));
    ExpectNear(v[1], Vector3(-t, 0, -t));
    ExpectNear(v[2], Vector3(0, kHeight, 0));
    ExpectNear(v[3], Vector3(-t, kHeight, -t));
}

TEST(MeshHelperThickness, StraightContinuationKeepsTheCornerOnTheOuterEdge) {
    // An outline point on a straight wall: the walls before and after it go on in the same
    // direction, their outer edges are one line, and the pieces meet on it (never at the origin).
    const float t = MeshHelper::wallThickness;
    struct Case {
        const char* what;
        std::vector<Vector2> outline;
        size_t wall;      // the wall whose start is the straight point
        Vector3 corner;   // its outer floor corner at the start
    } cases[] = {
        {"point on the left wall", {{0, 0}, {0, 1.5f}, {0, 3}, {4, 3}, {4, 0}}, 1, {-t, 0, 1.5f}},
        {"point on the top wall", {{0, 0}, {0, 3}, {1, 3}, {4, 3}, {4, 0}}, 2, {1, 0, 3 + t}},
        {"two points on the bottom wall", {{0, 0}, {0, 3}, {4, 3}, {4, 0}, {3, 0}, {1, 0}}, 4, {3, 0, -t}},
        {"far from the origin", {{10, 10}, {10, 12}, {10, 14}, {14, 14}, {14, 10}}, 1, {10 - t, 0, 12}},
    };
    for (const Case& c : cases) {
        MeshHelper helper;
        std::vector<WallGeometry> walls = Walls(c.outline);
        WallGeometry& straight = walls[c.wall];
        // previous points to const, but the floor piece writes wallPoint into the wall it is
        // given. The elements of walls are not const themselves, so casting that away is allowed.
        WallGeometry& before = *const_cast<WallGeometry*>(straight.previous);
        std::shared_ptr<Mesh> floor = helper.CreateFloorThickPart(straight.quad, straight);
        ExpectNear(straight.wallPoint, c.corner);
        ExpectNear(floor->GetVertices()[1], c.corner);
        // The piece of the wall before ends at the same corner.
        std::shared_ptr<Mesh> previousFloor = helper.CreateFloorThickPart(before.quad, before);
        ExpectNear(previousFloor->GetVertices()[3], c.corner);
        // The ceiling piece and the start cap follow at ceiling height.
        std::shared_ptr<Mesh> ceiling = helper.CreateCeilingThickPart(straight.quad, straight);
        ExpectNear(ceiling->GetVertices()[1], c.corner + Vector3(0, kHeight, 0));
        std::shared_ptr<Mesh> previousCeiling = helper.CreateCeilingThickPart(before.quad, before);
        ExpectNear(previousCeiling->GetVertices()[3], c.corner + Vector3(0, kHeight, 0));
        std::shared_ptr<Mesh> cap = helper.CreateWallThickPart(straight.quad, straight);
        ExpectNear(cap->GetVertices()[3], c.corner + Vector3(0, kHeight, 0));
        // HasFailure covers the whole test, so the loop ends at the first failing case after
        // naming it; going on would blame later cases as well.
        if (HasFailure()) {
            ADD_FAILURE() << c.what;
            return;
        }
    }
}

// A line is a point and a direction of any length. When found is false, point holds what the
// output must be set to.
struct LineCase {
    const char* name;
    Vector3 p1, v1, p2, v2;
    bool found;
    Vector3 point;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class LineLineCase : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineLineCase, FindsTheMeetingPointOfCoplanarLines) {
    const LineCase& c = GetParam();
    // Starting from a value that is no answer shows that the output is written in the failing
    // cases too, where it becomes (0, 0, 0).
    Vector3 hit(7, 7, 7);
    EXPECT_EQ(MeshHelper::LineLineIntersection(hit, c.p1, c.v1, c.p2, c.v2), c.found);
    ExpectNear(hit, c.point);
}

// In unnormalised, 0.6 times (0, 0, 5) from (1, 1, 1) and once (3, 0, 0) from (-2, 1, 4) both
// arrive at (1, 1, 4). The skew lines pass each other 1 apart in y, so they share no point.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineLineCase,
    ::testing::Values(LineCase{"crossing", {0, 0, 0}, {1, 0, 0}, {2, 0, -3}, {0, 0, 2}, true, {2, 0, 0}},
                      LineCase{"unnormalised", {1, 1, 1}, {0, 0, 5}, {-2, 1, 4}, {3, 0, 0}, true, {1, 1, 4}},
                      LineCase{"parallel", {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {2, 0, 0}, false, {0, 0, 0}},
                      LineCase{"skew", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, false, {0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
