/*
 * Checks in two ways that a box cuts a hole into the renderers it lists. The first fixture runs
 * bare frames and reads the matrix which the box writes as _CullerSpace into each target's
 * material. The second renders into a headless GL context and sorts the pixels into hole, kept and
 * too close to call, using rays worked out apart from the renderer. A new or moved box reaches the
 * picture one frame late, so the picture tests run one frame to pass the matrix on and compare the
 * frame after it.
 */
#include "room/CutThrough.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/Clock.h"
#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/Storage.h"
#include "platform/render/Camera.h"
#include "platform/render/GLContext.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Renderer.h"

using namespace Platform;
using Velto::CutThrough;
using Velto::CutoutCubeCreator;

namespace {

// --- Per frame, without a picture ------------------------------------------------------------

class Cutting : public ::testing::Test {
protected:
    // The keyword goes on the material that GetMaterial returns, the same one the tests later read
    // _CullerSpace from.
    SceneObject& Target(const std::string& name) {
        SceneObject& o = Primitives::CreateCube(engine, name);
        o.GetComponent<MeshRenderer>()->GetMaterial()->EnableKeyword("ECHO_MC_CULLER_ON");
        return o;
    }
    // The clock moves only by this call, so the time a test sees depends on the number of frames
    // it runs and not on the speed of the machine. The advance comes first so that the frame has a
    // sixtieth of a second to work with.
    void Frame() {
        clock.Advance(1.0 / 60.0);
        engine.RunFrame();
    }
    // Stays ahead of the engine, which is constructed from it; members are destroyed in reverse
    // order, so the clock also outlives the engine.
    ManualClock clock;
    Engine engine{clock};
};

TEST_F(Cutting, TargetsGetTheBoxesSpaceEveryFrame) {
    SceneObject& box = Primitives::CreateCube(engine, "box");
    box.GetComponent<MeshRenderer>()->SetEnabled(false);
    auto& cut = box.AddComponent<CutThrough>();
    SceneObject& a = Target("a");
    cut.Targets.push_back(a.GetComponent<MeshRenderer>()->MakeRef<MeshRenderer>());
    box.GetTransform().SetPosition({1, 2, 3});
    box.GetTransform().SetLocalScale({0.5f, 1, 2});
    Frame();
    auto m = a.GetComponent<MeshRenderer>()->GetMaterial();
    EXPECT_EQ(m->GetMatrix("_CullerSpace"), box.GetTransform().WorldToLocal());
    // The box is centred at x = 1 and is 0.5 wide, so its face lies at 1 + 0.25 = 1.25, and (1.25
    // - 1) / 0.5 = 0.5. The point's y and z are those of the centre and come out as 0.
    Vector4 local = m->GetMatrix("_CullerSpace") * Vector4(1.25f, 2, 3, 1);
    EXPECT_NEAR(local.x, 0.5f, 1e-5f) << "a point on the box's face is at 0.5 in its space";
    box.GetTransform().SetPosition({-1, 0, 0});
    Frame();
    EXPECT_EQ(m->GetMatrix("_CullerSpace"), box.GetTransform().WorldToLocal()) << "follows the box";
}

TEST_F(Cutting, DestroyedTargetIsDroppedAndTheOthersStillFollow) {
    SceneObject& box = Primitives::CreateCube(engine, "box");
    auto& cut = box.AddComponent<CutThrough>();
    SceneObject& a = Target("a");
    SceneObject& b = Target("b");
    cut.Targets = {a.GetComponent<MeshRenderer>()->MakeRef<MeshRenderer>(),
                   b.GetComponent<MeshRenderer>()->MakeRef<MeshRenderer>()};
    auto bMaterial = b.GetComponent<MeshRenderer>()->GetMaterial();
    engine.Destroy(a);
    Frame();  // a goes at the end of this frame
    // The move between the two frames gives the box a new matrix, so the last check fails if b
    // stopped being served when a left the list.
    box.GetTransform().SetPosition({0, 5, 0});
    Frame();
    // Must be fatal, because Targets[0] is read on the next line.
    ASSERT_EQ(cut.Targets.size(), 1u);
    EXPECT_EQ(cut.Targets[0].Get(), b.GetComponent<MeshRenderer>());
    EXPECT_EQ(bMaterial->GetMatrix("_CullerSpace"), box.GetTransform().WorldToLocal());
}

TEST_F(Cutting, NoTargetsTouchesNoMaterial) {
    SceneObject& box = Primitives::CreateCube(engine, "box");
    box.AddComponent<CutThrough>();
    SceneObject& other = Target("other");
    Frame();
    // Looks for the entry itself and not for its value, so even a matrix written with harmless
    // contents would be noticed.
    EXPECT_FALSE(other.GetComponent<MeshRenderer>()->GetMaterial()->Matrices().count("_CullerSpace"));
}

TEST_F(Cutting, CutoutCubeCreatorBoxesTheRendererSlightlyNarrower) {
    SceneObject& appliance = Primitives::CreateCube(engine, "oven");
    appliance.GetTransform().SetLocalScale({0.6f, 0.6f, 0.55f});
    appliance.GetTransform().SetPosition({2, 1, 0});
    auto& creator = appliance.AddComponent<CutoutCubeCreator>();
    creator.rend = appliance.GetComponent<MeshRenderer>()->MakeRef<MeshRenderer>();
    Frame();
    SceneObject* cube = creator.Cube();
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->GetTransform().Parent(), &appliance.GetTransform());
    EXPECT_EQ(cube->GetTransform().LocalPosition(), Vector3(0, 0, 0));
    Vector3 s = cube->GetTransform().LocalScale();
    // Width and depth are nine tenths of the appliance's: 0.6 * 0.9 = 0.54 and 0.55 * 0.9 = 0.495.
    // The height stays at the full 0.6.
    EXPECT_NEAR(s.x, 0.54f, 1e-5f);
    EXPECT_NEAR(s.y, 0.6f, 1e-5f);
    EXPECT_NEAR(s.z, 0.495f, 1e-5f);
    EXPECT_FALSE(cube->GetComponent<MeshRenderer>()->Enabled());
}

// --- In a rendered picture ---------------------------------------------------------------------

constexpr Color kBackground{0.1f, 0.2f, 0.6f, 1};
// Gives 30,000 pixels. The minimum counts at the end of the pixel test depend on this size and
// have to change with it.
constexpr int kW = 200, kH = 150;

// An axis-aligned box in world space, in metres. Each min component must not exceed its max, since
// Slab and CutBox take the scale from max - min and RayBox expects ordered faces after its swap.
struct Box {
    Vector3 min, max;
};

// Distance along the ray to the box, or -1.
float RayBox(const Ray& r, const Box& b) {
    // t0 and t1 bound the part of the ray that lies between the faces of every axis handled so
    // far. Starting t0 at 0 ignores what is behind the origin and makes an origin inside the box
    // return 0. Once t0 passes t1 the axes have no common stretch left, which is a miss.
    float t0 = 0, t1 = 1e9f;
    for (int i = 0; i < 3; ++i) {
        // A zero component gives infinity: an origin between the two faces then leaves this axis
        // unlimited, and one outside them ends in a miss.
        float inv = 1.0f / r.direction[i];
        float a = (b.min[i] - r.origin[i]) * inv, c = (b.max[i] - r.origin[i]) * inv;
        // A ray running towards the negative side reaches the max face first, so the two distances
        // have to be put in order.
        if (a > c) std::swap(a, c);
        t0 = std::max(t0, a);
        t1 = std::min(t1, c);
        if (t0 > t1) return -1;
    }
    return t0;
}

Box Grow(Box b, float m) { return {b.min - Vector3(m), b.max + Vector3(m)}; }

class CutPicture : public ::testing::Test {
protected:
    void SetUp() override {
        Storage::SetAssetsDirectory(TRALVO_ASSETS_DIR);
        std::string error;
        context = GLContext::CreateHeadless(kW, kH, error);
        // A fatal failure here leaves SetUp early and skips the test body, but GoogleTest still
        // runs TearDown, which therefore has to cope with members that were never made.
        ASSERT_TRUE(context) << error;
        engine = std::make_unique<Engine>(clock);
        renderer = std::make_unique<Renderer>(*context);
        renderer->Attach(*engine);
        SceneObject& cam = engine->CreateObject("Camera");
        cam.SetTag("MainCamera");
        camera = &cam.AddComponent<Camera>();
        camera->backgroundColor = kBackground;
        // Looks along +z from slightly off the axis. The faces it sees are the ones at the smaller
        // z, which is why the pixel test intersects its rays with z = -0.05.
        cam.GetTransform().SetPosition({0.2f, 0.3f, -4});
        cam.GetTransform().LookAt({0, 0, 0});
        SceneObject& light = engine->CreateObject("light");
        light.GetTransform().SetPosition({0, 1, -2});
        light.AddComponent<PointLight>();
    }
    void TearDown() override {
        // The renderer lets go of the engine before the engine is destroyed, and the context goes
        // last because the renderer was built on it. The null check covers a SetUp that stopped at
        // the context.
        if (renderer) renderer->Detach();
        engine.reset();
        renderer.reset();
        context.reset();
    }
    SceneObject& Slab(const std::string& name, Box b, Color color, bool cuttable) {
        SceneObject& o = Primitives::CreateCube(*engine, name);
        // Turns the corners into centre and scale for a cube of edge 1. The left panel, from x =
        // -2 to 0, gets centre -1 and scale 2.
        o.GetTransform().SetPosition((b.min + b.max) * 0.5f);
        o.GetTransform().SetLocalScale(b.max - b.min);
        auto m = o.GetComponent<MeshRenderer>()->GetMaterial();
        m->setColor(color);
        if (cuttable) m->EnableKeyword("ECHO_MC_CULLER_ON");
        return o;
    }
    CutThrough& CutBox(const std::string& name, Box b, std::vector<SceneObject*> targets) {
        SceneObject& o = Primitives::CreateCube(*engine, name);
        o.GetTransform().SetPosition((b.min + b.max) * 0.5f);
        o.GetTransform().SetLocalScale(b.max - b.min);
        // The box must not show up itself, or it would cover the hole that the test looks for.
        o.GetComponent<MeshRenderer>()->SetEnabled(false);
        auto& cut = o.AddComponent<CutThrough>();
        for (SceneObject* t : targets) cut.Targets.push_back(t->GetComponent<MeshRenderer>()->MakeRef<MeshRenderer>());
        return cut;
    }
    // Tests hold on to an earlier result and compare it with a later one, so each call has to
    // yield a picture of its own.
    std::shared_ptr<Texture> Frame() {
        clock.Advance(1.0 / 60.0);
        engine->RunFrame();
        return renderer->ReadScreen();
    }
    // Half a pixel is added to aim through the pixel's centre. Rows must count from the same side
    // here as in GetPixel, otherwise prediction and picture are mirrored.
    Ray PixelRay(int x, int y) const { return camera->ScreenPointToRay({x + 0.5f, y + 0.5f}); }

    ManualClock clock;
    std::unique_ptr<GLContext> context;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<Renderer> renderer;
    // Not owned: it points into an object of the engine and is invalid once TearDown resets the
    // engine.
    Camera* camera = nullptr;
};

// The background in bytes: 0.1 * 255 = 25.5, rounded to 26, then 0.2 * 255 = 51 and 0.6 * 255 =
// 153. Two steps of tolerance allow for rounding on the way through the renderer.
bool IsBackground(Color32 c) {
    return std::abs(c.r - 26) <= 2 && std::abs(c.g - 51) <= 2 && std::abs(c.b - 153) <= 2;
}

TEST_F(CutPicture, BoxesHideExactlyTheListedRenderersPixelsInsideThem) {
    // Two cuttable panels side by side, a box through each, and an uncut block in front of
    // the left panel inside the left box.
    const Box left{{-2, -1.2f, -0.05f}, {0, 1.2f, 0.05f}};
    const Box right{{0, -1.2f, -0.05f}, {2, 1.2f, 0.05f}};
    const Box cut1{{-1.5f, -0.6f, -0.5f}, {-0.5f, 0.4f, 0.5f}};
    const Box cut2{{0.6f, -0.3f, -0.5f}, {1.2f, 0.3f, 0.5f}};
    const Box block{{-1.15f, -0.15f, -0.35f}, {-0.85f, 0.15f, -0.2f}};
    SceneObject& a = Slab("left", left, {0.9f, 0.8f, 0.7f, 1}, false);
    SceneObject& b = Slab("right", right, {0.7f, 0.9f, 0.7f, 1}, false);
    Slab("block", block, {0.9f, 0.2f, 0.2f, 1}, false);
    // The reference picture, taken while no material has the keyword and no box exists.
    const auto whole = Frame();

    // As a product does it: the keyword on the cut renderers' materials, with their boxes.
    for (SceneObject* o : {&a, &b}) o->GetComponent<MeshRenderer>()->GetMaterial()->EnableKeyword("ECHO_MC_CULLER_ON");

    CutBox("cut1", cut1, {&a});
    CutBox("cut2", cut2, {&b});
    Frame();  // the boxes give their space in this frame's late update, drawn as of the next
    const auto cut = Frame();

    int holes = 0, kept = 0, blockKept = 0;
    const float m = 0.04f;  // pixels this close to an edge may go either way
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const Ray r = PixelRay(x, y);
            const Color32 before = whole->GetPixel(x, y), after = cut->GetPixel(x, y);
            // The block grown by the margin and the block shrunk by it enclose the band where a
            // pixel may show either the block or what lies behind it. Such pixels are skipped.
            const bool nearBlock = RayBox(r, Grow(block, m)) >= 0;
            const bool inBlock = RayBox(r, Grow(block, -m)) >= 0;
            // Where the ray meets the panels' front (z = -0.05).
            const float t = (-0.05f - r.origin.z) / r.direction.z;
            const Vector3 p = r.GetPoint(t);
            // Compares only x and y. That is enough because the cut boxes reach 0.5 to both sides
            // of the panels, far beyond their 0.05. A positive g demands a distance from the edge,
            // a negative one also takes in points just outside.
            auto inside = [&](const Box& bx, float g) {
                return p.x > bx.min.x + g && p.x < bx.max.x - g && p.y > bx.min.y + g && p.y < bx.max.y - g;
            };
            const bool onPanel = inside(Box{{-2, -1.2f, 0}, {2, 1.2f, 0}}, m);
            // Has to be asked first: the block stands in front of the left panel and inside the
            // first cut box, so its pixels would otherwise be expected to be holes.
            if (inBlock) {
                EXPECT_EQ(after, before) << "uncut block at " << x << "," << y;
                ++blockKept;
            } else if (nearBlock) {
                continue;
            } else if (onPanel && (inside(cut1, m) || inside(cut2, m))) {
                EXPECT_TRUE(IsBackground(after)) << "hole at " << x << "," << y;
                // The same pixel showed the panel before, so the background seen now is due to the
                // box.
                EXPECT_FALSE(IsBackground(before));
                ++holes;
            } else if (!inside(cut1, -m) && !inside(cut2, -m)) {
                EXPECT_EQ(after, before) << "outside every box at " << x << "," << y;
                ++kept;
            }
        }
    // Minimum counts, so that the test cannot pass because the camera misses the scene and no
    // pixel lands in a group.
    EXPECT_GT(holes, 500);
    EXPECT_GT(kept, 10000);
    EXPECT_GT(blockKept, 50);
}

TEST_F(CutPicture, RemovedBoxGivesItsTargetsBackWhole) {
    const Box panel{{-2, -1.2f, -0.05f}, {2, 1.2f, 0.05f}};
    SceneObject& a = Slab("panel", panel, {0.9f, 0.8f, 0.7f, 1}, false);
    const auto whole = Frame();
    a.GetComponent<MeshRenderer>()->GetMaterial()->EnableKeyword("ECHO_MC_CULLER_ON");
    CutThrough& cut = CutBox("cut", Box{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}}, {&a});
    Frame();
    const auto holed = Frame();
    // Without a hole to begin with, the comparison after the removal would prove nothing.
    ASSERT_NE(holed->GetPixels(), whole->GetPixels()) << "the box cut a hole";
    // Destroying takes effect at the end of a frame, so the next picture may still have the hole
    // and only the one after it is compared.
    engine->Destroy(cut.Object());
    Frame();
    const auto after = Frame();
    int differing = 0;
    // Counts the differences and checks the sum once, which gives one failure message instead of
    // up to 30,000.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) differing += !(after->GetPixel(x, y) == whole->GetPixel(x, y));
    EXPECT_EQ(differing, 0);
}

}  // namespace
