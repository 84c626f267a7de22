// Headless pixel tests of the renderer (Mesa's software renderer through EGL).
#include "platform/render/Renderer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/Storage.h"
#include "platform/render/Camera.h"
#include "platform/render/GLContext.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderTarget.h"
#include "platform/ui/Font.h"
#include "platform/ui/UIBuild.h"

using namespace Platform;

namespace {

// The three channels differ (51, 77 and 102 as bytes), so a picture with swapped channels does not
// pass for the background.
constexpr Color kClear{0.2f, 0.3f, 0.4f, 1};

// An engine with a real renderer on a headless GL context. When the context can't be made, the
// constructor stops early and leaves the renderer and camera null, so a test has to assert Ready()
// before it uses them. At the default size of 160 by 120 the pixel (80, 60) is the middle of the
// picture, where the origin appears.
struct RenderScene {
    ManualClock clock;
    std::unique_ptr<GLContext> context;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<Renderer> renderer;
    Camera* camera = nullptr;
    RenderScene(int w = 160, int h = 120) {
        Storage::SetAssetsDirectory(TRALVO_ASSETS_DIR);
        std::string error;
        context = GLContext::CreateHeadless(w, h, error);
        // A fatal assertion can't be used in a constructor, so this one records the failure and
        // the tests stop themselves through Ready().
        EXPECT_TRUE(context) << error;
        engine = std::make_unique<Engine>(clock);
        if (!context) return;
        renderer = std::make_unique<Renderer>(*context);
        renderer->Attach(*engine);
        SceneObject& cam = engine->CreateObject("Camera");
        cam.SetTag("MainCamera");
        camera = &cam.AddComponent<Camera>();
        camera->backgroundColor = kClear;
        cam.GetTransform().SetPosition({0, 0, -3});
        cam.GetTransform().LookAt({0, 0, 0});
    }
    // The order matters: the renderer lets go of the engine while that still exists, and the
    // context goes last because the renderer was built on it and its GL objects need it.
    ~RenderScene() {
        if (renderer) renderer->Detach();
        engine.reset();
        renderer.reset();
        context.reset();
    }
    bool Ready() const { return context != nullptr; }
    // Runs one step of 1/60 second and reads the screen back afterwards. Tests keep several of
    // these pictures side by side to compare them.
    std::shared_ptr<Texture> Frame() {
        clock.Advance(1.0 / 60.0);
        engine->RunFrame();
        return renderer->ReadScreen();
    }
};

// A plain sum of the channels from 0 to 765, without weights for how bright a colour looks. It
// serves to compare pixels with one another.
int Brightness(Color32 c) { return c.r + c.g + c.b; }
// Compares each channel as a byte and leaves alpha out. The float is rounded to the nearest byte:
// 0.4 becomes 102, so with the default tolerance a blue of 99 to 105 passes.
bool Near(Color32 a, Color c, int tolerance = 3) {
    auto ch = [](float v) { return static_cast<int>(v * 255.0f + 0.5f); };
    return std::abs(a.r - ch(c.r)) <= tolerance && std::abs(a.g - ch(c.g)) <= tolerance &&
           std::abs(a.b - ch(c.b)) <= tolerance;
}

// The turn of 45 degrees points a vertical edge at the camera, so that two faces are visible, one
// on each side of the middle. Tests that compare left with right depend on this.
SceneObject& LitCube(RenderScene& s) {
    SceneObject& cube = Primitives::CreateCube(*s.engine);
    cube.GetTransform().SetRotation(EulerDegrees(0, 45, 0));
    auto m = cube.GetComponent<MeshRenderer>()->GetMaterial();
    m->EnableKeyword("ECHO_MC_SPEC_ON");
    m->setColor({0.8f, 0.8f, 0.8f, 1});
    return cube;
}

}  // namespace

TEST(RenderRoomShader, LitCubeStandsOutAndIsBrighterOnTheLightsSide) {
    RenderScene s;
    ASSERT_TRUE(s.Ready());
    LitCube(s);
    SceneObject& light = s.engine->CreateObject("Light");
    light.GetTransform().SetPosition({2.5f, 0.5f, -1.5f});  // right of the camera's view
    auto& pl = light.AddComponent<PointLight>();
    pl.intensity = 1.5f;
    pl.range = 8;
    auto img = s.Frame();
    EXPECT_TRUE(Near(img->GetPixel(5, 5), kClear)) << "corner keeps the clear colour";
    Color32 centre = img->GetPixel(80, 60);
    EXPECT_FALSE(Near(centre, kClear, 10));
    // The two faces seen left and right of the cube's front edge.
    int left = Brightness(img->GetPixel(62, 60));
    // Both samples lie 18 pixels from the middle column, so the difference between them comes from
    // the light and not from their position.
    int right = Brightness(img->GetPixel(98, 60));
    EXPECT_GT(right, left + 30) << "left " << left << " right " << right;

    // Moving the light to the other side turns the result around.
    light.GetTransform().SetPosition({-2.5f, 0.5f, -1.5f});
    img = s.Frame();
    EXPECT_GT(Brightness(img->GetPixel(62, 60)), Brightness(img->GetPixel(98, 60)) + 30);
}

TEST(RenderRoomShader, CutThroughBoxRemovesThePixelsInsideIt) {
    RenderScene s;
    ASSERT_TRUE(s.Ready());
    SceneObject& cube = Primitives::CreateCube(*s.engine);
    auto m = cube.GetComponent<MeshRenderer>()->GetMaterial();
    // A box around the cube's front face (z = -0.5), narrower than the cube.
    SceneObject& box = s.engine->CreateObject("CutBox");
    box.GetTransform().SetPosition({0, 0, -0.5f});
    box.GetTransform().SetLocalScale({0.4f, 0.4f, 0.4f});
    // The matrix takes world positions into the box's own space. It is worked out here, so the box
    // must have its position and scale by now; moving it later would need a new SetMatrix.
    m->SetMatrix("_CullerSpace", box.GetTransform().WorldToLocal());
    auto before = s.Frame();
    // The matrix is already set at this point, which shows that it has no effect until the keyword
    // is on.
    EXPECT_FALSE(Near(before->GetPixel(80, 60), kClear, 10)) << "without the keyword nothing is cut";
    m->EnableKeyword("ECHO_MC_CULLER_ON");
    auto after = s.Frame();
    // Front face cut away, back faces culled: the background shows through the hole.
    EXPECT_TRUE(Near(after->GetPixel(80, 60), kClear));
    // Outside the box the cube is still drawn.
    EXPECT_FALSE(Near(after->GetPixel(80, 60 + 14), kClear, 10));
    // The cut must leave the shading of the remaining surface as it was, so the brightness has to
    // be equal and not just close.
    EXPECT_EQ(Brightness(after->GetPixel(80, 60 + 14)), Brightness(before->GetPixel(80, 60 + 14)));
}

TEST(RenderRoomShader, CullModeZeroDrawsTheInsideThroughTheCut) {
    RenderScene s;
    ASSERT_TRUE(s.Ready());
    SceneObject& cube = Primitives::CreateCube(*s.engine);
    auto m = cube.GetComponent<MeshRenderer>()->GetMaterial();
    SceneObject& box = s.engine->CreateObject("CutBox");
    box.GetTransform().SetPosition({0, 0, -0.5f});
    box.GetTransform().SetLocalScale({0.4f, 0.4f, 0.4f});
    m->SetMatrix("_CullerSpace", box.GetTransform().WorldToLocal());
    m->EnableKeyword("ECHO_MC_CULLER_ON");
    // Mode 0 turns face culling off. The inner side of the far wall is then drawn, where the test
    // above sees the background through the same hole.
    m->SetFloat("_MyCullMode", 0);
    auto img = s.Frame();
    EXPECT_FALSE(Near(img->GetPixel(80, 60), kClear, 10)) << "the cube's far inside wall shows";
}

TEST(RenderOutline, HighlightColourSurroundsTheObject) {
    RenderScene s;
    ASSERT_TRUE(s.Ready());
    SceneObject& cube = Primitives::CreateCube(*s.engine);
    auto before = s.Frame();
    auto& outline = cube.AddComponent<Outline>();
    outline.color = {1, 0, 0, 1};
    outline.width = 0.05f;
    auto after = s.Frame();
    // Scan right from the centre to the first pixel that is clear in the plain picture.
    int x = 80;
    while (x < 159 && !Near(before->GetPixel(x, 60), kClear)) ++x;
    Color32 edge = after->GetPixel(x + 1, 60);
    EXPECT_GT(edge.r, 200);
    EXPECT_LT(edge.g, 40);
    EXPECT_EQ(Brightness(after->GetPixel(80, 60)), Brightness(before->GetPixel(80, 60))) << "inside unchanged";
}

TEST(RenderTargets, CameraDrawsIntoItsTargetAndPixelsReadBack) {
    RenderScene s;
    ASSERT_TRUE(s.Ready());
    LitCube(s);
    // The size differs from the screen's 160 by 120 in both directions, so a picture drawn or read
    // at the screen's size would show up in the checks below.
    auto target = std::make_shared<RenderTarget>(64, 32);
    s.camera->targetTexture = target;
    s.camera->backgroundColor = {0, 1, 0, 1};
    auto screen = s.Frame();
    auto pixels = target->ReadPixels();
    ASSERT_EQ(pixels->GetWidth(), 64);
    ASSERT_EQ(pixels->GetHeight(), 32);
    EXPECT_TRUE(Near(pixels->GetPixel(1, 1), {0, 1, 0, 1}));
    EXPECT_FALSE(Near(pixels->GetPixel(32, 16), {0, 1, 0, 1}, 10));
    // The scene's one camera now draws elsewhere, so its green background must not reach the
    // screen.
    EXPECT_FALSE(Near(screen->GetPixel(1, 1), {0, 1, 0, 1}, 10)) << "the screen did not get the camera's picture";
}

TEST(RenderTargets, ADisabledCameraDrawsAtOnceOnRenderInTheSceneAsItIsThen) {
    // Two pictures within one step, the cube moved in between, neither of them a frame's.
    RenderScene s;
    ASSERT_TRUE(s.Ready());
    SceneObject& cube = LitCube(s);
    s.Frame();
    SceneObject& shotObject = s.engine->CreateObject("Shot");
    Camera& shot = shotObject.AddComponent<Camera>();
    // A disabled camera takes no part in the engine's frames, so whatever its target holds comes
    // from the Render calls below.
    shot.SetEnabled(false);
    shot.backgroundColor = {0, 1, 0, 1};
    shot.targetTexture = std::make_shared<RenderTarget>(64, 32);
    shotObject.GetTransform().SetPosition({0, 0, -3});
    shotObject.GetTransform().LookAt({0, 0, 0});
    ASSERT_TRUE(shot.Render());
    auto first = shot.targetTexture->ReadPixels();
    // No frame runs between the move and the next Render, so the new position has to count at once
    // and not after the next step.
    cube.GetTransform().SetPosition({0, 5, 0});  // out of view
    ASSERT_TRUE(shot.Render());
    auto second = shot.targetTexture->ReadPixels();
    EXPECT_FALSE(Near(first->GetPixel(32, 16), {0, 1, 0, 1}, 10)) << "the cube in the middle";
    EXPECT_TRUE(Near(second->GetPixel(32, 16), {0, 1, 0, 1})) << "the cube moved away";
    // The fixture's destructor calls Detach again later, so a repeated call has to be harmless.
    s.renderer->Detach();
    EXPECT_FALSE(shot.Render()) << "nothing draws without a renderer";
}

TEST(RenderBatching, CopiesOfOneLookDrawInOneCallEachWhereItStands) {
    RenderScene s;
    ASSERT_TRUE(s.Ready());
    EXPECT_FALSE(s.renderer->settings.batchDraws) << "the software renderer draws one call each by default";
    s.renderer->settings.batchDraws = true;
    SceneObject& left = LitCube(s);
    left.GetTransform().SetPosition({-1.2f, 0, 0});
    left.GetTransform().SetLocalScale({0.6f, 0.6f, 0.6f});
    SceneObject& right = Primitives::CreateCube(*s.engine);
    // The clone is a separate material object with the same values. Batching therefore has to
    // compare what materials look like, not whether they are the same object. The mesh, in
    // contrast, is shared.
    right.GetComponent<MeshRenderer>()->sharedMaterials = {left.GetComponent<MeshRenderer>()->GetMaterial()->Clone()};
    right.GetComponent<MeshFilter>()->mesh = left.GetComponent<MeshFilter>()->mesh;
    right.GetTransform().SetPosition({1.2f, 0, 0});
    right.GetTransform().SetLocalScale({0.6f, 1.2f, 0.6f});  // stretched: its normals must follow
    auto img = s.Frame();
    // A copy, because the next frame replaces the renderer's numbers.
    const RenderStats batched = s.renderer->LastStats();
    EXPECT_EQ(batched.drawCalls - batched.uiDrawCalls, 1) << "one instanced call";
    // Two cubes of 12 triangles: the instanced call counts the triangles of both copies.
    EXPECT_EQ(batched.triangles, 24);
    EXPECT_TRUE(Near(img->GetPixel(80, 60), kClear)) << "nothing between them";
    EXPECT_FALSE(Near(img->GetPixel(40, 60), kClear, 10)) << "the left copy";
    EXPECT_FALSE(Near(img->GetPixel(120, 60), kClear, 10)) << "the right copy";
    // Sixteen pixels from the middle row the stretched cube, 1.2 high, is still there, while the
    // one of 0.6 has ended. If both copies used one transform, this pair of checks would fail.
    EXPECT_FALSE(Near(img->GetPixel(120, 76), kClear, 10)) << "the right copy is the taller one";
    EXPECT_TRUE(Near(img->GetPixel(40, 76), kClear)) << "the left one is not";
    // One call each draws the same picture.
    s.renderer->settings.batchDraws = false;
    auto single = s.Frame();
    EXPECT_EQ(s.renderer->LastStats().drawCalls - s.renderer->LastStats().uiDrawCalls, 2);
    for (auto [x, y] : {std::pair{40, 60}, std::pair{120, 60}, std::pair{120, 76}, std::pair{80, 60}})
        EXPECT_TRUE(Near(single->GetPixel(x, y), [&] {
            const Color32 c = img->GetPixel(x, y);
            return Color{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1};
        }(), 2)) << x << "," << y;
}

TEST(RenderSubmits, HandingTheCallsOverAsTheyGoDrawsTheSamePicture) {
    // Thirty overlapping cubes (enough for the depth pass) and a pane of glass in front, drawn
    // with the calls handed to the driver in one go, after every call, after every few and by
    // the triangles set up.
    RenderScene s;
    ASSERT_TRUE(s.Ready());
    EXPECT_GT(s.renderer->settings.submitTriangles, 0) << "the software renderer hands calls over as it goes";
    for (int i = 0; i < 30; ++i) {
        SceneObject& c = LitCube(s);
        // The cubes are 0.5 wide but only 0.1 apart in x, so neighbours overlap, and the depth
        // repeats through seven steps from 0 to 0.9. What is in front thus differs from the order
        // of creation, and a mistake in depth or order would change the picture.
        c.GetTransform().SetPosition({-1.5f + 0.1f * static_cast<float>(i), 0.3f * std::sin(static_cast<float>(i)), 0.15f * static_cast<float>(i % 7)});
        c.GetTransform().SetLocalScale({0.5f, 0.5f, 0.5f});
    }
    SceneObject& glass = Primitives::CreateCube(*s.engine, "Glass");
    glass.GetTransform().SetPosition({0, 0, -1});
    glass.GetTransform().SetLocalScale({1.0f, 1.0f, 0.05f});
    glass.GetComponent<MeshRenderer>()->GetMaterial()->SetColor("_EchoColor", {0.3f, 0.6f, 0.9f, 0.4f});
    std::vector<std::shared_ptr<Texture>> pictures;
    // By calls (none, every call, every five) and by triangles (every third cube).
    for (auto [every, triangles] : {std::pair{0, 0L}, std::pair{1, 0L}, std::pair{5, 0L}, std::pair{0, 36L}}) {
        s.renderer->settings.submitEvery = every;
        s.renderer->settings.submitTriangles = triangles;
        pictures.push_back(s.Frame());
    }
    // Thirty cubes drawn twice, once for depth and once lit, plus one pane: 30 + 30 + 1 = 61. The
    // numbers are those of the last setting tried.
    EXPECT_GE(s.renderer->LastStats().drawCalls, 61) << "a depth pass, the lit pass and the glass";
    for (size_t p = 1; p < pictures.size(); ++p) {
        int differing = 0;
        for (int y = 0; y < pictures[0]->GetHeight(); ++y)
            for (int x = 0; x < pictures[0]->GetWidth(); ++x) {
                const Color32 a = pictures[0]->GetPixel(x, y), b = pictures[p]->GetPixel(x, y);
                // Each comparison gives true or false, which adds 1 or 0. The pictures must match
                // exactly, without the tolerance of Near.
                differing += a.r != b.r || a.g != b.g || a.b != b.b;
            }
        EXPECT_EQ(differing, 0) << "picture " << p;
    }
    EXPECT_FALSE(Near(pictures[0]->GetPixel(80, 60), kClear, 10)) << "the cubes are there";
}

TEST(RenderTransparency, GlassInFrontShowsWhatIsBehindItTinted) {
    RenderScene s;
    ASSERT_TRUE(s.Ready());
    // A black sun adds no light, which keeps it from shifting the colours compared below.
    s.renderer->settings.sunColor = {0, 0, 0, 1};
    // A red wall behind, a blue pane of glass in front of its left half. The glass is created
    // first, so only the drawing order can put it over the wall.
    SceneObject& glass = Primitives::CreateCube(*s.engine, "Glass");
    glass.GetTransform().SetPosition({-0.6f, 0, -1});
    glass.GetTransform().SetLocalScale({1.2f, 1.5f, 0.02f});
    auto g = glass.GetComponent<MeshRenderer>()->GetMaterial();
    g->SetColor("_EchoColor", {0.2f, 0.4f, 1.0f, 0.4f});
    SceneObject& wall = Primitives::CreateCube(*s.engine, "Wall");
    wall.GetTransform().SetPosition({0, 0, 1});
    wall.GetTransform().SetLocalScale({4, 3, 0.1f});
    wall.GetComponent<MeshRenderer>()->GetMaterial()->SetColor("_EchoColor", {1, 0.1f, 0.1f, 1});
    auto img = s.Frame();
    // The pane is 1.2 wide around x = -0.6, so it reaches from -1.2 to 0 and ends at the middle of
    // the picture. Column 55 looks through it and column 130 sees the bare wall.
    const Color32 seenThrough = img->GetPixel(55, 60), bare = img->GetPixel(130, 60);
    EXPECT_GT(bare.r, bare.b + 40) << "the wall is red";
    EXPECT_GT(seenThrough.r, 25) << "the wall shows through the glass";
    EXPECT_LT(seenThrough.r, bare.r - 15) << "dimmed by it";
    EXPECT_GT(seenThrough.b, bare.b + 10) << "and tinted blue";

    // Glass made by a texture's see-through texels behaves the same, its opaque texels do not.
    g->SetColor("_EchoColor", {1, 1, 1, 1});
    auto pane = Texture::Create(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) pane->SetPixel(x, y, Color32{60, 110, 255, 100});
    g->SetTexture("_MainTex", pane);
    img = s.Frame();
    const Color32 textured = img->GetPixel(55, 60);
    EXPECT_GT(textured.r, 25) << "the wall shows through the see-through texels";
    EXPECT_GT(textured.b, bare.b + 10);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) pane->SetPixel(x, y, Color32{60, 110, 255, 255});
    img = s.Frame();
    EXPECT_LT(img->GetPixel(55, 60).r, textured.r - 10) << "opaque texels hide the wall";
}

TEST(RenderResources, MeshesUploadOnceAndAgainAfterAChange) {
    RenderScene s;
    ASSERT_TRUE(s.Ready());
    SceneObject& cube = Primitives::CreateCube(*s.engine);
    s.Frame();
    // The test compares with this starting count and not with a fixed number, so it does not
    // matter what else the first frame uploaded.
    uint64_t uploads = s.renderer->Resources().UploadCount();
    s.Frame();
    EXPECT_EQ(s.renderer->Resources().UploadCount(), uploads);
    auto mesh = cube.GetComponent<MeshFilter>()->mesh;
    // Recalculating the bounds counts as a change to the mesh even though its vertices stay the
    // same, so it costs one new upload.
    mesh->RecalculateBounds();
    s.Frame();
    EXPECT_EQ(s.renderer->Resources().UploadCount(), uploads + 1);
    EXPECT_EQ(s.renderer->Resources().MeshCount(), 1u);
    // The filter and the local variable both own the mesh, so both have to let go before the
    // renderer can free its copy. The cube itself stays in the scene.
    cube.GetComponent<MeshFilter>()->mesh.reset();
    mesh.reset();
    s.Frame();
    EXPECT_EQ(s.renderer->Resources().MeshCount(), 0u) << "freed with its owner";
}

TEST(RenderReflectionProbe, RendersItsCubeMapWhenAsked) {
    RenderScene s;
    ASSERT_TRUE(s.Ready());
    LitCube(s);
    SceneObject& p = s.engine->CreateObject("Probe");
    auto& probe = p.AddComponent<ReflectionProbe>();
    p.GetTransform().SetPosition({0, 0, -2});
    s.Frame();
    // An ordinary frame leaves the probe alone; its cube map is made on request.
    EXPECT_FALSE(probe.HasRendered());
    probe.RenderProbe();
    s.Frame();
    EXPECT_TRUE(probe.HasRendered());
    EXPECT_NE(probe.CubeTextureId(), 0u);
    // The request has to be gone once the frame has met it.
    EXPECT_FALSE(probe.RenderRequested());
}

TEST(RenderUI, ButtonLabelDrawsGlyphPixelsInsideItsRectangle) {
    RenderScene s(400, 300);
    ASSERT_TRUE(s.Ready());
    // Without a camera the area around the button shows the renderer's colour for an empty screen,
    // which is checked below, instead of kClear.
    s.camera->Object().SetActive(false);
    SceneObject& canvas = UI::Build::CanvasRoot(*s.engine, "Canvas", 0);
    // With a factor of 1 the button's 240 by 80 units are as many pixels. In the middle of 400 by
    // 300 it covers x from 80 to 320 and y from 110 to 190.
    canvas.GetComponent<UI::Canvas>()->scaleFactorOverride = 1.0f;
    UI::Button& b = UI::Build::MakeButton(canvas, "Knop", "OK ë €", {0.5f, 0.5f}, {0, 0}, {240, 80},
                                          {0, 0, 1, 1}, {1, 1, 1, 1});
    auto img = s.Frame();
    Rect r = b.Object().GetComponent<UI::RectTransform>()->ScreenRect();
    int glyph = 0, background = 0;
    // The margins keep the button's border out of the count: x runs from 120 to 279 and y from 118
    // to 181.
    for (int y = static_cast<int>(r.y) + 8; y < static_cast<int>(r.y + r.height) - 8; ++y)
        for (int x = static_cast<int>(r.x) + 40; x < static_cast<int>(r.x + r.width) - 40; ++x) {
            Color32 c = img->GetPixel(x, y);
            // White text has high red and green, the blue button has almost no red. The mixed
            // pixels along the edges of the glyphs can fall in neither group, so the two counts
            // need not add up to the whole area.
            if (c.r > 200 && c.g > 200) ++glyph;
            else if (c.b > 200 && c.r < 40) ++background;
        }
    EXPECT_GT(glyph, 60);
    EXPECT_GT(background, glyph);
    EXPECT_TRUE(Near(img->GetPixel(10, 10), s.renderer->settings.emptyScreenColor)) << "outside the button";
    // An empty label leaves only the button colour.
    b.Label()->text = "";
    img = s.Frame();
    EXPECT_TRUE(Near(img->GetPixel(static_cast<int>(r.Center().x), static_cast<int>(r.Center().y)), {0, 0, 1, 1}));
}

TEST(RenderUI, TwoHundredWidgetsTakeAHandfulOfDrawCalls) {
    RenderScene s(640, 480);
    ASSERT_TRUE(s.Ready());
    SceneObject& canvas = UI::Build::CanvasRoot(*s.engine, "Canvas", 0);
    for (int i = 0; i < 100; ++i) {
        // Ten columns from -450 to 450 and ten rows from -700 to 650. The steps of 100 and 150 are
        // larger than the buttons, so none overlap. A hundred buttons with a label each make the
        // two hundred widgets.
        float x = static_cast<float>(i % 10) * 100 - 450, y = static_cast<float>(i / 10) * 150 - 700;
        UI::Build::MakeButton(canvas, "B", "Knop " + std::to_string(i), {0.5f, 0.5f}, {x, y}, {90, 60});
    }
    s.Frame();
    // Far fewer calls than widgets means that buttons and labels are drawn in shared batches; one
    // call per widget would break this limit at once.
    EXPECT_LE(s.renderer->LastStats().uiDrawCalls, 3);
    EXPECT_GE(s.renderer->LastStats().uiDrawCalls, 1);
}

TEST(RenderScreenshots, PngIsWritten) {
    RenderScene s;
    ASSERT_TRUE(s.Ready());
    LitCube(s);
    s.Frame();
    std::string path = std::string(TRALVO_BINARY_DIR) + "/render_test_shot.png";
    ASSERT_TRUE(s.renderer->SaveScreenshot(path));
    auto bytes = Storage::ReadFile(path);
    ASSERT_TRUE(bytes);
    // A PNG file starts with one byte that is not text, followed by these three letters, hence the
    // offset of 1.
    EXPECT_EQ(bytes->substr(1, 3), "PNG");
    EXPECT_GT(bytes->size(), 200u);
}

// Needs no scene or GL context, since the check looks at files. The assets directory and the
// default font path are shared by the whole process, so both are put back before the end;
// otherwise later tests would look in the wrong place.
TEST(RenderStartUp, MissingShaderOrFontIsNamedInOneLine) {
    ScopedLogCapture log;
    Storage::SetAssetsDirectory("/nonexistent/assets");
    EXPECT_FALSE(Renderer::CheckAssets());
    // The whole directory is missing, yet the log gets one line, about a single file, and not a
    // list.
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Contains("Shader file missing: /nonexistent/assets/shaders/echoLogin_KVLIT.vert"));
    Storage::SetAssetsDirectory(TRALVO_ASSETS_DIR);
    std::string font = UI::Font::DefaultPath();
    UI::Font::SetDefaultPath("/nonexistent/Font.ttf");
    log.Clear();
    EXPECT_FALSE(Renderer::CheckAssets());
    EXPECT_TRUE(log.Contains("Font file missing: /nonexistent/Font.ttf"));
    UI::Font::SetDefaultPath(font);
    // Passing here also proves that both paths were restored.
    EXPECT_TRUE(Renderer::CheckAssets());
}

TEST(RenderReflectionProbe, GlossyMetalReflectsWhatTheProbeSaw) {
    RenderScene s;
    ASSERT_TRUE(s.Ready());
    // A red room around a shiny grey cube.
    SceneObject& room = Primitives::CreateCube(*s.engine, "Room");
    // Twelve units across, the room reaches from -6 to 6 on each axis, so the camera at z = -3 and
    // the probe are both inside it.
    room.GetTransform().SetLocalScale({12, 12, 12});
    auto roomMat = room.GetComponent<MeshRenderer>()->GetMaterial();
    roomMat->setColor({0.9f, 0.1f, 0.1f, 1});
    roomMat->SetFloat("_MyCullMode", 1);  // seen from inside
    // The room is what the probe should see, so it does not take reflections from that probe
    // itself.
    room.GetComponent<MeshRenderer>()->useReflectionProbes = false;
    SceneObject& cube = Primitives::CreateCube(*s.engine);
    auto m = cube.GetComponent<MeshRenderer>()->GetMaterial();
    m->setColor({0.5f, 0.5f, 0.5f, 1});
    m->SetFloat("_Metallic", 1);
    m->SetFloat("_Glossiness", 1);
    m->EnableKeyword("ECHO_MC_REFLECT_ON");
    SceneObject& p = s.engine->CreateObject("Probe");
    p.GetTransform().SetPosition({0, 0, -1.5f});
    auto& probe = p.AddComponent<ReflectionProbe>();
    Color32 before = s.Frame()->GetPixel(80, 60);
    probe.RenderProbe();
    Color32 after = s.Frame()->GetPixel(80, 60);
    // Red minus green measures the tint: the cube is grey, so extra red has to come from the
    // reflected room. Comparing with the frame before the probe rendered leaves out red that was
    // there already.
    EXPECT_GT(after.r - after.g, before.r - before.g + 20) << "before " << int(before.r) << "," << int(before.g)
                                                          << " after " << int(after.r) << "," << int(after.g);
    // Without the keyword the same probe changes nothing.
    m->DisableKeyword("ECHO_MC_REFLECT_ON");
    Color32 plain = s.Frame()->GetPixel(80, 60);
    // The probe still holds its cube map here, so an equal tint shows that the keyword alone
    // decides whether it is used.
    EXPECT_EQ(plain.r - plain.g, before.r - before.g);
}
