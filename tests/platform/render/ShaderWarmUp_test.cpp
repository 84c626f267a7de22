// The shader warm-up: which materials it draws, in which views, how it spreads the new ones over
// frames, and that nothing of it shows. The logic tests record what each warm-up view would
// draw through the same selection the GL renderer makes (DrawList.h); the last test draws for
// real (headless EGL) and compares the screen.
#include "platform/render/ShaderWarmUp.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/Storage.h"
#include "platform/render/Camera.h"
#include "platform/render/DrawList.h"
#include "platform/render/GLContext.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Renderer.h"

using namespace Platform;

namespace {

// Every texel gets the same grey and the same alpha, so an alpha below 255 makes the whole texture
// see-through; one of the key cases uses 100.
std::shared_ptr<Texture> MakeTexture(int w, int h, bool mipmaps, uint8_t alpha = 255) {
    auto t = Texture::Create(w, h, "t");
    PixelBuffer px(static_cast<size_t>(w) * static_cast<size_t>(h), Color32{200, 200, 200, alpha});
    t->SetPixelData(w, h, std::move(px));
    t->SetMipmaps(mipmaps);
    return t;
}

// Each call makes a new material, so two calls with the same arguments give distinct objects that
// share one variant key; the wall copies further down depend on that. An alpha below 1 makes the
// look see-through, an empty keyword enables none, and a null texture leaves _MainTex unset.
std::shared_ptr<Material> Look(const std::string& keyword, std::shared_ptr<Texture> main = nullptr, float alpha = 1) {
    auto m = Material::Create();
    if (!keyword.empty()) m->EnableKeyword(keyword);
    if (main) m->SetTexture("_MainTex", main);
    m->setColor({1, 1, 1, alpha});
    return m;
}

// One Render() of a camera as the GL renderer would draw it: its batches, and whether the view
// lays depth first.
struct View {
    const Camera* camera = nullptr;
    // Raw pointers hold no reference, so recording a view cannot keep a material alive and spoil
    // the expiry checks. A test that dereferences them has to own the materials itself.
    std::vector<const Material*> materials;  // one per draw call
    size_t opaqueDraws = 0;
    // Counts opaque batches alone: blended draws, however many, do not bring a view to the
    // threshold.
    bool LaysDepth() const { return opaqueDraws >= RenderSettings::kPrepassMinDraws; }
};

// Hooks the shared immediate renderer on construction and clears it on destruction, so one
// instance at a time can record. The hook captures this, so the object must stay where it was
// built. Tests declare it after Scene, so it is unhooked before the engine goes away.
struct Recorder {
    std::vector<View> views;
    std::vector<size_t> viewsPerFrame;
    Recorder() {
        Camera::SetImmediateRenderer([this](Camera& camera) {
            Engine* engine = Engine::Current();
            View v;
            v.camera = &camera;
            const Matrix4 viewProj = camera.ViewProjection();
            // The camera's own mask, position and view-projection go in, so the record holds what
            // this view would select and not what the scene's camera sees.
            auto items = CollectDrawItems(*engine, camera.cullingMask, camera.GetTransform().Position(), &viewProj);
            for (const DrawBatch& b : BatchDrawItems(items, [](const DrawItem& d) { return d.mesh->GetSubMeshCount(); })) {
                v.materials.push_back(b.material.get());
                if (!b.transparent) ++v.opaqueDraws;
            }
            views.push_back(std::move(v));
        });
    }
    ~Recorder() { Camera::SetImmediateRenderer({}); }
};

// The engine is built from the clock, so the clock is declared first and destroyed last. The scene
// starts with a camera and no renderers, so apart from a test's own cubes, whatever is drawn comes
// from the warm-up.
struct Scene {
    ManualClock clock;
    Engine engine{clock};
    Camera* sceneCamera = nullptr;
    Scene() {
        SceneObject& cam = engine.CreateObject("Camera");
        cam.SetTag("MainCamera");
        sceneCamera = &cam.AddComponent<Camera>();
        cam.GetTransform().SetPosition({0, 1.6f, -3});
        cam.GetTransform().LookAt({0, 1, 0});
    }
    void Frame() {
        clock.Advance(1.0 / 60.0);
        engine.RunFrame();
    }
    // Frames until the warm-up has nothing left (bounded).
    int RunWarmUp(Recorder* recorder = nullptr) {
        int frames = 0;
        // The limit ends the loop when the queue never empties, so a caller that depends on
        // completion checks Pending() afterwards.
        while (ShaderWarmUp::Of(engine).Pending() > 0 && frames < 200) {
            const size_t before = recorder ? recorder->views.size() : 0;
            Frame();
            if (recorder) recorder->viewsPerFrame.push_back(recorder->views.size() - before);
            ++frames;
        }
        return frames;
    }
};

bool Contains(const View& v, const Material* m) {
    return std::find(v.materials.begin(), v.materials.end(), m) != v.materials.end();
}

}  // namespace

// Runs the queue to its end, then sorts the views that contain each material by LaysDepth() and
// needs at least one of each kind. Plain, textured and see-through looks go through together.
TEST(ShaderWarmUp, EachMaterialIsDrawnInAViewOfFewDrawsAndInOneThatLaysDepthFirst) {
    Scene s;
    Recorder r;
    auto plain = Look("ECHO_MC_SPEC_ON");
    auto textured = Look("ECHO_MC_REFLECT_ON", MakeTexture(64, 64, true));
    auto glass = Look("ECHO_MC_SPEC_ON", nullptr, 0.4f);
    ShaderWarmUp::Of(s.engine).AddMaterials({plain, textured, glass});
    s.RunWarmUp(&r);
    ASSERT_EQ(ShaderWarmUp::Of(s.engine).Pending(), 0u);
    for (const Material* m : {plain.get(), textured.get(), glass.get()}) {
        bool few = false, many = false;
        for (const View& v : r.views) {
            if (!Contains(v, m)) continue;
            (v.LaysDepth() ? many : few) = true;
        }
        EXPECT_TRUE(few) << m->Keywords().size();
        EXPECT_TRUE(many);
    }
    // The see-through material is drawn blended in a view that still lays depth (the opaque
    // ones are repeated to reach the count), as in a furnished room.
    bool glassInDepthView = false;
    for (const View& v : r.views) glassInDepthView = glassInDepthView || (Contains(v, glass.get()) && v.LaysDepth());
    EXPECT_TRUE(glassInDepthView);
}

// LaysDepth() counts opaque draws alone, so with just glass queued the opaque draws that reach the
// threshold have to come from the warm-up itself.
TEST(ShaderWarmUp, OnlySeeThroughMaterialsStillReachAViewThatLaysDepth) {
    Scene s;
    Recorder r;
    auto glass = Look("ECHO_MC_SPEC_ON", nullptr, 0.3f);
    ShaderWarmUp::Of(s.engine).AddMaterials({glass});
    s.RunWarmUp(&r);
    bool many = false;
    for (const View& v : r.views) many = many || (Contains(v, glass.get()) && v.LaysDepth());
    EXPECT_TRUE(many);
}

// Three looks, each new once in a view of few draws and once in one that lays depth, make six
// first meetings; at one per frame they need at least six frames. The four copies share a key with
// the first look, so they add none.
TEST(ShaderWarmUp, NewLooksAreSpreadOverFramesAndRepeatsOfAKnownLookRideAlong) {
    Scene s;
    Recorder r;
    ShaderWarmUp& w = ShaderWarmUp::Of(s.engine);
    w.newLooksPerFrame = 1;
    std::vector<std::shared_ptr<Material>> materials;
    for (const char* k : {"ECHO_MC_SPEC_ON", "ECHO_MC_REFLECT_ON", "ECHO_MC_CULLER_ON"}) materials.push_back(Look(k));
    // Four walls of one look: no new code, drawn with the first of them.
    for (int i = 0; i < 4; ++i) materials.push_back(Look("ECHO_MC_SPEC_ON"));
    w.AddMaterials(materials);
    // Frame by frame, the looks met for the first time in each kind of view.
    std::set<std::string> seenFew, seenMany;
    // Runs on across frames, so each recorded view is examined once, in the frame that drew it.
    size_t view = 0;
    for (int frame = 0; frame < 200 && w.Pending() > 0; ++frame) {
        s.Frame();
        int newFew = 0, newMany = 0;
        for (; view < r.views.size(); ++view) {
            for (const Material* m : r.views[view].materials) {
                // Keys, not addresses, decide what is new, so a wall copy counts as the look it
                // repeats.
                const std::string key = ShaderWarmUp::VariantKey(*m, true);
                if (r.views[view].LaysDepth()) newMany += seenMany.insert(key).second ? 1 : 0;
                else newFew += seenFew.insert(key).second ? 1 : 0;
            }
        }
        EXPECT_LE(newFew + newMany, 1) << "frame " << frame;
    }
    EXPECT_EQ(w.Pending(), 0u);
    EXPECT_EQ(seenFew.size(), 3u);
    EXPECT_EQ(seenMany.size(), 3u);
    // The wall copies went with the first look's view of few draws.
    size_t wallsInFirstView = 0;
    // Starts at 3 to pass over the distinct looks; the first view must hold all four copies.
    for (size_t i = 3; i < materials.size(); ++i) wallsInFirstView += Contains(r.views.front(), materials[i].get()) ? 1 : 0;
    EXPECT_EQ(wallsInFirstView, 4u);
}

TEST(ShaderWarmUp, NothingOfItIsInTheScenesViewsAndItsCameraIsNeverTheMainOne) {
    Scene s;
    Recorder r;
    ShaderWarmUp::Of(s.engine).AddMaterials({Look("ECHO_MC_SPEC_ON"), Look("ECHO_MC_REFLECT_ON")});
    for (int i = 0; i < 6; ++i) {
        s.Frame();
        EXPECT_EQ(Camera::Main(), s.sceneCamera);
        const Matrix4 viewProj = s.sceneCamera->ViewProjection();
        // A mask of ~0 takes in each layer, so nothing can escape the check by sitting on a layer
        // the camera would skip. The scene has no renderers of its own, so a single item is a
        // failure.
        for (const DrawItem& d : CollectDrawItems(s.engine, ~0, s.sceneCamera->GetTransform().Position(), &viewProj))
            ADD_FAILURE() << "the scene's camera draws " << d.renderer->Object().Name();
    }
    for (const View& v : r.views) EXPECT_NE(v.camera, s.sceneCamera);
    EXPECT_FALSE(r.views.empty());
}

// Three cubes hang under Room: the active one and the inactive one count, the one with its
// renderer switched off does not, which gives the 2 pending materials. A fourth cube is destroyed
// before it is added and gives none.
TEST(ShaderWarmUp, ObjectsGiveTheMaterialsOfTheirEnabledRenderersAndADestroyedObjectGivesNothing) {
    Scene s;
    Recorder r;
    SceneObject& room = s.engine.CreateObject("Room");
    SceneObject& wall = Primitives::CreateCube(s.engine, "Wall");
    wall.GetTransform().SetParent(&room.GetTransform(), false);
    SceneObject& hidden = Primitives::CreateCube(s.engine, "Hidden strip");
    hidden.GetTransform().SetParent(&room.GetTransform(), false);
    hidden.SetActive(false);  // shown later, as the camera moves: prepared too
    SceneObject& off = Primitives::CreateCube(s.engine, "Off");
    off.GetTransform().SetParent(&room.GetTransform(), false);
    off.GetComponent<MeshRenderer>()->SetEnabled(false);
    auto wallMat = wall.GetComponent<MeshRenderer>()->GetMaterial();
    auto hiddenMat = hidden.GetComponent<MeshRenderer>()->GetMaterial();
    auto offMat = off.GetComponent<MeshRenderer>()->GetMaterial();

    SceneObject& gone = Primitives::CreateCube(s.engine, "Gone");
    // Weak, so the test holds no share of its own and the final check tells whether everything
    // else let go of the material.
    std::weak_ptr<Material> goneMat = gone.GetComponent<MeshRenderer>()->GetMaterial();
    s.engine.Destroy(gone);
    ShaderWarmUp& w = ShaderWarmUp::Of(s.engine);
    w.AddObjects(gone);
    EXPECT_EQ(w.Pending(), 0u);

    w.AddObjects(room);
    EXPECT_EQ(w.Pending(), 2u);
    s.RunWarmUp(&r);
    std::set<const Material*> drawn;
    for (const View& v : r.views) drawn.insert(v.materials.begin(), v.materials.end());
    EXPECT_TRUE(drawn.count(wallMat.get()));
    EXPECT_TRUE(drawn.count(hiddenMat.get()));
    EXPECT_FALSE(drawn.count(offMat.get()));
    EXPECT_TRUE(goneMat.expired());
}

TEST(ShaderWarmUp, KeepsNoMaterialAliveOnceDone) {
    Scene s;
    Recorder r;
    auto m = Look("ECHO_MC_SPEC_ON", MakeTexture(32, 32, true));
    std::weak_ptr<Material> weak = m;
    std::weak_ptr<Texture> texture = m->GetTexture("_MainTex");
    ShaderWarmUp::Of(s.engine).AddMaterials({m});
    // Drops the test's own reference; from here a queued material lives through the warm-up alone.
    m.reset();
    s.RunWarmUp(&r);
    EXPECT_FALSE(r.views.empty());
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(texture.expired());
}

TEST(ShaderWarmUp, WithoutARendererTheQueueIsDroppedAtOnce) {
    Scene s;  // no renderer attached: Camera::Render draws nothing
    auto m = Look("ECHO_MC_SPEC_ON");
    std::weak_ptr<Material> weak = m;
    // The null entry is skipped, so Pending() below is 1 and not 2.
    ShaderWarmUp::Of(s.engine).AddMaterials({m, nullptr});
    m.reset();
    EXPECT_EQ(ShaderWarmUp::Of(s.engine).Pending(), 1u);
    s.Frame();
    EXPECT_EQ(ShaderWarmUp::Of(s.engine).Pending(), 0u);
    // The queue is empty after one frame; the material's release is checked after a second one, so
    // it may come a frame later.
    s.Frame();
    EXPECT_TRUE(weak.expired());
}

// What the driver compiles for: the same key for materials that differ only in values the
// shader reads at run time, another key where the drawing state or texture sampling differs.
TEST(ShaderWarmUp, VariantKeyFollowsWhatTheDriverCompilesFor) {
    auto base = [] { return Look("ECHO_MC_SPEC_ON", MakeTexture(64, 64, true)); };
    const std::string key = ShaderWarmUp::VariantKey(*base(), true);
    struct Case {
        const char* what;
        std::function<void(Material&)> change;
        // Passed to VariantKey in place of the true used for the reference key; the last case
        // changes nothing else.
        bool reflections;
        bool same;
    };
    const std::vector<Case> cases = {
        {"another texture of the same kind", [](Material& m) { m.SetTexture("_MainTex", MakeTexture(128, 32, true)); }, true, true},
        {"other floats and an opaque colour", [](Material& m) { m.SetFloat("_Glossiness", 0.2f); m.setColor({0.1f, 0.5f, 0.2f, 1}); }, true, true},
        {"a see-through colour", [](Material& m) { m.setColor({1, 1, 1, 0.5f}); }, true, false},
        {"a texture without mipmaps", [](Material& m) { m.SetTexture("_MainTex", MakeTexture(64, 64, false)); }, true, false},
        {"a texture of a size that is no power of two", [](Material& m) { m.SetTexture("_MainTex", MakeTexture(60, 64, true)); }, true, false},
        {"a main texture with see-through texels", [](Material& m) { m.SetTexture("_MainTex", MakeTexture(64, 64, true, 100)); }, true, false},
        {"a gloss texture", [](Material& m) { m.SetTexture("_GlossTex", MakeTexture(64, 64, true)); }, true, false},
        {"another keyword", [](Material& m) { m.EnableKeyword("ECHO_MC_REFLECT_ON"); }, true, false},
        {"a renderer without reflections", [](Material&) {}, false, false},
    };
    for (const Case& c : cases) {
        // A fresh base per case keeps one change from adding to the next.
        auto m = base();
        c.change(*m);
        EXPECT_EQ(ShaderWarmUp::VariantKey(*m, c.reflections) == key, c.same) << c.what;
    }
}

// Drawn for real: the warm-up, its probe included, finishes and leaves the screen as it was.
TEST(ShaderWarmUpGL, TheScreenIsTheSameWithAndWithoutAWarmUp) {
    Storage::SetAssetsDirectory(TRALVO_ASSETS_DIR);
    std::string error;
    auto context = GLContext::CreateHeadless(96, 64, error);
    ASSERT_TRUE(context) << error;
    // Builds a complete engine and renderer for each picture on the shared context, so the two
    // runs differ in the queued materials alone.
    auto picture = [&](bool warm) {
        ManualClock clock;
        Engine engine(clock);
        Renderer renderer(*context);
        renderer.Attach(engine);
        SceneObject& cam = engine.CreateObject("Camera");
        cam.SetTag("MainCamera");
        cam.AddComponent<Camera>().backgroundColor = {0.2f, 0.3f, 0.4f, 1};
        cam.GetTransform().SetPosition({0, 0, -3});
        cam.GetTransform().LookAt({0, 0, 0});
        SceneObject& cube = Primitives::CreateCube(engine);
        cube.GetTransform().SetRotation(EulerDegrees(0, 45, 0));
        cube.GetComponent<MeshRenderer>()->GetMaterial()->EnableKeyword("ECHO_MC_SPEC_ON");
        if (warm)
            ShaderWarmUp::Of(engine).AddMaterials(
                {Look("ECHO_MC_REFLECT_ON", MakeTexture(16, 16, true)), Look("ECHO_MC_SPEC_ON", nullptr, 0.5f)});
        // As many frames as the warm-up takes, the same number without one.
        for (int frame = 0; frame < 40; ++frame) {
            clock.Advance(1.0 / 60.0);
            engine.RunFrame();
        }
        // EXPECT and not ASSERT: the lambda returns a value, and gtest's ASSERT macros return from
        // the function without one.
        if (warm) EXPECT_EQ(ShaderWarmUp::Of(engine).Pending(), 0u);
        clock.Advance(1.0 / 60.0);
        // The picture is taken from one further frame, drawn with the queue already empty.
        engine.RunFrame();
        auto shot = renderer.ReadScreen();
        renderer.Detach();
        return shot;
    };
    auto plain = picture(false);
    auto warmed = picture(true);
    ASSERT_EQ(plain->GetPixels().size(), warmed->GetPixels().size());
    size_t differing = 0;
    for (size_t i = 0; i < plain->GetPixels().size(); ++i) {
        const Color32 a = plain->GetPixels()[i], b = warmed->GetPixels()[i];
        // Colour alone is compared; alpha is left out. A difference of 1 in a channel already
        // counts, with no tolerance.
        differing += (a.r != b.r || a.g != b.g || a.b != b.b) ? 1 : 0;
    }
    EXPECT_EQ(differing, 0u);
}
