// The model generator: closed solids face outwards, parts keep their sizes, OBJ text is complete.
#include "MeshGenerator.h"

#include <cmath>
#include <functional>
#include <sstream>

#include "gtest/gtest.h"

namespace Devserver {
namespace {

V3 Sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
// Right-handed: x cross y gives z. For a triangle the result points to the side from which its
// corners run counterclockwise, and its length is twice the area.
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// For a convex solid around `center`: every triangle's winding normal points away from it, and
// agrees with the vertex normals written for its corners.
void ExpectOutwardFaces(const MeshBuilder& m, V3 center) {
    // Works for convex solids with the center inside: there the line from the center to a
    // triangle's middle makes an acute angle with the outward normal. A hollow shape such as the
    // tray needs its own test.
    const auto& v = m.Vertices();
    ASSERT_FALSE(m.Triangles().empty());
    for (const auto& t : m.Triangles()) {
        const V3 a = v[t.v[0]].p, b = v[t.v[1]].p, c = v[t.v[2]].p;
        const V3 n = Cross(Sub(b, a), Sub(c, a));
        // Dot(n, n) is a squared length, so 1e-16 means a normal shorter than 1e-8, too short to
        // give a reliable direction.
        if (Dot(n, n) < 1e-16) continue;  // degenerate sliver at a lathe's axis
        const V3 centroid{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
        EXPECT_GT(Dot(n, Sub(centroid, center)), 0) << "triangle faces inwards";
        for (int i : t.v) EXPECT_GT(Dot(n, v[i].n), 0) << "vertex normal disagrees with winding";
    }
}

// The center must lie inside the solid, as the face check measures directions from it. min and max
// are the expected bounds.
struct SolidCase {
    const char* name;
    std::function<void(MeshBuilder&)> build;
    V3 center, min, max;
};

TEST(MeshGenerator, ClosedSolidsFaceOutwardsAndFillTheirBounds) {
    // For the slanted tube, 0.02 * sqrt(2/3) is 0.01633, so its bounds run from -0.01633 to 0.3 +
    // 0.01633.
    const SolidCase cases[] = {
        {"box", [](MeshBuilder& m) { m.Box({-0.3, 0, -0.2}, {0.3, 0.8, 0.2}); }, {0, 0.4, 0}, {-0.3, 0, -0.2}, {0.3, 0.8, 0.2}},
        {"bevel box", [](MeshBuilder& m) { m.BevelBox({-0.5, 0, -0.3}, {0.5, 0.04, 0.3}, 0.003); }, {0, 0.02, 0},
         {-0.5, 0, -0.3}, {0.5, 0.04, 0.3}},
        {"cylinder", [](MeshBuilder& m) { m.Cylinder({1, 0, 2}, 0.1, 0.5, 24); }, {1, 0.25, 2}, {0.9, 0, 1.9}, {1.1, 0.5, 2.1}},
        {"tube along x", [](MeshBuilder& m) { m.Tube({-0.2, 1, 0}, {0.2, 1, 0}, 0.01, 16); }, {0, 1, 0},
         {-0.2, 0.99, -0.01}, {0.2, 1.01, 0.01}},
        {"tube along y", [](MeshBuilder& m) { m.Tube({0, 0, 0}, {0, 1.2, 0}, 0.02, 16); }, {0, 0.6, 0},
         {-0.02, 0, -0.02}, {0.02, 1.2, 0.02}},
        // A circle of radius r across the diagonal reaches r * sqrt(2/3) along each axis.
        {"tube slanted", [](MeshBuilder& m) { m.Tube({0, 0, 0}, {0.3, 0.3, 0.3}, 0.02, 12); }, {0.15, 0.15, 0.15},
         {-0.01633, -0.01633, -0.01633}, {0.31633, 0.31633, 0.31633}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MeshBuilder m;
        c.build(m);
        ExpectOutwardFaces(m, c.center);
        // Round parts are polygons whose corners may miss the axis directions. With 12 sides and
        // radius 0.02 the loss is at most 0.02 * (1 - cos 15°), about 0.0007, which is within the
        // 0.002 allowed.
        EXPECT_NEAR(m.BoundsMin().x, c.min.x, 2e-3);
        EXPECT_NEAR(m.BoundsMin().y, c.min.y, 2e-3);
        EXPECT_NEAR(m.BoundsMin().z, c.min.z, 2e-3);
        EXPECT_NEAR(m.BoundsMax().x, c.max.x, 2e-3);
        EXPECT_NEAR(m.BoundsMax().y, c.max.y, 2e-3);
        EXPECT_NEAR(m.BoundsMax().z, c.max.z, 2e-3);
    }
}

// Sorts the triangles by height: the basin's floor at 0.05, which is the top at 0.2 less 0.15, the
// underside at 0 and the rim at 0.2.
TEST(MeshGenerator, TrayIsOpenAtTheTopWithAFloorFacingUp) {
    MeshBuilder m;
    m.Tray({-0.25, 0, -0.2}, {0.25, 0.2, 0.2}, 0.02, 0.15, 0.04);
    // The checks in the loop pass when no triangle matches, so these flags prove that both
    // surfaces exist.
    bool floorUp = false, outerBottomDown = false;
    for (const auto& t : m.Triangles()) {
        const auto& v = m.Vertices();
        const V3 a = v[t.v[0]].p, b = v[t.v[1]].p, c = v[t.v[2]].p;
        const V3 n = Cross(Sub(b, a), Sub(c, a));
        // The floor height is a computed value and gets a tolerance; 0 and 0.2 are passed in as
        // they are and are compared exactly.
        if (std::fabs(a.y - 0.05) < 1e-9 && std::fabs(b.y - 0.05) < 1e-9 && std::fabs(c.y - 0.05) < 1e-9) {
            floorUp = floorUp || n.y > 0;
            EXPECT_GT(n.y, 0) << "the basin's floor faces up into the basin";
        }
        if (a.y == 0 && b.y == 0 && c.y == 0) {
            outerBottomDown = outerBottomDown || n.y < 0;
            EXPECT_LT(n.y, 0);
        }
        // No face closes the opening: nothing lies flat at the rim height inside the inner outline.
        if (a.y == 0.2 && b.y == 0.2 && c.y == 0.2) {
            // Judges a rim triangle by its middle. The tray reaches 0.25 and 0.2 from the center,
            // so 0.15 by 0.1 lies well inside the opening.
            const double cx = (a.x + b.x + c.x) / 3, cz = (a.z + b.z + c.z) / 3;
            EXPECT_FALSE(std::fabs(cx) < 0.15 && std::fabs(cz) < 0.1) << "rim triangle covers the opening";
        }
    }
    EXPECT_TRUE(floorUp);
    EXPECT_TRUE(outerBottomDown);
}

TEST(MeshGenerator, TrayHasADrainFacingUpInTheMiddleOfItsFloor) {
    MeshBuilder m;
    m.Tray({-0.25, 0, -0.2}, {0.25, 0.2, 0.2}, 0.02, 0.15, 0.04);
    int drainTop = 0;
    for (const auto& t : m.Triangles()) {
        const auto& v = m.Vertices();
        const V3 a = v[t.v[0]].p, b = v[t.v[1]].p, c = v[t.v[2]].p;
        const double y = (a.y + b.y + c.y) / 3, cx = (a.x + b.x + c.x) / 3, cz = (a.z + b.z + c.z) / 3;
        // The drain's top lies 0.0035 above the floor at 0.05. The average height finds its
        // triangles, and the distance limit keeps to the area around the middle.
        if (std::fabs(y - 0.0535) < 1e-6 && std::hypot(cx, cz) < 0.04) {
            EXPECT_GT(Cross(Sub(b, a), Sub(c, a)).y, 0);
            ++drainTop;
        }
    }
    // At least ten triangles, as a square plate would need just two.
    EXPECT_GE(drainTop, 10) << "a round drain on the basin's floor";
}

// Reads the text back line by line and compares the counts with the builder's. Positions, texture
// coordinates and normals must be equal in number, one of each per vertex.
TEST(MeshGenerator, ObjTextListsEveryPartWithValidIndices) {
    MeshBuilder m;
    m.Group("corpus");
    m.Box({-0.3, 0, -0.28}, {0.3, 0.85, 0.28});
    // Followed at once by another group, so it stays without faces.
    m.Group("empty part");
    m.Group("front");
    m.BevelBox({-0.3, 0.1, 0.28}, {0.3, 0.85, 0.3}, 0.004);
    const std::string obj = m.ToObj("test");
    std::istringstream in(obj);
    std::string line;
    size_t v = 0, vt = 0, vn = 0, faces = 0;
    std::vector<std::string> groups;
    while (std::getline(in, line)) {
        std::istringstream parts(line);
        std::string kind;
        parts >> kind;
        if (kind == "v") ++v;
        if (kind == "vt") ++vt;
        if (kind == "vn") ++vn;
        if (kind == "g") groups.push_back(line.substr(2));
        if (kind != "#") {
            // A locale with a decimal comma would produce numbers that an OBJ reader misreads.
            EXPECT_EQ(line.find(','), std::string::npos) << "decimal point only: " << line;
        }
        if (kind == "f") {
            ++faces;
            std::string corner;
            int corners = 0;
            while (parts >> corner) {
                ++corners;
                // Takes the position index, the part before the first slash. OBJ counts from 1, so
                // the vertex count itself is still a valid index.
                const size_t index = std::stoul(corner.substr(0, corner.find('/')));
                EXPECT_GE(index, 1u);
                EXPECT_LE(index, m.VertexCount());
            }
            EXPECT_EQ(corners, 3);
        }
    }
    EXPECT_EQ(v, m.VertexCount());
    EXPECT_EQ(vt, v);
    EXPECT_EQ(vn, v);
    EXPECT_EQ(faces, m.TriangleCount());
    // A part without faces writes no group line: the app would turn it into an empty mesh.
    EXPECT_EQ(groups, (std::vector<std::string>{"corpus", "front"}));
}


// Follows the corners of the faces to their texture coordinates in the written text, so the test
// covers what a reader of the file gets and not the builder's inner state.
TEST(MeshGenerator, GlassPointsIntoTheTexturesSeeThroughColumnAndNothingElseReachesIt) {
    // A frame with a pane: every corner of a pane face reads the glass column, every frame
    // corner stays left of it, so the frame cannot turn see-through.
    MeshBuilder m;
    m.Group("frame");
    m.Box({-0.5, 0, -0.06}, {-0.44, 1.2, 0.06});
    m.Glass("glass");
    m.Box({-0.44, 0.06, -0.005}, {0.44, 1.14, 0.005});
    ASSERT_TRUE(m.HasGlass());
    std::istringstream in(m.ToObj("test"));
    std::vector<double> us;
    std::string line, group;
    size_t glassCorners = 0, frameCorners = 0;
    std::vector<std::string> faces;
    while (std::getline(in, line)) {
        std::istringstream parts(line);
        std::string kind;
        parts >> kind;
        if (kind == "vt") {
            double u = 0, v = 0;
            parts >> u >> v;
            us.push_back(u);
        }
        if (kind == "g") group = line.substr(2);
        if (kind != "f") continue;
        std::string corner;
        while (parts >> corner) {
            // The number after the first slash is the texture index; stoul stops at the next
            // slash, so "7/9/9" gives 9. The check below also demands that a coordinate is written
            // before a face uses it.
            const size_t t = std::stoul(corner.substr(corner.find('/') + 1));
            ASSERT_LE(t, us.size());
            const double u = us[t - 1];
            if (group == "glass") {
                // Strictly inside the column, so a pane corner does not sit on the border with the
                // opaque part.
                EXPECT_GT(u, kGlassColumnFrom);
                EXPECT_LT(u, kGlassColumnTo);
                ++glassCorners;
            } else {
                EXPECT_GE(u, 0.0);
                // The small allowance covers rounding in the decimal text.
                EXPECT_LE(u, kOpaqueU + 1e-9);
                ++frameCorners;
            }
        }
    }
    // Without these counts the test would also pass if one of the groups had no faces.
    EXPECT_GT(glassCorners, 0u);
    EXPECT_GT(frameCorners, 0u);

    MeshBuilder plain;
    plain.Group("glass");  // a part merely named so (a ceramic hob top) stays opaque
    plain.Box({0, 0, 0}, {1, 1, 1});
    EXPECT_FALSE(plain.HasGlass());
}

}  // namespace
}  // namespace Devserver
