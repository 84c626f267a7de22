// The null render device: what a frame would send to the GPU, recorded without a GL context.
#include "platform/render/NullRenderDevice.h"

#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"

using namespace Platform;

namespace {

// A scene with one camera, recorded by the null device. The clock is declared before the engine
// that is built on it, so it also outlives it, and the destructor detaches the device while the
// engine still exists. The camera stands at z = -5 and looks at the origin, so an object with a
// larger z is farther away.
struct NullScene {
    ManualClock clock;
    Engine engine{clock};
    NullRenderDevice device;
    Camera* camera = nullptr;
    NullScene() {
        device.Attach(engine);
        SceneObject& cam = engine.CreateObject("Camera");
        camera = &cam.AddComponent<Camera>();
        cam.GetTransform().SetPosition({0, 0, -5});
        cam.GetTransform().LookAt({0, 0, 0});
    }
    ~NullScene() { device.Detach(); }
    // The clock moves first, so the engine sees a step of 1/60 second in the frame it runs next.
    void Frame() {
        clock.Advance(1.0 / 60.0);
        engine.RunFrame();
    }
};

// Two sub-meshes: a quad (6 indices) and a triangle (3).
std::shared_ptr<Mesh> TwoPartMesh() {
    // Both parts share one list of five vertices: the triangle 1, 4, 2 reuses two corners of the
    // quad, so the mesh has 9 indices but just 5 vertices.
    auto m = std::make_shared<Mesh>("TwoPart");
    m->SetVertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}});
    m->SetSubMeshCount(2);
    m->SetTriangles({0, 1, 2, 0, 2, 3}, 0);
    m->SetTriangles({1, 4, 2}, 1);
    return m;
}

// The suffix keeps an object's outline draw apart from its normal draw, so one list of names can
// check both order and kind.
std::vector<std::string> Names(const std::vector<NullDrawCall>& draws) {
    std::vector<std::string> out;
    for (const auto& d : draws) out.push_back(d.object + (d.outline ? "+outline" : ""));
    return out;
}

TEST(NullRenderDevice, RecordsOneDrawPerSubMeshWithItsMaterial) {
    NullScene s;
    SceneObject& o = s.engine.CreateObject("Wall");
    o.AddComponent<MeshFilter>().mesh = TwoPartMesh();
    auto tiles = Material::Create();
    tiles->EnableKeyword("ECHO_MC_SPEC_ON");
    auto tex = Texture::Create(4, 4, "tiles");
    tiles->SetTexture("_MainTex", tex);
    auto grout = Material::Create("ui");
    // Materials go with sub-meshes by position: tiles covers the quad, grout the triangle.
    o.AddComponent<MeshRenderer>().sharedMaterials = {tiles, grout};
    s.Frame();
    ASSERT_EQ(s.device.Draws().size(), 2u);
    const NullDrawCall& a = s.device.Draws()[0];
    const NullDrawCall& b = s.device.Draws()[1];
    EXPECT_EQ(a.indexCount, 6u);
    EXPECT_EQ(a.shader, "echoLogin/KVLIT");
    EXPECT_EQ(a.keywords, std::set<std::string>{"ECHO_MC_SPEC_ON"});
    EXPECT_EQ(a.textures.at("_MainTex"), tex.get());
    EXPECT_EQ(b.indexCount, 3u);
    EXPECT_EQ(b.subMesh, 1u);
    EXPECT_EQ(b.shader, "ui");
    EXPECT_TRUE(b.textures.empty());
    EXPECT_EQ(s.device.Triangles(), 3);
    // The two draws share one upload of the whole mesh, with 6 + 3 = 9 indices.
    ASSERT_EQ(s.device.MeshUploads().size(), 1u);
    EXPECT_EQ(s.device.MeshUploads()[0].vertices, 5u);
    EXPECT_EQ(s.device.MeshUploads()[0].indices, 9u);
    ASSERT_EQ(s.device.TextureUploads().size(), 1u);
    EXPECT_EQ(s.device.TextureUploads()[0].name, "tiles");
}

TEST(NullRenderDevice, UploadsOnFirstUseAndAgainOnlyAfterAChange) {
    NullScene s;
    SceneObject& cube = Primitives::CreateCube(s.engine, "Cube");
    auto mesh = cube.GetComponent<MeshFilter>()->mesh;
    s.Frame();
    s.Frame();
    EXPECT_EQ(s.device.MeshUploads().size(), 1u);
    mesh->SetVertices(mesh->GetVertices());  // any change bumps the revision
    s.Frame();
    EXPECT_EQ(s.device.MeshUploads().size(), 2u);
    // The second upload replaces the first copy, so the number of meshes held stays at one.
    EXPECT_EQ(s.device.ResidentMeshes(), 1u);
    s.engine.Destroy(cube);
    // The local pointer would keep the mesh alive after the cube is gone, and the device would
    // then still count it as resident.
    mesh.reset();
    s.Frame();  // destroyed at the end of the previous frame's work; swept now
    s.Frame();
    EXPECT_EQ(s.device.ResidentMeshes(), 0u);
    EXPECT_TRUE(s.device.Draws().empty());
}

TEST(NullRenderDevice, DrawsWhatTheCameraSeesInDrawingOrder) {
    NullScene s;
    // The mask has one bit for each layer. Bit 8 lets layer 8 through, while layer 10 needs bit
    // 10, which is not set.
    s.camera->cullingMask = 1 << 8;  // the room layer only
    auto place = [&](const std::string& name, float z, int layer, float alpha) {
        SceneObject& o = Primitives::CreateCube(s.engine, name);
        o.SetLayer(layer);
        o.GetTransform().SetPosition({0, 0, z});
        o.GetComponent<MeshRenderer>()->GetMaterial()->SetColor("_EchoColor", {1, 1, 1, alpha});
        return &o;
    };
    place("FarOpaque", 4, 8, 1);
    place("NearOpaque", 0, 8, 1);
    place("NearGlass", -1, 8, 0.5f);
    place("FarGlass", 3, 8, 0.5f);
    place("OtherLayer", 0, 10, 1);
    SceneObject* hidden = place("Disabled", 0, 8, 1);
    hidden->GetComponent<MeshRenderer>()->SetEnabled(false);
    SceneObject* lit = place("Highlighted", 1, 8, 1);
    lit->AddComponent<Outline>();
    SceneObject& empty = s.engine.CreateObject("NoMesh");
    empty.SetLayer(8);
    // This object is on the visible layer and has a material, so its empty mesh is the one reason
    // it stays out of the list.
    empty.AddComponent<MeshFilter>().mesh = std::make_shared<Mesh>("empty");
    empty.AddComponent<MeshRenderer>().SetMaterial(Material::Create());
    s.Frame();
    // Opaque objects come front to back: from the camera they are at 5, 6 and 9. Transparent ones
    // follow back to front, at 8 and then 4, so that blending works. The outline comes last.
    EXPECT_EQ(Names(s.device.Draws()), (std::vector<std::string>{"NearOpaque", "Highlighted", "FarOpaque", "FarGlass",
                                                                  "NearGlass", "Highlighted+outline"}));
    // Six draws of a cube with 12 triangles each; the outline draws the whole cube a second time.
    EXPECT_EQ(s.device.Triangles(), 6 * 12);
}

TEST(NullRenderDevice, EveryCameraInDepthOrderDrawsTheScene) {
    NullScene s;
    SceneObject& second = s.engine.CreateObject("Overlay");
    Camera& overlay = second.AddComponent<Camera>();
    // The lower depth draws first, although this camera was created after the scene's own.
    overlay.depth = -1;
    Primitives::CreateCube(s.engine, "Cube");
    s.Frame();
    ASSERT_EQ(s.device.Draws().size(), 2u);
    EXPECT_EQ(s.device.Draws()[0].camera, &overlay);
    EXPECT_EQ(s.device.Draws()[1].camera, s.camera);
    EXPECT_EQ(s.device.MeshUploads().size(), 1u);  // one copy serves both views
}

TEST(NullRenderDevice, RecordsNothingOnceDetached) {
    NullScene s;
    Primitives::CreateCube(s.engine, "Cube");
    s.Frame();
    EXPECT_EQ(s.device.FramesRendered(), 1);
    // The fixture's destructor detaches once more, so Detach has to accept a second call.
    s.device.Detach();
    s.Frame();
    EXPECT_EQ(s.device.FramesRendered(), 1);
}

}  // namespace
