/*
 * Feeds OBJ text to ParseMesh and checks the meshes or the error that comes back. Two conversions
 * run through the expected values: x is negated, and the first two corners of a triangle are
 * swapped so that it still faces the right way after the mirroring. Corners become vertices
 * numbered by first use within their own mesh, so the index lists depend on the order of the
 * faces. Parameterized suites cover text layouts that must read alike and inputs that must fail
 * with a given message; the polygon tests at the end judge faces by winding and area instead of
 * exact indices.
 */
#include "loaders/MeshParser.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using GeometryHelper::ParseMesh;
using GeometryHelper::ParseMeshResult;
using Platform::Mesh;
using Platform::Vector2;
using Platform::Vector3;

namespace {

std::string Fixture(const std::string& name) {
    // Binary mode keeps CRLF line endings as they are in the file. A file that does not open gives
    // an empty string, which then parses as one empty mesh.
    std::ifstream in(std::string(TRALVO_FIXTURES_DIR) + "/catalogue/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void ExpectSameMeshes(const ParseMeshResult& a, const ParseMeshResult& b) {
    // A failed ASSERT leaves only this helper, not the calling test, but it does protect the
    // indexing below. Normals are not compared.
    ASSERT_EQ(a.meshes.size(), b.meshes.size());
    for (size_t i = 0; i < a.meshes.size(); ++i) {
        EXPECT_EQ(a.meshes[i]->GetName(), b.meshes[i]->GetName());
        EXPECT_EQ(a.meshes[i]->GetVertices(), b.meshes[i]->GetVertices());
        EXPECT_EQ(a.meshes[i]->GetUV(), b.meshes[i]->GetUV());
        EXPECT_EQ(a.meshes[i]->GetTriangles(0), b.meshes[i]->GetTriangles(0));
    }
}

TEST(ParseMesh, TwoGroupsWithQuadsAndMissingNormals) {
    const ParseMeshResult result = ParseMesh(Fixture("two_groups.obj"), 1.0f);
    ASSERT_TRUE(result.Ok()) << result.error;
    ASSERT_EQ(result.meshes.size(), 2u);

    const Mesh& door = *result.meshes[0];
    EXPECT_EQ(door.GetName(), "Door");
    // The x values are mirrored, so a corner at x = 1 in the file is expected at -1.
    EXPECT_EQ(door.GetVertices(), (std::vector<Vector3>{{0, 0, 0}, {-1, 0, 0}, {-1, 1, 0}, {0, 1, 0}}));
    EXPECT_EQ(door.GetUV(), (std::vector<Vector2>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    // The quad a b c d becomes (b, a, c) and (a, d, c).
    EXPECT_EQ(door.GetTriangles(0), (std::vector<uint32_t>{1, 0, 2, 0, 3, 2}));
    EXPECT_EQ(door.GetSubMeshCount(), 1u);
    // Triangle (1, 0, 2) has edges (1, 0, 0) and (0, 1, 0) from its first corner, and their cross
    // product is (0, 0, 1).
    for (const Vector3& n : door.GetNormals()) {
        EXPECT_EQ(n, Vector3(0, 0, 1));
    }
    EXPECT_EQ(door.GetBounds().Min(), Vector3(-1, 0, 0));
    EXPECT_EQ(door.GetBounds().Max(), Vector3(0, 1, 0));
    EXPECT_TRUE(door.HasTangents());

    // 1//2 and the plain 2 are different corners even on the same position, so the handle
    // has six vertices, numbered in order of first use within its own faces.
    const Mesh& handle = *result.meshes[1];
    EXPECT_EQ(handle.GetName(), "Handle");
    EXPECT_EQ(handle.GetVertices(),
              (std::vector<Vector3>{{0, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {-1, 1, 0}, {0, 0, 1}}));
    // Corners without a texture index get (0, 0), so the UV list stays as long as the vertex list.
    EXPECT_EQ(handle.GetUV(), std::vector<Vector2>(6, Vector2(0, 0)));
    EXPECT_EQ(handle.GetTriangles(0), (std::vector<uint32_t>{1, 0, 2, 4, 3, 5}));
    // Recomputed from the triangle, not the file's (0, 0, -1).
    EXPECT_EQ(handle.GetNormals()[0], Vector3(0, -1, 0));
}

TEST(ParseMesh, PlainFacesGiveOneMeshNamedMesh) {
    const ParseMeshResult result = ParseMesh("v 1 2 3\nv 4 5 6\nv 7 8 10\nf 1 2 3\n", 1.0f);
    ASSERT_TRUE(result.Ok()) << result.error;
    ASSERT_EQ(result.meshes.size(), 1u);
    EXPECT_EQ(result.meshes[0]->GetName(), "mesh");
    EXPECT_EQ(result.meshes[0]->GetVertices()[0], Vector3(-1, 2, 3));
    // Corners 1 2 3 become vertices 0, 1, 2, and swapping the first two gives 1, 0, 2.
    EXPECT_EQ(result.meshes[0]->GetTriangles(0), (std::vector<uint32_t>{1, 0, 2}));
}

// A corner is identified by its position, texture and normal indices together. 1/1/1 and 1//1
// share a position but differ in texture, so the second face gets new vertices 3, 4 and 5, with
// zero UVs.
TEST(ParseMesh, SameIndicesWithAndWithoutTextureAreDifferentVertices) {
    const ParseMeshResult result =
        ParseMesh("v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.5 0.5\nvn 0 0 1\nf 1/1/1 2/1/1 3/1/1\nf 1//1 2//1 3//1\n", 1.0f);
    ASSERT_TRUE(result.Ok()) << result.error;
    const Mesh& mesh = *result.meshes[0];
    EXPECT_EQ(mesh.GetVertexCount(), 6u);
    EXPECT_EQ(mesh.GetTriangles(0), (std::vector<uint32_t>{1, 0, 2, 4, 3, 5}));
    EXPECT_EQ(mesh.GetUV()[0], Vector2(0.5f, 0.5f));
    EXPECT_EQ(mesh.GetUV()[3], Vector2(0, 0));
}

TEST(ParseMesh, RepeatedCornersAreShared) {
    const ParseMeshResult result = ParseMesh("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\nf 1 3 4\n", 1.0f);
    ASSERT_TRUE(result.Ok()) << result.error;
    EXPECT_EQ(result.meshes[0]->GetVertexCount(), 4u);
    // The second face reuses vertices 0 and 2 and adds 3; its corners 0, 2, 3 are stored as 2, 0,
    // 3.
    EXPECT_EQ(result.meshes[0]->GetTriangles(0), (std::vector<uint32_t>{1, 0, 2, 2, 0, 3}));
}

// Both "g" and "o" select a mesh by name. Returning to B adds to the mesh made earlier instead of
// starting a second one, and meshes stay in the order in which their names first appear.
TEST(ParseMesh, NamesCollectTheirFacesAndKeepTheirOrder) {
    const std::string text =
        "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\n"
        "f 1 2 3\n"          // before any name: dropped, since names follow
        "g B\nf 1 2 3\n"
        "o A\nf 2 3 4\n"
        "g Empty\n"
        "g B\nf 1 3 4\n";
    const ParseMeshResult result = ParseMesh(text, 1.0f);
    ASSERT_TRUE(result.Ok()) << result.error;
    ASSERT_EQ(result.meshes.size(), 3u);
    EXPECT_EQ(result.meshes[0]->GetName(), "B");
    EXPECT_EQ(result.meshes[0]->GetTriangleCount(), 2u);
    EXPECT_EQ(result.meshes[0]->GetVertexCount(), 4u);
    EXPECT_EQ(result.meshes[0]->GetTriangles(0), (std::vector<uint32_t>{1, 0, 2, 2, 0, 3}));
    EXPECT_EQ(result.meshes[1]->GetName(), "A");
    // A holds just the three positions its face uses, numbered afresh, although positions are
    // shared by the whole text.
    EXPECT_EQ(result.meshes[1]->GetVertices(), (std::vector<Vector3>{{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
    // A name without faces still gives a mesh, so callers must expect meshes with no vertices.
    EXPECT_EQ(result.meshes[2]->GetName(), "Empty");
    EXPECT_EQ(result.meshes[2]->GetVertexCount(), 0u);
    EXPECT_EQ(result.meshes[2]->GetTriangleCount(), 0u);
}

// A texture index past the last one read is not an error, unlike a position index: with one vt
// line, indices 2 and 7 both give (0, 0).
TEST(ParseMesh, TextureIndexBeyondThoseReadGivesZero) {
    const ParseMeshResult result = ParseMesh("v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.25 0.75\nf 1/1 2/2 3/7\n", 1.0f);
    ASSERT_TRUE(result.Ok()) << result.error;
    EXPECT_EQ(result.meshes[0]->GetUV(), (std::vector<Vector2>{{0.25f, 0.75f}, {0, 0}, {0, 0}}));
}

TEST(ParseMesh, ScaleMultipliesPositions) {
    const ParseMeshResult result = ParseMesh("g part\nv 1 2 3\nv 4 5 6\nv 7 8 10\nf 1 2 3\n", 0.5f);
    ASSERT_TRUE(result.Ok()) << result.error;
    // Scaling and mirroring combine: (1, 2, 3) at 0.5 gives (-0.5, 1, 1.5).
    EXPECT_EQ(result.meshes[0]->GetVertices(), (std::vector<Vector3>{{-0.5f, 1, 1.5f}, {-2, 2.5f, 3}, {-3.5f, 4, 5}}));
}

TEST(ParseMesh, NumbersUseAPointWhateverTheLocale) {
    struct CommaDecimal : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // Streams follow the C++ locale and functions such as strtod the C locale, so both are
    // changed. The locale object takes ownership of the facet, so it is not deleted here.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    // If the machine lacks this locale the call changes nothing, and the test then covers the C++
    // locale alone.
    std::setlocale(LC_NUMERIC, "nl_NL.UTF-8");  // where the machine has it
    const ParseMeshResult result = ParseMesh("v 1.5 -2.5e1 +0.125\nv 0 0 0\nv 0 1 0\nf 1 2 3\n", 1.0f);
    // Both locales are restored before the first ASSERT, because an early return would leave the
    // comma in force for later tests.
    std::setlocale(LC_NUMERIC, "C");
    std::locale::global(previous);
    ASSERT_TRUE(result.Ok()) << result.error;
    // The exponent form -2.5e1 reads as -25, and a leading plus sign is accepted.
    EXPECT_EQ(result.meshes[0]->GetVertices()[0], Vector3(-1.5f, -25.0f, 0.125f));
}

// A missing third number counts as 0; a single number is an error, as the "one_number" case shows.
TEST(ParseMesh, TwoNumbersGiveZeroDepth) {
    const ParseMeshResult result = ParseMesh("v 1 2\nv 0 0\nv 0 1\nf 1 2 3\n", 1.0f);
    ASSERT_TRUE(result.Ok()) << result.error;
    EXPECT_EQ(result.meshes[0]->GetVertices()[0], Vector3(-1, 2, 0));
}

// A variant spelling of kCanonical; the name becomes part of the test's name, so it may hold only
// letters, digits and underscores.
struct LayoutCase {
    std::string name;
    std::string text;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

const char kCanonical[] = "g chair\nv 1 2 3\nv 4 5 6\nv 7 8 10\nvt 0.5 0.25\nf 1/1 2/1 3/1\n";

class ParseMeshLayout : public ::testing::TestWithParam<LayoutCase> {};

// Mesh names are compared too, so white space left at the end of "chair" would fail the case just
// as a misread number would.
TEST_P(ParseMeshLayout, ReadsLikeTheCanonicalText) {
    const ParseMeshResult expected = ParseMesh(kCanonical, 1.0f);
    ASSERT_TRUE(expected.Ok());
    const ParseMeshResult actual = ParseMesh(GetParam().text, 1.0f);
    ASSERT_TRUE(actual.Ok()) << actual.error;
    ExpectSameMeshes(actual, expected);
}

// The variants change line endings, separators and padding but not the content. Blank lines,
// comments and the usemtl line must have no effect, and the last line counts even without a
// newline.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseMeshLayout,
    ::testing::Values(
        LayoutCase{"crlf", "g chair\r\nv 1 2 3\r\nv 4 5 6\r\nv 7 8 10\r\nvt 0.5 0.25\r\nf 1/1 2/1 3/1\r\n"},
        LayoutCase{"tabs", "g\tchair\nv\t1\t2\t3\nv 4\t5 6\nv 7 8 10\nvt\t0.5 0.25\nf\t1/1\t2/1\t3/1\n"},
        LayoutCase{"extra_spaces", "  g chair  \nv   1  2    3 \nv 4 5 6\n   v 7 8 10\nvt 0.5   0.25\nf 1/1   2/1 3/1   \n"},
        LayoutCase{"cr_cr_lf", "g chair\r\r\nv 1 2 3\r\r\nv 4 5 6\r\r\nv 7 8 10\r\r\nvt 0.5 0.25\r\r\nf 1/1 2/1 3/1\r\r\n"},
        LayoutCase{"no_break_spaces", "g chair\xC2\xA0\nv 1 2 3\xC2\xA0\n\xC2\xA0v 4 5 6\nv 7 8 10 \xC2\xA0\r\nvt 0.5 0.25\nf 1/1 2/1 3/1\xC2\xA0\xC2\xA0\n"},
        LayoutCase{"other_unicode_spaces", "g chair\xE2\x80\x83\nv 1 2 3\xE3\x80\x80\nv 4 5 6\xE2\x80\xAF\nv 7 8 10\x0B\nvt 0.5 0.25\x0C\nf 1/1 2/1 3/1\n"},
        LayoutCase{"no_final_newline", "g chair\nv 1 2 3\nv 4 5 6\nv 7 8 10\nvt 0.5 0.25\nf 1/1 2/1 3/1"},
        LayoutCase{"blank_lines_and_comments",
                   "# made by hand\n\n\ng chair\n\nv 1 2 3\n# between\nv 4 5 6\nv 7 8 10\n\r\nvt 0.5 0.25\nusemtl x\nf 1/1 2/1 3/1\n\n"}),
    [](const auto& info) { return info.param.name; });

// Empty text is not an error: the result holds one mesh under the default name, so the first
// element exists.
TEST(ParseMesh, EmptyTextGivesOneEmptyMesh) {
    const ParseMeshResult result = ParseMesh("", 1.0f);
    ASSERT_TRUE(result.Ok()) << result.error;
    ASSERT_EQ(result.meshes.size(), 1u);
    EXPECT_EQ(result.meshes[0]->GetName(), "mesh");
    EXPECT_EQ(result.meshes[0]->GetVertexCount(), 0u);
}

// Covers a comment of two million characters, a name of 100,000 and a face of 100,000 corners, so
// neither line length nor corner count may depend on a small fixed buffer.
TEST(ParseMesh, VeryLongLinesAreRead) {
    std::string text = "# " + std::string(2'000'000, 'x') + "\n";
    text += "g " + std::string(100'000, 'n') + "\n";
    text += "v 0 0 0\nv 1 0 0\nv 0 1 0\nf";
    for (int i = 0; i < 100'000; ++i) {
        text += " 1";  // a face of one repeated corner has no area: dropped
    }
    text += "\nf 1 2 3\n";
    const ParseMeshResult result = ParseMesh(text, 1.0f);
    ASSERT_TRUE(result.Ok()) << result.error;
    ASSERT_EQ(result.meshes.size(), 1u);
    EXPECT_EQ(result.meshes[0]->GetName().size(), 100'000u);
    // The one triangle comes from the last face, which shows that the dropped face does not
    // disturb what follows it.
    EXPECT_EQ(result.meshes[0]->GetTriangleCount(), 1u);
}

struct BadCase {
    std::string name;
    std::string text;
    std::string expected;  // fragment of the error
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class ParseMeshBad : public ::testing::TestWithParam<BadCase> {};

// Failure is all or nothing: one bad line leaves no meshes, even when the lines before it were
// good.
TEST_P(ParseMeshBad, GivesNoMeshesAndSaysWhichLineAndWhat) {
    const ParseMeshResult result = ParseMesh(GetParam().text, 1.0f);
    EXPECT_FALSE(result.Ok());
    EXPECT_TRUE(result.meshes.empty());
    EXPECT_NE(result.error.find(GetParam().expected), std::string::npos) << result.error;
}

const char kTriangle[] = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseMeshBad,
    ::testing::Values(
        BadCase{"missing_position", std::string(kTriangle) + "f 1 2 4\n", "line 4: face names position 4 but only 3"},
        BadCase{"position_read_later", "v 0 0 0\nv 1 0 0\nf 1 2 3\nv 0 1 0\n", "line 3: face names position 3"},
        BadCase{"relative_before_the_first", std::string(kTriangle) + "f -1 -2 -4\n",
                "line 4: face corner \"-4\" counts back 4 positions but only 3 were read"},
        BadCase{"relative_normal_before_any", std::string(kTriangle) + "f 1//-1 2 3\n",
                "line 4: face corner \"1//-1\" counts back 1 normals but only 0 were read"},
        BadCase{"relative_texture_before_any", std::string(kTriangle) + "f 1/-1 2/-1 3/-1\n", "counts back 1 texture"},
        BadCase{"relative_empty", std::string(kTriangle) + "f 1/- 2 3\n", "does not read"},
        BadCase{"nan", "v nan 0 0\n", "line 1: \"v\" number \"nan\" does not read"},
        BadCase{"nan_upper", "v 0 NaN 0\n", "\"NaN\" does not read"},
        BadCase{"infinity", "v 0 0 inf\n", "\"inf\" does not read"},
        BadCase{"minus_infinity", "vt -infinity 0\n", "\"-infinity\" does not read"},
        BadCase{"beyond_float", "v 1e39 0 0\n", "\"1e39\" does not read"},
        BadCase{"nan_normal", "vn 0 0 -nan\n", "\"-nan\" does not read"},
        BadCase{"index_zero", std::string(kTriangle) + "f 0 1 2\n", "uses index 0"},
        BadCase{"index_too_large", std::string(kTriangle) + "f 1 2 99999999999\n", "too large"},
        BadCase{"corner_not_a_number", std::string(kTriangle) + "f 1/x/1 2 3\n", "line 4: face corner \"1/x/1\" does not read"},
        BadCase{"corner_trailing_text", std::string(kTriangle) + "f 1/1/1a 2 3\n", "does not read"},
        BadCase{"corner_empty_position", std::string(kTriangle) + "f /1 2 3\n", "does not read"},
        BadCase{"decimal_comma", "v 1,5 2 3\n", "line 1: \"v\" number \"1,5\" does not read"},
        BadCase{"one_number", "v 1\n", "line 1: \"v\" needs at least two numbers"},
        BadCase{"bare_v", "v\n", "needs at least two numbers"},
        BadCase{"bad_normal", "vn 0 zero 1\n", "line 1: \"vn\" number \"zero\" does not read"},
        BadCase{"bad_texture", "\r\nvt 0.5 .5.\r\n", "line 2: \"vt\" number"},
        BadCase{"double_sign", "v +-1 0 0\n", "does not read"}),
    [](const auto& info) { return info.param.name; });

// Nothing from a failed parse, such as positions already read, may carry over into the next call.
TEST(ParseMesh, AGoodModelAfterABadOneReadsNormally) {
    ASSERT_FALSE(ParseMesh(std::string(kTriangle) + "f 1 2 9\n", 1.0f).Ok());
    const ParseMeshResult result = ParseMesh(std::string(kTriangle) + "f 1 2 3\n", 1.0f);
    ASSERT_TRUE(result.Ok()) << result.error;
    EXPECT_EQ(result.meshes[0]->GetVertexCount(), 3u);
}

// Takes lines that are already split, and uses the given name where ParseMesh falls back to
// "mesh".
TEST(ParseMeshInfo, UsesTheGivenNameWithoutGroups) {
    const std::vector<std::string_view> lines{"v 0 0 0", "v 1 0 0", "v 0 1 0", "f 1 2 3"};
    const ParseMeshResult result = GeometryHelper::ParseMeshInfo("chair", lines, 1.0f);
    ASSERT_TRUE(result.Ok()) << result.error;
    ASSERT_EQ(result.meshes.size(), 1u);
    EXPECT_EQ(result.meshes[0]->GetName(), "chair");
    EXPECT_EQ(result.meshes[0]->GetTriangleCount(), 1u);
}

TEST(ParseVectorFromCMPS, ReadsTwoOrThreeNumbers) {
    // The first element is the keyword and is skipped, so a vector needs at least three elements
    // in total.
    const std::vector<std::string_view> three{"v", "1.5", "2", "-3"};
    const std::vector<std::string_view> two{"vn", "1.5", "2"};
    const std::vector<std::string_view> bad{"v", "1.5", "two"};
    // The inverted form negates x alone; the plain form keeps the sign.
    EXPECT_EQ(GeometryHelper::ParseVectorFromCMPSInverted(three), Vector3(-1.5f, 2, -3));
    EXPECT_EQ(GeometryHelper::ParseVectorFromCMPS(three), Vector3(1.5f, 2, -3));
    EXPECT_EQ(GeometryHelper::ParseVectorFromCMPS(two), Vector3(1.5f, 2, 0));
    EXPECT_FALSE(GeometryHelper::ParseVectorFromCMPS(bad).has_value());
    EXPECT_FALSE(GeometryHelper::ParseVectorFromCMPS(std::vector<std::string_view>{"v", "1"}).has_value());
}

// ---- faces of five or more corners, relative indices: as exporters write them ----

std::string LoaderFixture(const std::string& name) {
    std::ifstream in(std::string(TRALVO_FIXTURES_DIR) + "/loaders/" + name, std::ios::binary);
    // Reports the missing file by name but does not stop, so the caller goes on with an empty
    // text.
    EXPECT_TRUE(in.good()) << "missing fixture " << name;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The result is not normalized: its direction follows the order of the corners, its length is
// twice the triangle's area, and it is zero for a triangle without area.
Vector3 TriangleNormal(const Mesh& mesh, size_t t) {
    const auto& v = mesh.GetVertices();
    const auto& i = mesh.GetTriangles(0);
    return glm::cross(v[i[3 * t + 1]] - v[i[3 * t]], v[i[3 * t + 2]] - v[i[3 * t]]);
}

// Adds areas without sign, so overlapping triangles or ones outside the face make the total too
// large instead of cancelling out.
double TotalArea(const Mesh& mesh) {
    double area = 0;
    for (size_t t = 0; t < mesh.GetTriangleCount(); ++t) area += glm::length(TriangleNormal(mesh, t)) / 2;
    return area;
}

// Every triangle faces away from the given point (a closed convex model faces outwards).
void ExpectFacingAwayFrom(const Mesh& mesh, const Vector3& inside) {
    const auto& v = mesh.GetVertices();
    const auto& i = mesh.GetTriangles(0);
    for (size_t t = 0; t < mesh.GetTriangleCount(); ++t) {
        // Compares the normal with the direction from the inner point to the triangle's centre.
        // This holds for convex shapes with the point inside; a triangle without area gives 0 and
        // fails as well.
        const Vector3 centre = (v[i[3 * t]] + v[i[3 * t + 1]] + v[i[3 * t + 2]]) / 3.0f;
        EXPECT_GT(glm::dot(TriangleNormal(mesh, t), centre - inside), 0.0f) << mesh.GetName() << " triangle " << t;
    }
}

TEST(ParseMeshPolygons, FacesOfFiveOrMoreCornersAreEarClippedWithTheFacesWinding) {
    // Flat faces in the z = 0 plane, counter-clockwise from +z; the first three corners alone,
    // read as a triangle, give the facing every triangle must have.
    struct Case {
        const char* what;
        std::vector<Vector2> corners;
        // A simple polygon of n corners gives n - 2 triangles: 8 corners give 6, even with one on
        // a straight edge. The repeated closing corner is not counted, so that face still gives 3.
        size_t triangles;
        // An area worked out by hand, or 0 to skip that check. The L is a 4 by 2 block plus a 2 by
        // 3 block, 14 in total.
        double area;
    } cases[] = {
        {"pentagon", {{0, 0}, {2, 0}, {3, 1.5f}, {1, 3}, {-1, 1.5f}}, 3, 0},
        {"pentagon with its closing corner repeated", {{0, 0}, {2, 0}, {3, 1.5f}, {1, 3}, {-1, 1.5f}, {0, 0}}, 3, 0},
        {"concave hexagon (an L)", {{0, 0}, {4, 0}, {4, 2}, {2, 2}, {2, 5}, {0, 5}}, 4, 4 * 2 + 2 * 3},
        {"octagon with a straight corner", {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {3, 2}, {2, 3}, {1, 3}, {0, 2}}, 6, 0},
        {"comb of seven teeth",
         {{0, 0}, {7, 0}, {7, 2}, {6.5f, 1}, {6, 2}, {5.5f, 1}, {5, 2}, {4.5f, 1}, {4, 2}, {3.5f, 1}, {3, 2}},
         9, 0},
    };
    for (const Case& c : cases) {
        std::string text;
        for (const Vector2& p : c.corners) text += "v " + std::to_string(p.x) + " " + std::to_string(p.y) + " 0\n";
        text += "g ngon\nf";
        for (size_t k = 1; k <= c.corners.size(); ++k) text += " " + std::to_string(k);
        // The second group is a reference triangle, counter-clockwise like the faces. Its relative
        // indices pick the three positions just added, however many corners the case has.
        text += "\nv 0 0 0\nv 1 0 0\nv 0 1 0\ng first\nf -3 -2 -1\n";
        const ParseMeshResult result = ParseMesh(text, 1.0f);
        ASSERT_TRUE(result.Ok()) << result.error;
        ASSERT_EQ(result.meshes.size(), 2u);
        const Mesh& ngon = *result.meshes[0];
        EXPECT_EQ(ngon.GetTriangleCount(), c.triangles) << c.what;
        const Vector3 facing = glm::normalize(TriangleNormal(*result.meshes[1], 0));
        // With both normals at unit length the dot product is the cosine of the angle between
        // them, so a flipped triangle gives about -1.
        for (size_t t = 0; t < ngon.GetTriangleCount(); ++t)
            EXPECT_GT(glm::dot(glm::normalize(TriangleNormal(ngon, t)), facing), 0.999f) << c.what << " triangle " << t;
        double polygonArea = 0;
        for (size_t k = 0; k < c.corners.size(); ++k) {
            const Vector2& a = c.corners[k];
            const Vector2& b = c.corners[(k + 1) % c.corners.size()];
            // Shoelace formula: positive for counter-clockwise corners, with the modulo joining
            // the last corner to the first. For the L the cross terms add up to 28, which halves
            // to 14.
            polygonArea += (double(a.x) * b.y - double(b.x) * a.y) / 2;
        }
        if (c.area > 0) {
            EXPECT_NEAR(polygonArea, c.area, 1e-6);
        }
        // Since the triangles face the same way, an equal total means no gaps and no overlaps.
        EXPECT_NEAR(TotalArea(ngon), polygonArea, 1e-5) << c.what << ": the triangles cover the face once";
    }
}

TEST(ParseMeshPolygons, AFaceWithoutAreaIsDroppedAndACrossingOneIsFanned) {
    const std::string points = "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 3 0 0\nv 4 0 0\nv 0 1 0\nv 1 1 0\n";
    // Five corners on one line enclose nothing. The parse still succeeds, and the mesh simply has
    // no triangles.
    const ParseMeshResult flat = ParseMesh(points + "f 1 2 3 4 5\n", 1.0f);
    ASSERT_TRUE(flat.Ok()) << flat.error;
    EXPECT_EQ(flat.meshes[0]->GetTriangleCount(), 0u);
    // Five corners whose third edge crosses the last: not simple, but it still shows, as a fan
    // of three triangles.
    const ParseMeshResult crossing = ParseMesh("v 0 0 0\nv 2 0 0\nv 0 1 0\nv 2 1 0\nv 1 3 0\nf 1 2 3 4 5\n", 1.0f);
    ASSERT_TRUE(crossing.Ok()) << crossing.error;
    EXPECT_EQ(crossing.meshes[0]->GetTriangleCount(), 3u);
}

TEST(ParseMeshPolygons, ABlenderExportWithPentagonCapsShowsWhole) {
    // CRLF line endings, a header, mtllib/usemtl/s lines, v/vt/vn corners, pentagon caps.
    const ParseMeshResult result = ParseMesh(LoaderFixture("kraan_ngon_blender.obj"), 1.0f);
    ASSERT_TRUE(result.Ok()) << result.error;
    ASSERT_EQ(result.meshes.size(), 1u);
    const Mesh& mesh = *result.meshes[0];
    EXPECT_EQ(mesh.GetName(), "Kraan_Voet");
    // Two pentagon caps give 5 - 2 = 3 triangles apiece, and five side quads give 2 apiece: 16 in
    // total.
    EXPECT_EQ(mesh.GetTriangleCount(), 3u + 3u + 5u * 2u);
    ExpectFacingAwayFrom(mesh, Vector3(0, 0.1f, 0));
    // Caps: a regular pentagon of radius 0.05, twice; sides: five 0.2 high quads.
    const double pentagon = 2.5 * 0.05 * 0.05 * std::sin(2 * 3.14159265358979 / 5);
    const double side = 2 * 0.05 * std::sin(3.14159265358979 / 5);
    EXPECT_NEAR(TotalArea(mesh), 2 * pentagon + 5 * side * 0.2, 1e-5);
}

TEST(ParseMeshPolygons, RelativeIndicesReadAsTheCornersTheyCountBackTo) {
    const ParseMeshResult relative = ParseMesh(LoaderFixture("plank_relative.obj"), 1.0f);
    ASSERT_TRUE(relative.Ok()) << relative.error;
    ASSERT_EQ(relative.meshes.size(), 2u);
    EXPECT_EQ(relative.meshes[0]->GetName(), "Plank");
    EXPECT_EQ(relative.meshes[1]->GetName(), "Beugel");
    // The same plank with absolute indices.
    const std::string absolute =
        "g Plank\nv 0 0 0\nv 1 0 0\nv 1 0 0.3\nv 0 0 0.3\nv 0 0.02 0\nv 1 0.02 0\nv 1 0.02 0.3\nv 0 0.02 0.3\n"
        "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
        "f 1/1 2/2 3/3 4/4\nf 8/1 7/2 6/3 5/4\nf 1/1 5/2 6/3 2/4\nf 2/1 6/2 7/3 3/4\nf 3/1 7/2 8/3 4/4\nf 5/1 1/2 4/3 8/4\n";
    const ParseMeshResult expected = ParseMesh(absolute, 1.0f);
    ASSERT_TRUE(expected.Ok()) << expected.error;
    // Exact equality also checks the order of first use: relative and absolute indices must
    // resolve to the same corners in the same sequence.
    EXPECT_EQ(relative.meshes[0]->GetVertices(), expected.meshes[0]->GetVertices());
    EXPECT_EQ(relative.meshes[0]->GetUV(), expected.meshes[0]->GetUV());
    EXPECT_EQ(relative.meshes[0]->GetTriangles(0), expected.meshes[0]->GetTriangles(0));
    // The plank is a box of six quads, each split into two triangles.
    EXPECT_EQ(relative.meshes[0]->GetTriangleCount(), 12u);
    // The centre of the 1 by 0.02 by 0.3 box, with x negated because the parser mirrors the
    // positions.
    ExpectFacingAwayFrom(*relative.meshes[0], Vector3(-0.5f, 0.01f, 0.15f));
    // The hexagonal plate counts back over its own six corners and one normal: four triangles
    // facing up, covering the hexagon of radius 0.1.
    const Mesh& plate = *relative.meshes[1];
    EXPECT_EQ(plate.GetVertexCount(), 6u);
    ASSERT_EQ(plate.GetTriangleCount(), 4u);
    for (size_t t = 0; t < 4; ++t) EXPECT_GT(TriangleNormal(plate, t).y, 0.0f);
    // A regular hexagon of radius r has area 1.5 * sqrt(3) * r * r; with r = 0.1 that is about
    // 0.026.
    EXPECT_NEAR(TotalArea(plate), 1.5 * std::sqrt(3.0) * 0.01, 1e-5);
}

}  // namespace
