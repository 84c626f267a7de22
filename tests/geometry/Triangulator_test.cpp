/*
 * Holds the triangulator against answers worked out separately: areas and a grid of sample points
 * for the triangles, a test of every pair of edges for the refusals, and std::set for the sweep's
 * edge tree. Outlines come from tables, generated shapes and random grids. From SweepFrom() points
 * up an outline is cut by the sweep and below that by ear clipping, so lowering the threshold to 3
 * sends small shapes down the sweep as well. A refused outline returns no indices and leaves one
 * log line, which a capture opened beforehand picks up.
 */
#include "geometry/Triangulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include "Outlines.h"
#include "geometry/OutlineSettings.h"
#include "geometry/TriangulatorSweepTree.h"
#include "platform/Log.h"

using Platform::Vector2;

namespace {

// Shoelace sum with p trailing q by one point, starting at the last, so the closing edge is
// counted too. Positive for counterclockwise outlines: the square (0,0), (1,0), (1,1), (0,1) gives
// (1 + 1) / 2 = 1. Products are taken in double, as float rounding could exceed the tolerance used
// on the total.
double SignedArea(const std::vector<Vector2>& poly) {
    double a = 0;
    for (size_t p = poly.size() - 1, q = 0; q < poly.size(); p = q++) {
        a += double(poly[p].x) * poly[q].y - double(poly[q].x) * poly[p].y;
    }
    return a / 2;
}

// Signed: negative when the corners run clockwise, that is when c lies right of the line from a to
// b. Callers use the sign as a side test.
double TriangleArea(const Vector2& a, const Vector2& b, const Vector2& c) {
    return ((double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x)) / 2;
}

// Counts the edges that a ray from p towards +x crosses; an odd count means inside.
bool InPolygon(const std::vector<Vector2>& poly, const Vector2& p) {
    bool inside = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        // Testing both ends with the same > makes a ray through a corner flip once where the
        // outline passes on, not twice. A level edge fails this first test, so the division below
        // never has a zero divisor.
        if ((poly[i].y > p.y) != (poly[j].y > p.y) &&
            p.x < (poly[j].x - poly[i].x) * (p.y - poly[i].y) / (poly[j].y - poly[i].y) + poly[i].x) {
            inside = !inside;
        }
    }
    return inside;
}

bool InTriangle(const Vector2& a, const Vector2& b, const Vector2& c, const Vector2& p) {
    // Triangles are clockwise: p is inside when it is right of every edge.
    return TriangleArea(a, b, p) < 0 && TriangleArea(b, c, p) < 0 && TriangleArea(c, a, p) < 0;
}

// A sample point on the edge between two triangles is inside neither (the inside test is strict):
// true when p lies within a hair of some triangle's edge.
bool OnATriangleEdge(const std::vector<Vector2>& poly, const std::vector<int>& indices, const Vector2& p) {
    for (size_t i = 0; i < indices.size(); ++i) {
        const Vector2& a = poly[indices[i]];
        // The third corner of a triangle joins back to its first: i = 5 pairs with 3.
        const Vector2& b = poly[indices[i % 3 == 2 ? i - 2 : i + 1]];
        const double length = std::hypot(double(b.x) - a.x, double(b.y) - a.y);
        // t is where p projects onto the edge, 0 at a and 1 at b. An edge of no length makes it
        // NaN, which the length test below turns away.
        const double t = ((double(p.x) - a.x) * (double(b.x) - a.x) + (double(p.y) - a.y) * (double(b.y) - a.y)) /
                         (length * length);
        // Twice the area divided by the base is the distance from p to the line.
        if (length > 0 && t >= 0 && t <= 1 && std::fabs(2 * TriangleArea(a, b, p)) / length < 1e-5) {
            return true;
        }
    }
    return false;
}

// Every triangle is clockwise with area, the areas add up to the outline's, and every sample
// point of a fine grid is covered once inside the outline and never outside it.
void ExpectExactCover(const std::vector<Vector2>& poly, const std::vector<int>& indices) {
    // A failed ASSERT leaves only this helper, and the calling test goes on. The range checks come
    // before any index is used to read poly.
    ASSERT_EQ(indices.size() % 3, 0u);
    ASSERT_FALSE(indices.empty());
    double total = 0;
    for (size_t i = 0; i < indices.size(); i += 3) {
        for (int k = 0; k < 3; ++k) {
            ASSERT_GE(indices[i + k], 0);
            ASSERT_LT(indices[i + k], static_cast<int>(poly.size()));
        }
        const double a = TriangleArea(poly[indices[i]], poly[indices[i + 1]], poly[indices[i + 2]]);
        // A counterclockwise triangle fails; one of zero area passes and adds nothing to the
        // total.
        EXPECT_LE(a, 0.0) << "triangle " << i / 3 << " is not clockwise";
        total += -a;
    }
    // Relative to the area, but never tighter than 1e-6 for outlines smaller than 1. An overlap
    // and a gap of equal size would pass this sum, which is what the samples below are for.
    EXPECT_NEAR(total, std::fabs(SignedArea(poly)), 1e-6 * std::max(1.0, std::fabs(SignedArea(poly))));

    float minX = poly[0].x, maxX = minX, minY = poly[0].y, maxY = minY;
    for (const Vector2& p : poly) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    const int steps = 97;  // odd, so samples rarely sit exactly on an axis-aligned edge
    int errors = 0;
    for (int sy = 0; sy < steps && errors < 5; ++sy) {
        for (int sx = 0; sx < steps && errors < 5; ++sx) {
            // Unequal offsets keep the samples of a square box off both its diagonals, where
            // triangle edges often run.
            const Vector2 p(minX + (maxX - minX) * (sx + 0.37f) / steps, minY + (maxY - minY) * (sy + 0.61f) / steps);
            int covered = 0;
            for (size_t i = 0; i < indices.size(); i += 3) {
                covered += InTriangle(poly[indices[i]], poly[indices[i + 1]], poly[indices[i + 2]], p) ? 1 : 0;
            }
            const int expected = InPolygon(poly, p) ? 1 : 0;
            if (covered != expected && !OnATriangleEdge(poly, indices, p)) {
                ++errors;
                ADD_FAILURE() << "point (" << p.x << ", " << p.y << ") covered " << covered << " times, expected "
                              << expected;
            }
        }
    }
}

std::vector<Vector2> Reversed(std::vector<Vector2> v) { return {v.rbegin(), v.rend()}; }

// Stars with inner corners from 2 to 5 m, and crowded ones like a worst-case plan (0.2 to 0.6
// against spikes of 5).
std::vector<Vector2> Star(int n, unsigned seed) { return Outlines::Star(n, seed, 2.0f, 5.0f); }
std::vector<Vector2> CrowdedStar(int n, unsigned seed) { return Outlines::Star(n, seed, 0.2f, 0.6f); }
std::vector<Vector2> LWalls(int n) { return Outlines::LWalls(n); }

// Steps of one by one going up and right, closed by a long edge back: vertical edges at the x
// of other corners throughout.
std::vector<Vector2> Staircase(int steps) {
    // Gives 2 * steps + 2 points: after (0, 0), step i adds (i + 1, i) at index 2i + 1 and (i + 1,
    // i + 1) at index 2i + 2. A later test moves a corner by its index, so the order matters.
    std::vector<Vector2> out{{0, 0}};
    for (int i = 0; i < steps; ++i) {
        out.emplace_back(static_cast<float>(i + 1), static_cast<float>(i));
        out.emplace_back(static_cast<float>(i + 1), static_cast<float>(i + 1));
    }
    out.emplace_back(0, static_cast<float>(steps));
    return out;
}

struct OutlineCase {
    std::string name;
    std::vector<Vector2> points;
};

void PrintTo(const OutlineCase& c, std::ostream* os) { *os << c.name; }

std::vector<OutlineCase> Outlines() {
    const std::vector<Vector2> square{{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    const std::vector<Vector2> lShape{{0, 0}, {4, 0}, {4, 2}, {2, 2}, {2, 5}, {0, 5}};
    const std::vector<Vector2> uShape{{0, 0}, {6, 0}, {6, 4}, {4, 4}, {4, 1.5f}, {2, 1.5f}, {2, 4}, {0, 4}};
    // A rectangle with extra points in the middle of its edges, and an L with a collinear run.
    const std::vector<Vector2> collinear{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {1.5f, 2}, {0, 2}, {0, 1}};
    const std::vector<Vector2> lCollinear{{0, 0}, {2, 0}, {4, 0}, {4, 2}, {3, 2}, {2, 2}, {2, 3.5f}, {2, 5}, {0, 5}};
    // Comb: many reflex corners in a row.
    std::vector<Vector2> comb{{0, 0}};
    for (int i = 0; i < 10; ++i) {
        comb.emplace_back(i * 2.0f + 1, 0.5f);
        comb.emplace_back(i * 2.0f + 2, 0);
    }
    comb.emplace_back(20, 3);
    comb.emplace_back(0, 3);
    std::vector<OutlineCase> cases;
    // Each outline goes in as listed and reversed, so both turning directions are covered. The
    // suffix keeps the names unique, which the test names built from them need.
    auto both = [&](const std::string& name, const std::vector<Vector2>& p) {
        cases.push_back({name + "_ccw", p});
        cases.push_back({name + "_cw", Reversed(p)});
    };
    both("square", square);
    both("l_shape", lShape);
    both("u_shape", uShape);
    both("collinear_rectangle", collinear);
    both("collinear_l", lCollinear);
    both("comb", comb);
    // The notch's corner lies exactly on both diagonals of the square, blocking two ears.
    both("notch_on_diagonals", {{0, 0}, {2, 2}, {4, 0}, {4, 4}, {0, 4}});
    both("star_50", Star(50, 1));
    both("star_200", Star(200, 2));
    both("star_1000", Star(1000, 3));
    // Sizes past the sweep's threshold, in the shapes the benchmark times.
    both("crowded_star_400", CrowdedStar(400, 8));
    both("l_walls_240", LWalls(240));
    both("staircase_40", Staircase(40));
    return cases;
}

class TriangulatorOutline : public ::testing::TestWithParam<OutlineCase> {};

TEST_P(TriangulatorOutline, CoversTheOutlineExactlyWithClockwiseTriangles) {
    Platform::ScopedLogCapture log;
    Triangulator triangulator;
    const std::vector<int> indices = triangulator.Triangulate(GetParam().points);
    ExpectExactCover(GetParam().points, indices);
    // front() is evaluated only when the check fails, and then there is a line to show; calling it
    // on an empty log would be undefined.
    EXPECT_TRUE(log.Lines().empty()) << log.Lines().front().text;
}

INSTANTIATE_TEST_SUITE_P(Outlines, TriangulatorOutline, ::testing::ValuesIn(Outlines()),
                         [](const auto& info) { return info.param.name; });

TEST_P(TriangulatorOutline, TheSweepCoversItExactlyToo) {
    Platform::ScopedLogCapture log;
    Triangulator triangulator;
    // The outlines of the table have at least 3 points, so even the square takes the sweep.
    triangulator.SetSweepFrom(3);
    const std::vector<int> indices = triangulator.Triangulate(GetParam().points);
    EXPECT_TRUE(triangulator.LastUsedSweep());
    ExpectExactCover(GetParam().points, indices);
}

TEST(Triangulator, LargeOutlinesGoThroughTheSweepAndSmallOnesAreEarClipped) {
    Triangulator triangulator;
    // The threshold is inclusive: an outline of exactly SweepFrom() points already takes the
    // sweep.
    triangulator.Triangulate(Star(static_cast<int>(triangulator.SweepFrom()), 4));
    EXPECT_TRUE(triangulator.LastUsedSweep());
    // Taking off two keeps the parity of the count, on which the star's alternation of spikes and
    // inner corners at the closing edge depends.
    triangulator.Triangulate(Star(static_cast<int>(triangulator.SweepFrom()) - 2, 4));
    EXPECT_FALSE(triangulator.LastUsedSweep());
}

// A simple polygon with n corners splits into n - 2 triangles, so 6 corners give 4 and 200 give
// 198, whichever way the outline runs.
TEST(Triangulator, SimplePolygonsGiveCornerCountMinusTwoTriangles) {
    Triangulator triangulator;
    const std::vector<Vector2> lShape{{0, 0}, {4, 0}, {4, 2}, {2, 2}, {2, 5}, {0, 5}};
    EXPECT_EQ(triangulator.Triangulate(lShape).size(), 3u * 4u);
    EXPECT_EQ(triangulator.Triangulate(Reversed(lShape)).size(), 3u * 4u);
    EXPECT_EQ(triangulator.Triangulate(Star(200, 9)).size(), 3u * 198u);
}

TEST(Triangulator, SquareGivesTheSameTrianglesAsTheClassicClipper) {
    // The outline runs clockwise, so it is walked backwards; the first ear is at point 3, and
    // the list comes out reversed.
    Triangulator triangulator;
    const std::vector<Vector2> square{{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    EXPECT_EQ(triangulator.Triangulate(square), (std::vector<int>{0, 1, 2, 2, 3, 0}));
}

// The 300-corner star between two runs of the same object would show up in the second square if
// anything of it were left behind.
TEST(Triangulator, KeepsNoStateBetweenCalls) {
    Triangulator triangulator;
    const std::vector<Vector2> big = Star(300, 4);
    const std::vector<Vector2> square{{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    const std::vector<int> first = triangulator.Triangulate(square);
    triangulator.Triangulate(big);
    EXPECT_EQ(triangulator.Triangulate(square), first);
}

struct BadOutline {
    std::string name;
    std::vector<Vector2> points;
    std::string reason;
};

void PrintTo(const BadOutline& c, std::ostream* os) { *os << c.name; }

class TriangulatorBadOutline : public ::testing::TestWithParam<BadOutline> {};

TEST_P(TriangulatorBadOutline, GivesNoTrianglesAndOneLogLine) {
    Platform::ScopedLogCapture log;
    Triangulator triangulator;
    EXPECT_TRUE(triangulator.Triangulate(GetParam().points).empty());
    EXPECT_EQ(log.Count("[Triangulator.Triangulate]"), 1u);
    EXPECT_TRUE(log.Contains(GetParam().reason)) << triangulator.LastError();
}

// Repeats in a row are dropped before counting, so repeats_leave_two keeps only (0, 0) and (1, 1).
// In three_collinear the closing edge runs back over the other two. repeat_elsewhere has (1, 1) at
// points 2 and 5, which are not neighbours, so it is refused instead of dropped. In touching_edge
// the corner (2, 0) merely touches the edge from (0, 0) to (4, 0), and that is reported as a
// crossing.
INSTANTIATE_TEST_SUITE_P(
    Outlines, TriangulatorBadOutline,
    ::testing::Values(BadOutline{"empty", {}, "needs at least 3"},
                      BadOutline{"two_points", {{0, 0}, {1, 1}}, "needs at least 3"},
                      BadOutline{"three_collinear", {{0, 0}, {1, 0}, {2, 0}}, "folds back"},
                      BadOutline{"only_repeats", {{1, 1}, {1, 1}, {1, 1}, {1, 1}}, "needs at least 3"},
                      BadOutline{"repeats_leave_two", {{0, 0}, {0, 0}, {1, 1}, {1, 1}, {0, 0}}, "needs at least 3"},
                      BadOutline{"repeat_elsewhere", {{0, 0}, {2, 0}, {1, 1}, {2, 2}, {0, 2}, {1, 1}}, "repeats point"},
                      BadOutline{"bow_tie", {{0, 0}, {1, 1}, {1, 0}, {0, 1}}, "cross"},
                      BadOutline{"spike", {{0, 0}, {3, 0}, {3, 2}, {3, 4}, {3, 1}, {0, 2}}, "outline"},
                      BadOutline{"touching_edge", {{0, 0}, {4, 0}, {4, 4}, {2, 0}, {0, 4}}, "cross"},
                      BadOutline{"not_finite", {{0, 0}, {NAN, 0}, {1, 1}}, "not a finite number"}),
    [](const auto& info) { return info.param.name; });

// ---- repeated points ----

struct RepeatCase {
    std::string name;
    std::vector<Vector2> points;
    size_t triangles;
};

void PrintTo(const RepeatCase& c, std::ostream* os) { *os << c.name; }

class TriangulatorRepeats : public ::testing::TestWithParam<RepeatCase> {};

// Indices must refer to the list as passed in, not to a shortened one, so that callers can use
// them on their own points.
TEST_P(TriangulatorRepeats, AreDroppedAndTheTrianglesIndexTheGivenPoints) {
    Platform::ScopedLogCapture log;
    Triangulator triangulator;
    const std::vector<int> indices = triangulator.Triangulate(GetParam().points);
    EXPECT_EQ(indices.size(), 3 * GetParam().triangles) << triangulator.LastError();
    EXPECT_EQ(log.Count("[Triangulator.Triangulate]"), 0u);
    ExpectExactCover(GetParam().points, indices);
    // Each corner is used under one index: the first of its run of repeats.
    const auto& p = GetParam().points;
    // With (3, 2) at points 2, 3 and 4, only index 2 may appear, since 3 and 4 equal the point
    // before them. Index 0 has no point before it to compare with.
    for (int index : indices) {
        if (index > 0) {
            EXPECT_FALSE(p[index] == p[index - 1]) << "index " << index;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outlines, TriangulatorRepeats,
    ::testing::Values(RepeatCase{"closing_repeat", {{0, 0}, {3, 0}, {3, 2}, {0, 2}, {0, 0}}, 2},
                      RepeatCase{"closing_repeat_cw", {{0, 0}, {0, 2}, {3, 2}, {3, 0}, {0, 0}}, 2},
                      RepeatCase{"repeat_mid_outline", {{0, 0}, {3, 0}, {3, 0}, {3, 2}, {0, 2}}, 2},
                      RepeatCase{"repeat_three_times", {{0, 0}, {3, 0}, {3, 2}, {3, 2}, {3, 2}, {0, 2}}, 2},
                      RepeatCase{"first_and_closing", {{0, 0}, {0, 0}, {3, 0}, {3, 2}, {0, 2}, {0, 0}, {0, 0}}, 2},
                      RepeatCase{"l_shape_closed", {{0, 0}, {4, 0}, {4, 2}, {2, 2}, {2, 5}, {0, 5}, {0, 0}}, 4},
                      RepeatCase{"triangle_closed", {{0, 0}, {1, 0}, {1, 1}, {0, 0}}, 1}),
    [](const auto& info) { return info.param.name; });

// Outlines large enough for the sweep's own path (crossing check and monotone cut in one pass)
// that are not simple: refused like small ones, never triangulated.
TEST(TriangulatorBadOutline, LargeOutlinesThatAreNotSimpleAreRefusedOnTheSweepsPath) {
    struct Case {
        std::string name;
        std::vector<Vector2> points;
        std::string reason;
    };
    std::vector<Case> cases;
    {
        // An inner corner moved onto the middle of the next spike's outer edge.
        std::vector<Vector2> p = CrowdedStar(400, 11);
        p[101] = (p[102] + p[103]) * 0.5f;
        cases.push_back({"corner_on_an_edge", p, "cross"});
    }
    {
        std::vector<Vector2> p = CrowdedStar(400, 12);
        // Exchanges the inner corners on either side of spike 202. The set of points stays the
        // same, so no repeat arises and only the edges are at fault.
        std::swap(p[201], p[203]);
        cases.push_back({"spikes_crossing", p, "cross"});
    }
    {
        std::vector<Vector2> p = LWalls(240);
        // Neighbouring points are 24 / 240 = 0.1 apart, so point 30 is (3, 0). Point 150, until
        // now (3, 6), lands on it while far away in the outline's order.
        p[150] = p[30];
        cases.push_back({"a_corner_twice", p, "repeats point"});
    }
    {
        // A wall point pulled back along the wall over its neighbour: the outline folds back.
        std::vector<Vector2> p = LWalls(240);
        // p[3] and p[4] are at x 0.3 and 0.4, so p[5] moves from 0.5 to about 0.2, and the outline
        // goes right, back left and right again.
        p[5] = p[3] - (p[4] - p[3]);
        cases.push_back({"folding_back_along_a_wall", p, "outline"});
    }
    {
        std::vector<Vector2> p = Staircase(40);
        p[42] = Vector2(23, 22.5f);  // a step's corner (21, 21) pulled out through the next step
        cases.push_back({"step_through_a_step", p, "cross"});
    }
    for (const Case& c : cases) {
        for (const bool reversed : {false, true}) {
            Platform::ScopedLogCapture log;
            Triangulator triangulator;
            // Below the threshold the outline would be ear clipped, and the test would say nothing
            // about the sweep's path.
            ASSERT_GE(c.points.size(), triangulator.SweepFrom()) << c.name;
            const std::vector<Vector2> points = reversed ? Reversed(c.points) : c.points;
            EXPECT_TRUE(triangulator.Triangulate(points).empty()) << c.name << (reversed ? " reversed" : "");
            EXPECT_EQ(log.Count("[Triangulator.Triangulate]"), 1u) << c.name;
            EXPECT_TRUE(log.Contains(c.reason)) << c.name << ": " << triangulator.LastError();
        }
    }
}

// ---- the crossing check against every pair of edges ----

long long Cross64(const Vector2& a, const Vector2& b, const Vector2& c) {
    // Whole coordinates, as on the random grid, make the products exact in integers; a fraction
    // would be cut off by the cast.
    return static_cast<long long>(b.x - a.x) * static_cast<long long>(c.y - a.y) -
           static_cast<long long>(b.y - a.y) * static_cast<long long>(c.x - a.x);
}

bool Touch64(const Vector2& a, const Vector2& b, const Vector2& c, const Vector2& d) {
    auto sign = [](long long v) { return (v > 0) - (v < 0); };
    const int d1 = sign(Cross64(a, b, c)), d2 = sign(Cross64(a, b, d)), d3 = sign(Cross64(c, d, a)),
              d4 = sign(Cross64(c, d, b));
    // c and d on opposite sides of a-b, and a and b on opposite sides of c-d: a proper crossing.
    if (d1 * d2 < 0 && d3 * d4 < 0) return true;
    // Meant for r already on the line through p and q, where lying in their bounding box means
    // lying on the segment.
    auto on = [](const Vector2& p, const Vector2& q, const Vector2& r) {
        return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) && std::min(p.y, q.y) <= r.y &&
               r.y <= std::max(p.y, q.y);
    };
    // A zero sign means an end on the other line. For (0,0)-(4,0) and (2,0)-(2,3), d1 is 0 and (2,
    // 0) lies between the ends, so they touch. Collinear overlaps are caught here too.
    return (d1 == 0 && on(a, b, c)) || (d2 == 0 && on(a, b, d)) || (d3 == 0 && on(c, d, a)) || (d4 == 0 && on(c, d, b));
}

// Simple by brute force: no point twice, no two edges meeting but neighbours at their corner,
// and no neighbours folding back over each other.
bool SimpleByEveryPair(const std::vector<Vector2>& p) {
    const size_t n = p.size();
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            if (p[i] == p[j]) return false;
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = i + 1; j < n; ++j) {
            const bool adjacent = j == i + 1 || (i == 0 && j == n - 1);
            const Vector2 &a = p[i], &b = p[(i + 1) % n], &c = p[j], &d = p[(j + 1) % n];
            if (!adjacent) {
                if (Touch64(a, b, c, d)) return false;
                continue;
            }
            // For the last and the first edge the common corner is p[0], with p[n - 1] and p[1] at
            // the far ends.
            const Vector2& shared = j == i + 1 ? p[j] : p[0];
            const Vector2& x = j == i + 1 ? p[i] : p[n - 1];
            const Vector2& y = j == i + 1 ? p[(j + 1) % n] : p[1];
            const float dot = (x.x - shared.x) * (y.x - shared.x) + (x.y - shared.y) * (y.y - shared.y);
            // Both far ends on the same side of the corner means a fold: (0,0), (2,0), (1,0) gives
            // a dot product of 2 at (2, 0). Going straight on gives a negative value and is
            // allowed.
            if (Cross64(shared, x, y) == 0 && dot > 0) return false;
        }
    }
    return true;
}

std::string GridText(const std::vector<Vector2>& p) {
    std::string text;
    for (const Vector2& q : p) text += "(" + std::to_string(int(q.x)) + "," + std::to_string(int(q.y)) + ")";
    return text;
}

// Random outlines with corners on a 5 x 5 grid from (low, low): collinear runs, corners on edges,
// crossings and folds abound. With zeroSign, a zero coordinate is written as -0 half the time
// (the sweep order must take -0 and 0 as one).
void ExpectCheckAgreesWithEveryPair(int low, bool zeroSign, unsigned seed) {
    // The seed makes the rounds repeat from run to run. The standard fixes the output of mt19937
    // but not that of the distributions, so another standard library may draw other outlines.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> coordinate(low, low + 4);
    std::bernoulli_distribution negative(0.5);
    auto value = [&](int c) { return c == 0 && zeroSign && negative(rng) ? -0.0f : static_cast<float>(c); };
    std::uniform_int_distribution<int> size(3, 9);
    int simple = 0, refused = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<Vector2> p;
        const int n = size(rng);
        for (int i = 0; i < n; ++i) {
            const int x = coordinate(rng), y = coordinate(rng);
            const Vector2 q(value(x), value(y));
            // Repeats in a row, and below at the close, are removed because the triangulator drops
            // them silently while the pair check calls them not simple.
            if (p.empty() || !(p.back() == q)) p.push_back(q);
        }
        while (p.size() > 1 && p.back() == p.front()) p.pop_back();
        // Fewer than 3 corners are refused with a different message, so there is no verdict to
        // compare.
        if (p.size() < 3) continue;
        Platform::ScopedLogCapture log;
        Triangulator triangulator;
        triangulator.SetSweepFrom(3);  // level and collinear runs are the sweep's hard cases
        const std::vector<int> indices = triangulator.Triangulate(p);
        const std::string& why = triangulator.LastError();
        if (!indices.empty()) {
            ASSERT_TRUE(triangulator.LastUsedSweep()) << "round " << round;
            ExpectExactCover(p, indices);
            // HasFailure also sees failures raised inside ExpectExactCover, whose messages do not
            // name the outline.
            if (::testing::Test::HasFailure()) {
                ADD_FAILURE() << "outline " << GridText(p);
                break;
            }
        }
        const bool refusedAsNotSimple = why.find("cross") != std::string::npos ||
                                        why.find("folds back") != std::string::npos ||
                                        why.find("repeats point") != std::string::npos;
        const bool expectedSimple = SimpleByEveryPair(p);
        (expectedSimple ? simple : refused) += 1;
        // One flag says refused and the other simple, so agreement means that they differ; equal
        // flags are the error.
        if (refusedAsNotSimple == expectedSimple) {
            ADD_FAILURE() << GridText(p) << ": every pair says " << (expectedSimple ? "simple" : "not simple")
                          << ", the check says \"" << why << "\"";
            break;
        }
    }
    // Without these minimums the test could pass on random outlines of one kind only and leave
    // half of the check untried.
    EXPECT_GT(simple, 100);
    EXPECT_GT(refused, 100);
}

TEST(TriangulatorCrossingCheck, AgreesWithEveryPairOnSmallGridOutlines) { ExpectCheckAgreesWithEveryPair(0, false, 20261225); }

TEST(TriangulatorCrossingCheck, AgreesWithEveryPairAroundTheOriginWithNegativeZeros) {
    ExpectCheckAgreesWithEveryPair(-2, true, 1225);
}

TEST(TriangulatorCrossingCheck, FindsOneCrossingAmongManyEdgesNearTheCentre) {
    // A star whose inner corners crowd the centre; two neighbouring spikes swapped cross.
    std::vector<Vector2> star;
    const int n = 2000;
    for (int i = 0; i < n; ++i) {
        const float angle = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
        const float r = i % 2 == 0 ? 5.0f : 0.05f;
        star.emplace_back(r * std::cos(angle), r * std::sin(angle));
    }
    Triangulator triangulator;
    // Shows first that the star is accepted with its 1998 triangles, so the later refusal comes
    // from the swap alone.
    EXPECT_EQ(triangulator.Triangulate(star).size(), 3u * (n - 2)) << triangulator.LastError();
    std::swap(star[700], star[702]);
    Platform::ScopedLogCapture log;
    EXPECT_TRUE(triangulator.Triangulate(star).empty());
    EXPECT_TRUE(log.Contains("cross")) << triangulator.LastError();
}

TEST(TriangulatorCrossingCheck, LargeOutlinesAroundTheOriginWithNegativeZerosAreSortedAsOne) {
    // Enough corners for the sweep order's radix sort: an L-shaped room centred on the origin,
    // every other zero coordinate written as -0.
    std::vector<Vector2> p = LWalls(480);
    bool negative = false;
    for (Vector2& q : p) {
        // Moves the inner corner (3, 3) to the origin, so that two whole walls lie on the axes and
        // have a zero coordinate in their points.
        q -= Vector2(3, 3);
        for (float* c : {&q.x, &q.y}) {
            if (*c == 0) {
                *c = negative ? -0.0f : 0.0f;
                negative = !negative;
            }
        }
    }
    const auto negativeZeros = std::count_if(p.begin(), p.end(), [](const Vector2& q) {
        return (q.x == 0 && std::signbit(q.x)) || (q.y == 0 && std::signbit(q.y));
    });
    ASSERT_GT(negativeZeros, 10);
    for (const bool reversed : {false, true}) {
        const std::vector<Vector2> outline = reversed ? Reversed(p) : p;
        Triangulator triangulator;
        const std::vector<int> indices = triangulator.Triangulate(outline);
        EXPECT_TRUE(triangulator.LastUsedSweep()) << triangulator.LastError();
        ExpectExactCover(outline, indices);
    }
    // A corner given as (x, 0) and again as (x, -0) is one point given twice.
    size_t zeroY = 0;
    while (zeroY < p.size() && !(p[zeroY].y == 0 && p[zeroY].x > 0.5f && p[zeroY].x < 2.5f)) ++zeroY;
    ASSERT_LT(zeroY + 40, p.size());
    std::vector<Vector2> twice = p;
    // Forty places further on, so the pair is not a run of repeats, which would be dropped instead
    // of refused. The zero gets the opposite sign of the original's.
    twice[zeroY + 40] = Vector2(p[zeroY].x, std::signbit(p[zeroY].y) ? 0.0f : -0.0f);
    Platform::ScopedLogCapture log;
    Triangulator triangulator;
    EXPECT_TRUE(triangulator.Triangulate(twice).empty());
    EXPECT_TRUE(log.Contains("repeats point")) << triangulator.LastError();
}

// ---- the sweeps' ordered set of edges ----

TEST(TriangulatorSweepTree, KeepsTheOrderAndNeighboursOfAnOrderedSetThroughRandomInsertsAndErases) {
    // Edges numbered 0..n-1 ordered by a key of their own (ties by number), beside std::set;
    // inserts go by search, or beside a neighbour the test looks up in the set.
    const int n = 400;
    std::mt19937 rng(77);
    // 400 edges share 61 keys, so ties are common and the edge number has to settle them;
    // otherwise the set would treat equal keys as duplicates.
    std::uniform_int_distribution<int> pick(0, n - 1), keyOf(0, 60), how(0, 2);
    std::vector<int> key(n);
    for (int& k : key) k = keyOf(rng);
    auto less = [&](int a, int b) { return key[a] != key[b] ? key[a] < key[b] : a < b; };
    std::set<int, decltype(less)> expected(less);
    TriangulatorSweepTree tree;
    tree.Reset(n);
    // The edges get no real geometry: their order comes from less or from the neighbour named at
    // insertion.
    for (int e = 0; e < n; ++e) tree.Set(e, Vector2(0), Vector2(0), 0);
    for (int step = 0; step < 20000; ++step) {
        const int e = pick(rng);
        if (expected.count(e) != 0) {
            ASSERT_TRUE(tree.Contains(e));
            expected.erase(e);
            tree.Erase(e);
        } else {
            ASSERT_FALSE(tree.Contains(e));
            const auto at = expected.insert(e).first;
            // -1 stands for no neighbour on that side, so InsertAfter with -1 must put e first and
            // InsertBefore with -1 must put it last.
            const int before = at == expected.begin() ? -1 : *std::prev(at);
            const int after = std::next(at) == expected.end() ? -1 : *std::next(at);
            switch (how(rng)) {
                case 0: tree.Insert(e, less); break;
                case 1: tree.InsertAfter(e, before); break;
                default: tree.InsertBefore(e, after); break;
            }
        }
        // The full comparison walks the whole tree, so it runs on every 97th step and on each of
        // the last ten.
        if (step % 97 != 0 && step < 19990) continue;
        if (expected.empty()) continue;
        // Walk the tree both ways from one member, bounded so that a broken link fails.
        int first = *expected.rbegin();
        for (int p = tree.Prev(first), steps = 0; p >= 0 && steps <= n; p = tree.Prev(p), ++steps) first = p;
        std::vector<int> forward;
        for (int e2 = first; e2 >= 0 && forward.size() <= static_cast<size_t>(n); e2 = tree.Next(e2)) forward.push_back(e2);
        ASSERT_EQ(forward, std::vector<int>(expected.begin(), expected.end())) << "step " << step;
        // The tree's own links give the same order (the neighbours are kept beside them).
        int root = first;
        // A parent of n marks the root: n is one past the last edge number and serves as the empty
        // link.
        for (int steps = 0; tree.Edge(root).parent != n && steps <= n; ++steps) root = tree.Edge(root).parent;
        std::vector<int> inOrder, pending;
        // In-order walk with its own stack: go left until the link is n, take the edge on top,
        // then go into its right side.
        for (int x = root; (x != n || !pending.empty()) && inOrder.size() <= static_cast<size_t>(n);) {
            if (x != n) {
                pending.push_back(x);
                x = tree.Edge(x).left;
            } else {
                x = pending.back();
                pending.pop_back();
                inOrder.push_back(x);
                x = tree.Edge(x).right;
            }
        }
        ASSERT_EQ(inOrder, forward) << "step " << step;
    }
}

// ---- the cap on outline points ----

TEST(TriangulatorCap, OutlinesOverTheCapAreRefusedWithALogLine) {
    Triangulator triangulator;
    triangulator.SetMaxPoints(50);
    // The cap is inclusive: 50 points pass and give 48 triangles.
    EXPECT_EQ(triangulator.Triangulate(Star(50, 5)).size(), 3u * 48u);
    Platform::ScopedLogCapture log;
    EXPECT_TRUE(triangulator.Triangulate(Star(52, 5)).empty());
    EXPECT_EQ(log.Count("[Triangulator.Triangulate]"), 1u);
    EXPECT_TRUE(log.Contains("52 points, more than the 50 allowed")) << triangulator.LastError();
}

TEST(TriangulatorCap, TheCapIsASetting) {
    EXPECT_EQ(Triangulator().MaxPoints(), Velto::OutlineSettings::Active().maxOutlinePoints);
    // A missing key is accepted and keeps the default cap. The number 2, a string, a fraction and
    // an array are refused, which must set an error and leave the default in place.
    struct Case {
        const char* json;
        bool ok;
        size_t cap;
    } cases[] = {{R"({"maxOutlinePoints":2500})", true, 2500},
                 {R"({})", true, Velto::OutlineSettings::kDefaultMaxOutlinePoints},
                 {R"({"maxOutlinePoints":2})", false, Velto::OutlineSettings::kDefaultMaxOutlinePoints},
                 {R"({"maxOutlinePoints":"veel"})", false, Velto::OutlineSettings::kDefaultMaxOutlinePoints},
                 {R"({"maxOutlinePoints":1.5})", false, Velto::OutlineSettings::kDefaultMaxOutlinePoints},
                 {R"([])", false, Velto::OutlineSettings::kDefaultMaxOutlinePoints}};
    for (const Case& c : cases) {
        Velto::OutlineSettings settings;
        std::string error;
        EXPECT_EQ(settings.FromJson(boost::json::parse(c.json), error), c.ok) << c.json;
        EXPECT_EQ(error.empty(), c.ok) << c.json;
        EXPECT_EQ(settings.maxOutlinePoints, c.cap) << c.json;
    }
    // Active() is shared by the whole process, so the old cap is put back for later tests. A
    // failing EXPECT does not leave the function, so the restoring line is still reached.
    const size_t before = Velto::OutlineSettings::Active().maxOutlinePoints;
    Velto::OutlineSettings::Active().maxOutlinePoints = 7;
    EXPECT_EQ(Triangulator().MaxPoints(), 7u);
    Velto::OutlineSettings::Active().maxOutlinePoints = before;
}

}  // namespace
