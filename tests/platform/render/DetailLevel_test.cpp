// Levels of detail: the simplified index lists a mesh keeps per revision, the level a draw is
// given for its distance, and what the null device and the GL renderer draw with them.
#include <gtest/gtest.h>

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <set>

#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/Storage.h"
#include "platform/render/Camera.h"
#include "platform/render/DrawList.h"
#include "platform/render/GLContext.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/NullRenderDevice.h"
#include "platform/render/Renderer.h"
#include "Shapes.h"

using namespace Platform;

namespace {

// A box of `size` centred on the origin, each face its own n x n grid of quads (12 n^2
// triangles) with its own vertices (hard edges, a UV square per face); with `topApart` the top
// face (+y) is sub-mesh 1, the rest sub-mesh 0.
std::shared_ptr<Mesh> GridBox(int n, Vector3 size = {0.6f, 0.8f, 0.55f}, bool topApart = false) {
    return Shapes::GridBox(n, size, {0, 0, 0}, topApart);
}

// A UV sphere: `segments` around, `rings` from pole to pole.
std::shared_ptr<Mesh> Sphere(float radius = 0.3f, int segments = 32, int rings = 16) {
    return Shapes::Ellipsoid(Vector3(radius), segments, rings, {0, 0, 0}, "Sphere");
}

std::set<uint32_t> Used(const std::vector<uint32_t>& indices) { return {indices.begin(), indices.end()}; }

// Takes in just the vertices the indices name. A level points into the mesh's full vertex array,
// so bounds over that array would not show a lost corner. The inverted start values let the first
// vertex set both ends; an empty list would leave the box inside out.
Bounds BoxOf(const Mesh& mesh, const std::vector<uint32_t>& indices) {
    Vector3 lo(1e9f), hi(-1e9f);
    for (uint32_t i : indices) {
        lo = glm::min(lo, mesh.GetVertices()[i]);
        hi = glm::max(hi, mesh.GetVertices()[i]);
    }
    return Bounds::FromMinMax(lo, hi);
}

// A 70 degree view, 720 pixels high.
const float kPixelsPerMetre = PixelsPerMetre(glm::perspective(glm::radians(70.0f), 16.0f / 9.0f, 0.05f, 100.0f), 720);

// Puts the mesh at the origin and the eye on the -z axis. The result counts from the full mesh: 0
// is the mesh itself and k stands for DetailLevels()[k - 1], so a result equal to the number of
// levels is the coarsest.
size_t LevelAt(const Mesh& mesh, float distance, float scale = 1.0f) {
    const Matrix4 model = glm::scale(Matrix4(1.0f), Vector3(scale));
    return DetailLevelFor(mesh, model, {0, 0, -distance}, kPixelsPerMetre, kDefaultDetailPixelError);
}

}  // namespace

// --- What the simplifier keeps ---

TEST(MeshDetailLevels, FlatFacedBoxGoesToItsTwelveTrianglesWithoutErrorAndKeepsItsShape) {
    auto box = GridBox(9);
    ASSERT_EQ(box->GetTriangleCount(), 972u);
    const auto& levels = box->DetailLevels();
    ASSERT_FALSE(levels.empty());
    const MeshDetailLevel& coarsest = levels.back();
    EXPECT_EQ(coarsest.triangles, 12u);
    ASSERT_EQ(coarsest.subMeshes.size(), 1u);
    EXPECT_EQ(coarsest.subMeshes[0].size(), 36u);
    // The simplifier's estimate in float quadrics: a few 1e-4 of the size where nothing moved.
    EXPECT_LT(coarsest.error, 0.8f * 1e-3f);
    // Half the length of the cross product is a triangle's area. A hole left in a face would make
    // the sum smaller; the bounds below catch a box that shrank or grew.
    auto area = [&](const std::vector<uint32_t>& idx) {
        float sum = 0;
        for (size_t t = 0; t < idx.size(); t += 3) {
            const auto& v = box->GetVertices();
            sum += glm::length(glm::cross(v[idx[t + 1]] - v[idx[t]], v[idx[t + 2]] - v[idx[t]])) * 0.5f;
        }
        return sum;
    };
    EXPECT_NEAR(area(coarsest.subMeshes[0]), area(box->GetTriangles(0)), 1e-4f) << "every face covered, as before";
    const Bounds full = box->VertexBounds(), kept = BoxOf(*box, coarsest.subMeshes[0]);
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(kept.Min()[a], full.Min()[a], 1e-6f);
        EXPECT_NEAR(kept.Max()[a], full.Max()[a], 1e-6f);
    }
    // Each face keeps its own vertices (normal, UV) and its winding: the triangle's normal
    // points along its corners' normals.
    const auto& idx = coarsest.subMeshes[0];
    const auto& v = box->GetVertices();
    for (size_t t = 0; t < idx.size(); t += 3) {
        // Left unnormalised, as just the sign of the dot product counts. A flipped triangle gives
        // a negative value and one collapsed to a line gives zero, so both fail the strict
        // comparison.
        const Vector3 n = glm::cross(v[idx[t + 1]] - v[idx[t]], v[idx[t + 2]] - v[idx[t]]);
        for (int c = 0; c < 3; ++c) EXPECT_GT(glm::dot(n, box->GetNormals()[idx[t + c]]), 0.0f) << "triangle " << t / 3;
    }
    EXPECT_EQ(box->GetTriangles(0).size(), 972u * 3) << "the full mesh is left as it was";
}

TEST(MeshDetailLevels, SubMeshesAreSimplifiedEachOnItsOwnVertices) {
    // Each face has 8 * 8 * 2 = 128 triangles, so sub-mesh 1 starts with 128 and sub-mesh 0 with
    // 640. They share no vertices, so an index outside a sub-mesh's own set shows that the two
    // were mixed up.
    auto box = GridBox(8, {0.6f, 0.8f, 0.55f}, true);
    ASSERT_EQ(box->GetSubMeshCount(), 2u);
    const auto& levels = box->DetailLevels();
    ASSERT_FALSE(levels.empty());
    for (const MeshDetailLevel& level : levels) {
        ASSERT_EQ(level.subMeshes.size(), 2u);
        for (size_t s = 0; s < 2; ++s) {
            const std::set<uint32_t> full = Used(box->GetTriangles(s));
            for (uint32_t i : level.subMeshes[s]) EXPECT_TRUE(full.count(i)) << "sub-mesh " << s << " got vertex " << i;
        }
    }
    EXPECT_EQ(levels.back().subMeshes[1].size(), 6u) << "the top: two triangles";
    EXPECT_EQ(levels.back().subMeshes[0].size(), 30u) << "the other five faces";
}

// A flat n x n grid in the xz plane whose halves are two sub-meshes on the same middle row of
// vertices.
std::shared_ptr<Mesh> SplitGrid(int n) {
    auto mesh = std::make_shared<Mesh>("SplitGrid");
    std::vector<Vector3> v;
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x) v.push_back({static_cast<float>(x) / n, 0, static_cast<float>(z) / n});
    std::vector<uint32_t> halves[2];
    // Row-major numbering, n + 1 vertices to a row. Quad row z uses vertex rows z and z + 1, so
    // row n / 2 belongs to the last quads of the first half and the first quads of the second;
    // with n = 16 that is vertices 136 to 152.
    auto at = [&](int x, int z) { return static_cast<uint32_t>(z * (n + 1) + x); };
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
            for (uint32_t i : {at(x, z), at(x, z + 1), at(x + 1, z + 1), at(x, z), at(x + 1, z + 1), at(x + 1, z)})
                halves[z < n / 2 ? 0 : 1].push_back(i);
    mesh->SetVertices(std::move(v));
    mesh->SetTriangles(std::move(halves[0]), 0);
    mesh->SetTriangles(std::move(halves[1]), 1);
    return mesh;
}

TEST(MeshDetailLevels, SubMeshesOnSharedVerticesKeepTheirCommonBorder) {
    const int n = 16;
    auto grid = SplitGrid(n);
    const auto& levels = grid->DetailLevels();
    ASSERT_FALSE(levels.empty()) << "the flat inside of each half simplifies";
    EXPECT_LT(levels.back().triangles, grid->GetTriangleCount() / 2);
    for (const MeshDetailLevel& level : levels)
        for (size_t s = 0; s < 2; ++s) {
            const std::set<uint32_t> used = Used(level.subMeshes[s]), own = Used(grid->GetTriangles(s));
            for (uint32_t i : used) EXPECT_TRUE(own.count(i)) << "sub-mesh " << s << " got vertex " << i;
            // The halves meet without cracks if neither drops a border vertex the other still
            // uses. The test asks for the strongest form: all 17 vertices of the row, in both
            // sub-meshes, at each level.
            for (int x = 0; x <= n; ++x)
                EXPECT_TRUE(used.count(static_cast<uint32_t>(n / 2 * (n + 1) + x)))
                    << "sub-mesh " << s << " lost the border vertex " << x << ": a gap would open";
        }
}

TEST(MeshDetailLevels, CurvedMeshGetsCoarserLevelsWithGrowingError) {
    auto sphere = Sphere();
    const auto& levels = sphere->DetailLevels();
    ASSERT_GE(levels.size(), 2u);
    EXPECT_GT(levels.front().error, 0.0f) << "a sphere cannot lose triangles for nothing";
    // Start from the full mesh, with all its triangles and no error, so the first level is held to
    // the same strict order as the later ones. The distance tests further down compare a level
    // with its next coarser one and depend on this order.
    size_t triangles = sphere->GetTriangleCount();
    float error = 0;
    for (const MeshDetailLevel& level : levels) {
        EXPECT_LT(level.triangles, triangles);
        EXPECT_GT(level.error, error);
        EXPECT_LT(level.error, 0.3f) << "never more than the radius";
        triangles = level.triangles;
        error = level.error;
    }
}

TEST(MeshDetailLevels, SmallBrokenOrSoftShadedMeshesHaveNone) {
    auto cube = GridBox(1);
    auto small = GridBox(4);  // 192 triangles
    auto broken = GridBox(9);
    auto vertices = broken->GetVertices();
    vertices[5].x = std::nanf("");
    broken->SetVertices(vertices);
    auto shortened = GridBox(9);
    vertices = shortened->GetVertices();
    vertices.resize(10);  // the indices now run past the end
    shortened->SetVertices(vertices);
    auto rounded = GridBox(9);  // shaded as if its edges were round: normals away from the centre
    std::vector<Vector3> normals;
    // The box is centred on the origin, so a normalised position points straight away from the
    // centre and differs from vertex to vertex across a flat face. Dropping vertices there would
    // keep the shape but change the shading, which is why no level is expected.
    for (const Vector3& p : rounded->GetVertices()) normals.push_back(glm::normalize(p));
    rounded->SetNormals(normals);
    for (const auto& [name, mesh] : {std::pair{"cube", cube}, std::pair{"small", small}, std::pair{"nan", broken},
                                     std::pair{"indices past the end", shortened}, std::pair{"rounded shading", rounded}})
        EXPECT_TRUE(mesh->DetailLevels().empty()) << name;
}

TEST(MeshDetailLevels, ARevisionChangeDropsTheLevels) {
    auto box = GridBox(9);
    ASSERT_EQ(box->DetailLevels().back().triangles, 12u);
    // Bent into a curve, the faces are no longer flat: the levels are made again and keep
    // more than the twelve triangles.
    auto v = box->GetVertices();
    // The shift is 2 x^2: nothing at x = 0 and 0.18 at the edges, x = -0.3 and 0.3, so the top and
    // bottom become curved.
    for (Vector3& p : v) p.y += 2.0f * p.x * p.x;
    box->SetVertices(v);
    box->RecalculateNormals();
    const auto& bent = box->DetailLevels();
    ASSERT_FALSE(bent.empty());
    EXPECT_GT(bent.front().error, 0.0f);
    const size_t near = LevelAt(*box, 0.8f);
    EXPECT_GT(near == 0 ? box->GetTriangleCount() : bent[near - 1].triangles, 12u) << "near the eye";
    // The indices change here while the vertices stay, and that too must drop the old levels. The
    // 300 indices make 100 triangles, copied into a new vector before the mesh's own list is
    // replaced.
    box->SetTriangles(std::vector<uint32_t>(box->GetTriangles(0).begin(), box->GetTriangles(0).begin() + 300), 0);
    EXPECT_TRUE(box->DetailLevels().empty()) << "100 triangles: too small";
}

// --- The level a draw gets ---

TEST(DetailChoice, CurvedMeshKeepsItsDetailNearTheEyeAndCoarsensFarAway) {
    auto sphere = Sphere();
    const auto& levels = sphere->DetailLevels();
    size_t before = 0;
    for (float d : {0.5f, 1.0f, 2.0f, 4.0f, 8.0f, 16.0f, 32.0f}) {
        const size_t level = LevelAt(*sphere, d);
        EXPECT_GE(level, before) << "at " << d << " m";
        // Takes k as LevelAt counts it, from 1 for the first simplified level. It must not be
        // called with 0, where k - 1 would wrap round.
        auto pixels = [&](size_t k) {
            return ProjectedPixels(levels[k - 1].error, sphere->VertexBounds(), Matrix4(1.0f), {0, 0, -d}, kPixelsPerMetre);
        };
        // Checked from both sides: the chosen level's error fits the pixel limit and the next
        // coarser one's does not, so the choice is the coarsest that fits. Level 0 has no error to
        // project, and the last level has no coarser neighbour.
        if (level > 0) {
            EXPECT_LE(pixels(level), kDefaultDetailPixelError) << "at " << d << " m";
        }
        if (level < levels.size()) {
            EXPECT_GT(pixels(level + 1), kDefaultDetailPixelError) << "at " << d << " m: the next coarser would do";
        }
        before = level;
    }
    EXPECT_EQ(LevelAt(*sphere, 0.5f), 0u) << "near the eye: in full";
    EXPECT_GT(LevelAt(*sphere, 32.0f), 0u) << "far away: coarser";
    EXPECT_EQ(LevelAt(*sphere, 0.1f), 0u) << "the eye inside its sphere";
    EXPECT_LE(LevelAt(*sphere, 16.0f, 4.0f), LevelAt(*sphere, 16.0f)) << "scaled up it needs at least its detail";
    EXPECT_LT(LevelAt(*sphere, 16.0f, 4.0f), LevelAt(*sphere, 32.0f));
}

TEST(DetailChoice, FlatFacedBoxIsDrawnAtItsFacesAtEveryDistance) {
    auto box = GridBox(9);
    const size_t coarsest = box->DetailLevels().size();
    for (float d : {0.8f, 2.0f, 30.0f}) EXPECT_EQ(LevelAt(*box, d), coarsest) << "at " << d << " m";
    EXPECT_EQ(LevelAt(*box, 10.0f, 5.0f), coarsest) << "scaled";
    EXPECT_EQ(DetailLevelFor(*box, Matrix4(1.0f), {0, 0, -2}, kPixelsPerMetre, 0.0f), 0u) << "levels off";
}

TEST(DetailChoice, AMeshGetsItsLevelOnceItKeepsItsRevisionFromOneFrameToTheNext) {
    DetailChooser chooser;
    DrawItem steady, rebuilt;
    steady.mesh = GridBox(9);
    rebuilt.mesh = GridBox(9);
    const Vector3 eye(0, 0, -3);
    std::vector<size_t> steadyLevels, rebuiltLevels;
    for (int frame = 0; frame < 3; ++frame) {
        // Called before the frame's choices: a mesh counts as steady when its revision is the one
        // it had a frame earlier, so frames must be told apart.
        chooser.NextFrame();
        auto v = rebuilt.mesh->GetVertices();
        // The values written back are the same, but SetVertices still makes a new revision, so
        // this mesh is never steady and stays at level 0 in all three frames.
        rebuilt.mesh->SetVertices(v);  // a wall being dragged: new vertices every frame
        steadyLevels.push_back(chooser.Choose(steady, eye, kPixelsPerMetre, 0.5f));
        // A second choice in the same frame must give the same answer and not count as a frame
        // gone by. Hence two zeros for frame 0 and the coarsest level from frame 1 on.
        steadyLevels.push_back(chooser.Choose(steady, eye, kPixelsPerMetre, 0.5f));
        rebuiltLevels.push_back(chooser.Choose(rebuilt, eye, kPixelsPerMetre, 0.5f));
    }
    const size_t coarsest = steady.mesh->DetailLevels().size();
    EXPECT_EQ(steadyLevels, (std::vector<size_t>{0, 0, coarsest, coarsest, coarsest, coarsest}));
    EXPECT_EQ(rebuiltLevels, (std::vector<size_t>{0, 0, 0}));
}

// --- What the devices draw ---

TEST(DetailNullDevice, RecordsTheChosenLevelAndTheFullMeshForTheOutline) {
    ManualClock clock;
    Engine engine{clock};
    NullRenderDevice device;
    device.Attach(engine);
    SceneObject& cam = engine.CreateObject("Camera");
    cam.AddComponent<Camera>();
    cam.GetTransform().SetPosition({0, 0, -3});
    cam.GetTransform().LookAt({0, 0, 0});
    SceneObject& o = engine.CreateObject("Cabinet");
    // The top has 81 * 2 = 162 triangles, or 486 indices, and the other five faces 810 triangles,
    // or 2430 indices. With a material per sub-mesh, each gives a draw of its own.
    o.AddComponent<MeshFilter>().mesh = GridBox(9, {0.6f, 0.8f, 0.55f}, true);
    o.AddComponent<MeshRenderer>().sharedMaterials = {Material::Create(), Material::Create()};
    auto frame = [&] {
        clock.Advance(1.0 / 60.0);
        engine.RunFrame();
        std::vector<std::pair<size_t, uint32_t>> out;  // level, indices
        for (const NullDrawCall& d : device.Draws()) out.emplace_back(d.level, d.indexCount);
        return out;
    };
    using Draws = std::vector<std::pair<size_t, uint32_t>>;
    // The levels are asked for here before the first frame, yet that frame still draws in full:
    // the choice waits for a steady revision, not for the levels to exist.
    const size_t coarsest = o.GetComponent<MeshFilter>()->mesh->DetailLevels().size();
    EXPECT_EQ(frame(), (Draws{{0, 810 * 3}, {0, 486}})) << "first seen: in full";
    EXPECT_EQ(frame(), (Draws{{coarsest, 30}, {coarsest, 6}}));
    o.AddComponent<Outline>();
    EXPECT_EQ(frame(), (Draws{{coarsest, 30}, {coarsest, 6}, {0, 810 * 3}, {0, 486}})) << "the outline follows the full mesh";
    device.detailPixelError = 0;
    EXPECT_EQ(frame(), (Draws{{0, 810 * 3}, {0, 486}, {0, 810 * 3}, {0, 486}}));
    device.Detach();
}

namespace {

// Owns a headless GL context, an engine and a renderer for one test. Without a context the engine
// exists but the renderer is null, so a test must check context and return before it calls Frame.
struct GlScene {
    ManualClock clock;
    std::unique_ptr<GLContext> context;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<Renderer> renderer;
    explicit GlScene(int w = 200, int h = 150) {
        Storage::SetAssetsDirectory(TRALVO_ASSETS_DIR);
        std::string error;
        context = GLContext::CreateHeadless(w, h, error);
        EXPECT_TRUE(context) << error;
        engine = std::make_unique<Engine>(clock);
        if (!context) return;
        renderer = std::make_unique<Renderer>(*context);
        renderer->Attach(*engine);
        SceneObject& cam = engine->CreateObject("Camera");
        Camera& camera = cam.AddComponent<Camera>();
        camera.backgroundColor = {0.2f, 0.3f, 0.4f, 1};
        camera.fieldOfView = 70.0f;
        cam.GetTransform().SetPosition({0.3f, 1.4f, -2.2f});
        cam.GetTransform().LookAt({0, 0.3f, 0.6f});
    }
    // The order is set by hand, as destroying the members in reverse would free the renderer
    // before the engine. The renderer is detached while both exist, then the engine goes, then the
    // renderer, and last the context it was built on.
    ~GlScene() {
        if (renderer) renderer->Detach();
        engine.reset();
        renderer.reset();
        context.reset();
    }
    std::shared_ptr<Texture> Frame() {
        clock.Advance(1.0 / 60.0);
        engine->RunFrame();
        return renderer->ReadScreen();
    }
};

}  // namespace

// Thirty lit, textured boxes of 972 triangles standing behind each other, enough for the depth
// pass: drawn at their twelve triangles the picture is the one drawn in full. Different
// triangles cover the same faces, so the rasteriser may round a pixel differently where two
// triangles meet; a few pixels may differ by a little, none by much.
TEST(DetailRenderer, FlatFacedBoxesLookTheSameDrawnAtTheirFaces) {
    GlScene s;
    if (!s.context) return;
    auto mesh = GridBox(9);
    auto texture = Texture::Create(16, 16, "checks");
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            texture->SetPixel(x, y, ((x / 4 + y / 4) % 2) ? Color32{220, 200, 160, 255} : Color32{90, 120, 150, 255});
    for (int i = 0; i < 30; ++i) {
        SceneObject& o = s.engine->CreateObject("Box");
        o.AddComponent<MeshFilter>().mesh = mesh;
        auto m = Material::Create();
        m->EnableKeyword("ECHO_MC_SPEC_ON");
        m->SetTexture("_MainTex", texture);
        o.AddComponent<MeshRenderer>().sharedMaterials = {m};
        o.GetTransform().SetPosition({-1.2f + 0.8f * static_cast<float>(i % 4), 0.4f, 0.7f * static_cast<float>(i / 4)});
        o.GetTransform().SetRotation(EulerDegrees(0, 20.0f * static_cast<float>(i % 3), 0));
    }
    s.renderer->settings.detailPixelError = 0;
    // The first frame lets the mesh be seen with an unchanged revision; the second is the one
    // compared. Both settings get the same two frames, so the runs differ in the pixel limit
    // alone.
    s.Frame();
    auto full = s.Frame();
    const long fullTriangles = s.renderer->LastStats().triangles;
    s.renderer->settings.detailPixelError = kDefaultDetailPixelError;
    s.Frame();
    auto coarse = s.Frame();
    const long coarseTriangles = s.renderer->LastStats().triangles;
    EXPECT_GE(fullTriangles, 2 * 20 * 972) << "depth pass and lit pass, most boxes in view";
    EXPECT_EQ(coarseTriangles * 81, fullTriangles) << "both passes at twelve triangles a box";
    const Color32 background = full->GetPixel(0, full->GetHeight() - 1);  // the top left corner
    int differing = 0, worst = 0, covered = 0;
    for (int y = 0; y < full->GetHeight(); ++y)
        for (int x = 0; x < full->GetWidth(); ++x) {
            const Color32 a = full->GetPixel(x, y), b = coarse->GetPixel(x, y);
            const int d = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
            worst = std::max(worst, d);
            // Up to 2 of 255 per channel passes as rounding. In a view of 200 x 150 = 30000 pixels
            // at most 30 may differ by more, and over 5000 must be covered, or two empty pictures
            // would pass as equal.
            differing += d > 2 ? 1 : 0;
            covered += (a.r != background.r || a.g != background.g || a.b != background.b) ? 1 : 0;
        }
    EXPECT_GT(covered, full->GetWidth() * full->GetHeight() / 6) << "the boxes fill much of the view";
    EXPECT_LE(differing, full->GetWidth() * full->GetHeight() / 1000) << "worst channel difference " << worst;
}

TEST(DetailRenderer, ALevelGoesUpOnceAndAgainAfterTheMeshChanged) {
    GlScene s;
    if (!s.context) return;
    auto mesh = GridBox(9);
    SceneObject& o = s.engine->CreateObject("Box");
    o.AddComponent<MeshFilter>().mesh = mesh;
    o.AddComponent<MeshRenderer>().sharedMaterials = {Material::Create()};
    s.Frame();  // the full mesh
    // Counted after the first frame, so the full mesh and whatever else went up with it is already
    // included, and the one more expected next is the level's.
    const uint64_t uploads = s.renderer->Resources().UploadCount();
    s.Frame();  // its coarsest level
    EXPECT_EQ(s.renderer->Resources().UploadCount(), uploads + 1);
    s.Frame();
    s.Frame();
    EXPECT_EQ(s.renderer->Resources().UploadCount(), uploads + 1) << "each level once";
    EXPECT_EQ(s.renderer->LastStats().triangles, 12);
    auto v = mesh->GetVertices();
    // Scaling keeps the faces flat, so the new revision simplifies to twelve triangles again. It
    // costs two more uploads, the full mesh in the first frame and its level in the second, which
    // makes 1 + 2 = 3.
    for (Vector3& p : v) p *= 1.1f;
    mesh->SetVertices(v);
    s.Frame();
    EXPECT_EQ(s.renderer->LastStats().triangles, 972) << "changed: in full until it is steady again";
    s.Frame();
    EXPECT_EQ(s.renderer->LastStats().triangles, 12);
    EXPECT_EQ(s.renderer->Resources().UploadCount(), uploads + 3) << "the new revision and its level";
}
