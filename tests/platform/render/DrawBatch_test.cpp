// How a view's draws become draw calls: opaque sub-meshes of one mesh whose materials look
// alike share an instanced call, whatever else differs splits them, and transparent parts are
// drawn one by one after every opaque call, farthest first.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/render/DrawList.h"
#include "platform/render/MeshRenderer.h"

using namespace Platform;

namespace {

struct BatchScene {
    ManualClock clock;
    Engine engine{clock};
    std::shared_ptr<Mesh> cube = Primitives::CubeMesh();
    std::shared_ptr<Material> look = Material::Create();
    BatchScene() { look->SetColor("_EchoColor", {0.8f, 0.7f, 0.6f, 1}); }
    // A renderer of `mesh` at distance z with its own copy of `material` (as every product has).
    MeshRenderer& Add(const std::string& name, float z, std::shared_ptr<Material> material,
                      std::shared_ptr<Mesh> mesh = nullptr) {
        SceneObject& o = engine.CreateObject(name);
        o.GetTransform().SetPosition({0, 0, z});
        o.AddComponent<MeshFilter>().mesh = mesh ? mesh : cube;
        auto& r = o.AddComponent<MeshRenderer>();
        r.SetMaterial(material->Clone());
        return r;
    }
    std::vector<DrawBatch> Batches(std::vector<DrawItem>& items,
                                   const std::function<bool(const Material&)>& seeThrough = {}) {
        items = CollectDrawItems(engine, ~0, {0, 0, 0});
        return BatchDrawItems(items, [](const DrawItem& d) { return d.mesh->GetSubMeshCount(); }, seeThrough);
    }
    static std::vector<std::string> Names(const std::vector<DrawItem>& items, const DrawBatch& b) {
        std::vector<std::string> out;
        for (size_t i : b.items) out.push_back(items[i].renderer->Object().Name());
        return out;
    }
};

}  // namespace

TEST(DrawBatches, CopiesOfOneLookOnOneMeshShareACallNearestFirst) {
    BatchScene s;
    s.Add("far", 9, s.look);
    s.Add("near", 2, s.look);
    s.Add("middle", 5, s.look);
    std::vector<DrawItem> items;
    auto batches = s.Batches(items);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(BatchScene::Names(items, batches[0]), (std::vector<std::string>{"near", "middle", "far"}));
    EXPECT_FALSE(batches[0].transparent);
    EXPECT_EQ(batches[0].part, AlphaPart::All);
}

TEST(DrawBatches, WhatLooksDifferentIsDrawnApart) {
    struct Case {
        const char* what;
        std::function<void(MeshRenderer&)> change;
    } cases[] = {
        {"another colour", [](MeshRenderer& r) { r.GetMaterial()->SetColor("_EchoColor", {0.1f, 0.2f, 0.3f, 1}); }},
        {"another texture", [](MeshRenderer& r) { r.GetMaterial()->SetTexture("_MainTex", Texture::Create(2, 2)); }},
        {"a float", [](MeshRenderer& r) { r.GetMaterial()->SetFloat("_MainTexBlend", 0.5f); }},
        {"a keyword", [](MeshRenderer& r) { r.GetMaterial()->EnableKeyword("ECHO_MC_CULLER_ON"); }},
        {"another shader", [](MeshRenderer& r) { r.GetMaterial()->SetShaderName("other"); }},
        {"no reflections", [](MeshRenderer& r) { r.useReflectionProbes = false; }},
        {"another mesh", [](MeshRenderer& r) { r.Object().GetComponent<MeshFilter>()->mesh = Primitives::CubeMesh(); }},
    };
    for (const Case& c : cases) {
        BatchScene s;
        s.Add("a", 2, s.look);
        s.Add("b", 3, s.look);
        c.change(s.Add("odd", 4, s.look));
        std::vector<DrawItem> items;
        auto batches = s.Batches(items);
        ASSERT_EQ(batches.size(), 2u) << c.what;
        EXPECT_EQ(BatchScene::Names(items, batches[0]), (std::vector<std::string>{"a", "b"})) << c.what;
        EXPECT_EQ(BatchScene::Names(items, batches[1]), std::vector<std::string>{"odd"}) << c.what;
    }
}

TEST(DrawBatches, TransparentPartsComeAfterTheOpaqueOnesFarthestFirstOneByOne) {
    BatchScene s;
    auto glass = Material::Create();
    glass->SetColor("_EchoColor", {0.7f, 0.9f, 1.0f, 0.3f});
    s.Add("near glass", 1, glass);
    s.Add("far glass", 8, glass);
    s.Add("wall", 9, s.look);
    // A texture with see-through texels: its opaque texels with the opaque draws, the rest later.
    auto screen = Material::Create();
    auto seeThroughTexture = Texture::Create(2, 2);
    screen->SetTexture("_MainTex", seeThroughTexture);
    s.Add("screen", 4, screen);
    std::vector<DrawItem> items;
    auto batches = s.Batches(items, [&](const Material& m) { return m.GetTexture("_MainTex") == seeThroughTexture; });
    ASSERT_EQ(batches.size(), 5u);
    EXPECT_EQ(BatchScene::Names(items, batches[0]), std::vector<std::string>{"screen"});
    EXPECT_EQ(batches[0].part, AlphaPart::Opaque);
    EXPECT_FALSE(batches[0].transparent);
    EXPECT_EQ(BatchScene::Names(items, batches[1]), std::vector<std::string>{"wall"});
    EXPECT_FALSE(batches[1].transparent);
    const char* later[] = {"far glass", "screen", "near glass"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(BatchScene::Names(items, batches[2 + i]), std::vector<std::string>{later[i]}) << i;
        EXPECT_TRUE(batches[2 + i].transparent) << i;
    }
    EXPECT_EQ(batches[3].part, AlphaPart::SeeThrough);
    EXPECT_EQ(batches[4].part, AlphaPart::All);
}

TEST(DrawBatches, EachSubMeshFollowsItsOwnMaterial) {
    // A two-part mesh whose second part is glass: the first part is batched, the glass is not.
    BatchScene s;
    auto mesh = std::make_shared<Mesh>("TwoPart");
    mesh->SetVertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}});
    mesh->SetSubMeshCount(2);
    mesh->SetTriangles({0, 1, 2, 0, 2, 3}, 0);
    mesh->SetTriangles({1, 4, 2}, 1);
    auto glass = Material::Create();
    glass->SetColor("_EchoColor", {1, 1, 1, 0.4f});
    for (const char* name : {"left", "right"}) {
        MeshRenderer& r = s.Add(name, 3, s.look, mesh);
        r.sharedMaterials.push_back(glass->Clone());
    }
    std::vector<DrawItem> items;
    auto batches = s.Batches(items);
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0].items.size(), 2u);
    EXPECT_EQ(batches[0].subMesh, 0u);
    EXPECT_TRUE(batches[1].transparent && batches[2].transparent);
    EXPECT_EQ(batches[1].subMesh, 1u);
    EXPECT_EQ(batches[2].subMesh, 1u);
}

// What a view can see: a mesh box is left out only when all of it lies beyond one plane of the
// view's frustum; a box around the eye (the room's walls) or across an edge stays in.
TEST(DrawCulling, ABoxIsLeftOutOnlyWhenItLiesWhollyBeyondOnePlane) {
    // The eye at the origin looking down -z, 90 degrees each way, from 0.1 to 50 m.
    const Matrix4 viewProj = glm::perspective(glm::radians(90.0f), 1.0f, 0.1f, 50.0f) *
                             glm::lookAt(Vector3(0, 0, 0), Vector3(0, 0, -1), Vector3(0, 1, 0));
    const Bounds unit{{0, 0, 0}, {0.5f, 0.5f, 0.5f}};
    struct Case {
        const char* what;
        Bounds box;
        Vector3 at;
        float turnY;  // degrees about the vertical axis
        float margin;
        bool seen;
    } cases[] = {
        {"in front", unit, {0, 0, -5}, 0, 0, true},
        {"behind the eye", unit, {0, 0, 5}, 0, 0, false},
        {"left of the view", unit, {-10, 0, -5}, 0, 0, false},
        {"above the view", unit, {0, 10, -5}, 0, 0, false},
        {"across the left edge", unit, {-5.4f, 0, -5}, 0, 0, true},
        {"beyond the far plane", unit, {0, 0, -60}, 0, 0, false},
        {"around the eye", {{0, 0, 0}, {4, 2, 4}}, {0, 0, 0}, 0, 0, true},
        {"a long wall beside the eye reaching into view", {{0, 0, 0}, {0.05f, 1, 10}}, {-2, 0, 0}, 0, 0, true},
        {"just left of the edge", unit, {-6.05f, 0, -5}, 0, 0, false},
        {"just left of the edge, grown by an outline", unit, {-6.05f, 0, -5}, 0, 0.1f, true},
        {"turned so that its end reaches into view", {{0, 0, 0}, {0.1f, 0.5f, 1.5f}}, {-6.2f, 0, -5}, -45, 0, true},
        {"turned along the edge, out of view", {{0, 0, 0}, {0.1f, 0.5f, 1.5f}}, {-6.2f, 0, -5}, 45, 0, false},
    };
    for (const Case& c : cases) {
        Matrix4 model = glm::translate(Matrix4(1.0f), c.at) * glm::rotate(Matrix4(1.0f), glm::radians(c.turnY), Vector3(0, 1, 0));
        EXPECT_EQ(InView(c.box, model, viewProj, c.margin), c.seen) << c.what;
    }
}

TEST(DrawCulling, AViewCollectsOnlyTheRenderersItCanSee) {
    BatchScene s;
    s.Add("ahead", -4, s.look);
    s.Add("behind", 4, s.look);
    s.Add("ahead, far", -20, s.look).Object().GetTransform().SetPosition({0, 0, -20});
    SceneObject& aside = s.Add("aside", -4, s.look).Object();
    aside.GetTransform().SetPosition({30, 0, -4});
    const Matrix4 viewProj = glm::perspective(glm::radians(60.0f), 1.0f, 0.1f, 100.0f) *
                             glm::lookAt(Vector3(0, 0, 0), Vector3(0, 0, -1), Vector3(0, 1, 0));
    // A mesh built out of view whose vertices then move into it: SetVertices leaves the mesh's
    // own bounds where they were, the view goes by the vertices.
    auto moved = std::make_shared<Mesh>("moved");
    moved->SetVertices({{30, 0, 0}, {31, 0, 0}, {30, 1, 0}});
    moved->SetTriangles({0, 1, 2}, 0);
    moved->SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    s.Add("moved into view", -6, s.look, moved);
    auto names = [&](const Matrix4* view) {
        std::vector<std::string> out;
        for (const DrawItem& d : CollectDrawItems(s.engine, ~0, {0, 0, 0}, view)) out.push_back(d.renderer->Object().Name());
        return out;
    };
    EXPECT_EQ(names(&viewProj), (std::vector<std::string>{"ahead", "moved into view", "ahead, far"}));
    EXPECT_EQ(names(nullptr).size(), 5u);  // without a view: every renderer
}
