/*
 * Checks the flat geometry helpers and the mesh flip with small shapes whose answers can be worked
 * out by hand. Segment pairs run as a table through one parameterised test, and one L-shaped
 * outline serves both area tests. Log output is part of what the area tests check, so a capture is
 * opened before their calls.
 */
#include "geometry/GeometryHelper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Log.h"

using Platform::Vector2;
using Platform::Vector3;

namespace {

struct SegmentCase {
    std::string name;
    Vector2 a, b, c, d;
    bool expected;
};

void PrintTo(const SegmentCase& c, std::ostream* os) { *os << c.name; }

class IntersectsCase : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(IntersectsCase, MatchesExpected) {
    const SegmentCase& s = GetParam();
    EXPECT_EQ(GeometryHelper::Intersects(s.a, s.b, s.c, s.d), s.expected);
    EXPECT_EQ(GeometryHelper::Intersects(s.c, s.d, s.a, s.b), s.expected) << "not symmetric";
}

// Touching at an end counts as meeting, but a collinear overlap does not. In would_cross_if_longer
// the lines y = x and x + y = 3 meet at (1.5, 1.5), past the end of both segments.
INSTANTIATE_TEST_SUITE_P(
    Segments, IntersectsCase,
    ::testing::Values(SegmentCase{"crossing", {0, 0}, {2, 2}, {0, 2}, {2, 0}, true},
                      SegmentCase{"end_on_other", {0, 0}, {2, 0}, {1, 0}, {1, 3}, true},
                      SegmentCase{"shared_end", {0, 0}, {2, 0}, {2, 0}, {3, 5}, true},
                      SegmentCase{"apart", {0, 0}, {1, 0}, {2, 1}, {3, 5}, false},
                      SegmentCase{"would_cross_if_longer", {0, 0}, {1, 1}, {3, 0}, {2, 1}, false},
                      SegmentCase{"parallel", {0, 0}, {2, 0}, {0, 1}, {2, 1}, false},
                      SegmentCase{"collinear_overlapping", {0, 0}, {2, 0}, {1, 0}, {3, 0}, false}),
    [](const auto& info) { return info.param.name; });

// The notch runs from x 2 to 4 and y 2 to 5: within the bounding box, yet outside the outline.
const std::vector<Vector2> kLShape{{0, 0}, {4, 0}, {4, 2}, {2, 2}, {2, 5}, {0, 5}};

TEST(IsInsideArea, PointOutsideTheBoxIsOutsideWithoutALogLine) {
    Platform::ScopedLogCapture log;
    EXPECT_FALSE(GeometryHelper::IsInsideArea(kLShape, Vector2(5, 1)));
    EXPECT_FALSE(GeometryHelper::IsInsideArea(kLShape, Vector2(1, -0.5f)));
    EXPECT_TRUE(log.Lines().empty());
}

TEST(IsInsideArea, InsideAndNotchAreTellApartAndLogged) {
    Platform::ScopedLogCapture log;
    EXPECT_TRUE(GeometryHelper::IsInsideArea(kLShape, Vector2(1, 4)));
    EXPECT_TRUE(GeometryHelper::IsInsideArea(kLShape, Vector2(3, 1)));
    EXPECT_FALSE(GeometryHelper::IsInsideArea(kLShape, Vector2(3, 4)));  // the notch, inside the box
    EXPECT_EQ(log.Count("Is Inside: True"), 2u);
    EXPECT_EQ(log.Count("Is Inside: False"), 1u);
}

// x is 4500 - 1000 = 3500, z is 4200 - 2000 = 2200 and y is the height passed in. Without points
// the height stays and the rest is 0.
TEST(GetBoundingBox, GivesTheExtentNotAPosition) {
    const std::vector<Vector2> plan{{1000, 2000}, {4500, 2000}, {4500, 4200}, {1000, 4200}};
    const Vector3 size = GeometryHelper::GetBoundingBox(plan, 2600);
    EXPECT_EQ(size, Vector3(3500, 2600, 2200));
    EXPECT_EQ(GeometryHelper::GetBoundingBox(std::vector<Vector2>{}, 2600), Vector3(0, 2600, 0));
}

TEST(InvertNormals, SwapsTheFirstTwoCornersInEverySubMeshAndFlipsNormals) {
    auto mesh = std::make_shared<Platform::Mesh>();
    mesh->SetVertices({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 1}});
    mesh->SetTriangles({0, 1, 2}, 0);
    mesh->SetTriangles({2, 1, 3}, 1);
    mesh->RecalculateNormals();
    // Corners 0, 1, 2 give (0, 0, 1) x (1, 0, 0) = (0, 1, 0), so the mesh starts out facing up.
    ASSERT_EQ(mesh->GetNormals()[0], Vector3(0, 1, 0));

    std::shared_ptr<Platform::Mesh> same = GeometryHelper::InvertNormals(mesh);
    // The mesh is changed in place and handed back, so other holders of the pointer see the flip
    // too.
    EXPECT_EQ(same.get(), mesh.get());
    EXPECT_EQ(mesh->GetTriangles(0), (std::vector<uint32_t>{1, 0, 2}));
    EXPECT_EQ(mesh->GetTriangles(1), (std::vector<uint32_t>{1, 2, 3}));
    for (const Vector3& n : mesh->GetNormals()) {
        EXPECT_EQ(n, Vector3(0, -1, 0));
    }
}

}  // namespace
