#include "platform/physics/Physics.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/physics/Collider.h"
#include "platform/Engine.h"
#include "platform/SceneObject.h"

// Layers of the app's kind, by number: the platform gives them no names.
namespace TestLayers {
constexpr int Room = 8;
constexpr int Product = 10;
constexpr int Surface = 11;
}  // namespace TestLayers

using namespace Platform;

namespace {

// Records trigger contacts as "enter:Other" / "exit:Other".
class TriggerLog : public Component, public ITriggerHandler {
public:
    std::vector<std::string>* lines = nullptr;
    void OnTriggerEnter(Collider& other) override { lines->push_back(Object().Name() + " enter " + other.Object().Name()); }
    void OnTriggerExit(Collider& other) override { lines->push_back(Object().Name() + " exit " + other.Object().Name()); }
};

// A quad of two triangles facing -z (its front is seen from z < 0), centred on the origin.
std::shared_ptr<Mesh> QuadFacingMinusZ(float halfWidth, float halfHeight) {
    auto m = std::make_shared<Mesh>("quad");
    m->SetVertices({{-halfWidth, -halfHeight, 0}, {-halfWidth, halfHeight, 0}, {halfWidth, halfHeight, 0},
                    {halfWidth, -halfHeight, 0}});
    // Clockwise as seen from -z.
    m->SetTriangles({0, 1, 2, 0, 2, 3}, 0);
    return m;
}

// A box room 4 x 2.6 x 4 (floor at y = 0) whose faces look inward, with two products.
class BoxRoom : public ::testing::Test {
protected:
    ManualClock clock;
    Engine engine{clock};
    SceneObject* wallNorth = nullptr;  // at z = 2, facing -z
    SceneObject* floor = nullptr;
    SceneObject* cabinet = nullptr;    // product at (1, 0.4, 0), 0.6 wide
    SceneObject* shelf = nullptr;      // surface product at (-1, 0.4, 0)

    SceneObject& Wall(const std::string& name, Vector3 pos, Quaternion rot, float hw, float hh) {
        SceneObject& o = engine.CreateObject(name);
        o.SetLayer(TestLayers::Surface);
        o.GetTransform().SetPosition(pos);
        o.GetTransform().SetRotation(rot);
        o.AddComponent<MeshCollider>().SetMesh(QuadFacingMinusZ(hw, hh));
        return o;
    }
    SceneObject& Product(const std::string& name, Vector3 pos, int layer) {
        SceneObject& o = engine.CreateObject(name);
        o.SetLayer(layer);
        o.GetTransform().SetPosition(pos);
        auto& box = o.AddComponent<BoxCollider>();
        box.SetSize({0.6f, 0.8f, 0.6f});
        return o;
    }

    void SetUp() override {
        wallNorth = &Wall("north", {0, 1.3f, 2}, IdentityRotation(), 2, 1.3f);
        Wall("south", {0, 1.3f, -2}, EulerDegrees(0, 180, 0), 2, 1.3f);
        Wall("east", {2, 1.3f, 0}, EulerDegrees(0, 90, 0), 2, 1.3f);
        Wall("west", {-2, 1.3f, 0}, EulerDegrees(0, -90, 0), 2, 1.3f);
        // Floor: the quad turned so that its front looks up.
        floor = &Wall("floor", {0, 0, 0}, EulerDegrees(90, 0, 0), 2, 2);
        cabinet = &Product("cabinet", {1, 0.4f, 0}, TestLayers::Product);
        shelf = &Product("shelf", {-1, 0.4f, 0}, TestLayers::Surface);
    }
};

TEST_F(BoxRoom, NearestHitIsTheFirstColliderAlongTheRay) {
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Ray{{-1.9f, 0.4f, 0}, {1, 0, 0}}, hit));
    EXPECT_EQ(hit.collider->Object().Name(), "shelf");
    EXPECT_NEAR(hit.distance, 0.6f, 1e-4f);
    EXPECT_NEAR(hit.point.x, -1.3f, 1e-4f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-5f);
    EXPECT_EQ(hit.transform, &shelf->GetTransform());
}

TEST_F(BoxRoom, MasksChooseWhichLayersAreSeen) {
    struct Case {
        LayerMask mask;
        std::string expected;  // empty: no hit
    } cases[] = {
        {Physics::kDefaultRaycastLayers, "shelf"},
        {LayerBit(TestLayers::Product), "cabinet"},
        {LayerBit(TestLayers::Surface), "shelf"},
        {LayerBit(TestLayers::Product) | LayerBit(TestLayers::Room), "cabinet"},
        {LayerBit(Layers::UI), ""},
    };
    for (const Case& c : cases) {
        RaycastHit hit;
        bool got = Physics::Raycast(Ray{{-1.9f, 0.4f, 0}, {1, 0, 0}}, hit, Physics::kInfinity, c.mask);
        EXPECT_EQ(got ? hit.collider->Object().Name() : "", c.expected) << "mask " << c.mask;
        EXPECT_EQ(got, static_cast<bool>(hit));
    }
}

TEST_F(BoxRoom, AllHitsComeNearestFirstAndRespectMaskAndDistance) {
    Ray ray{{-1.9f, 0.4f, 0}, {2, 0, 0}};  // not unit length on purpose
    auto names = [](const std::vector<RaycastHit>& hits) {
        std::vector<std::string> out;
        for (auto& h : hits) out.push_back(h.collider->Object().Name());
        return out;
    };
    EXPECT_EQ(names(Physics::RaycastAll(ray)), (std::vector<std::string>{"shelf", "cabinet", "east"}));
    EXPECT_EQ(names(Physics::RaycastAll(ray, Physics::kInfinity, LayerBit(TestLayers::Surface))),
              (std::vector<std::string>{"shelf", "east"}));
    EXPECT_EQ(names(Physics::RaycastAll(ray, 3.0f)), (std::vector<std::string>{"shelf", "cabinet"}));
    auto hits = Physics::RaycastAll(ray);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_NEAR(hits[1].distance, 2.6f, 1e-4f);
    EXPECT_NEAR(hits[2].distance, 3.9f, 1e-4f);
}

TEST_F(BoxRoom, AMeshIsNotHitFromBehind) {
    RaycastHit hit;
    // From outside the room through the north wall's back: the wall is skipped, the south wall's
    // front (seen from inside) is met.
    ASSERT_TRUE(Physics::Raycast(Ray{{0, 2.0f, 3}, {0, 0, -1}}, hit, Physics::kInfinity, LayerBit(TestLayers::Surface)));
    EXPECT_EQ(hit.collider->Object().Name(), "south");
    EXPECT_NEAR(hit.distance, 5.0f, 1e-4f);
    // From just behind the wall's plane (inside the wall's thickness).
    EXPECT_FALSE(Physics::Raycast(Ray{{0, 2.0f, 2.001f}, {0, 0, -1}}, hit, 0.5f));
    // From inside the room the same wall is met on its front, normal towards the ray.
    ASSERT_TRUE(Physics::Raycast(Ray{{0, 2.0f, 0}, {0, 0, 1}}, hit));
    EXPECT_EQ(hit.collider->Object().Name(), "north");
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-5f);
    // Straight down onto the floor's front.
    ASSERT_TRUE(Physics::Raycast(Ray{{0.2f, 2.0f, 1}, {0, -1, 0}}, hit));
    EXPECT_EQ(hit.collider->Object().Name(), "floor");
    EXPECT_NEAR(hit.point.y, 0.0f, 1e-5f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-5f);
    // From below the floor upwards: its back.
    EXPECT_FALSE(Physics::Raycast(Ray{{0.2f, -0.1f, 1}, {0, 1, 0}}, hit, 1.0f));
}

TEST_F(BoxRoom, ARayStartingInsideABoxDoesNotHitIt) {
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Ray{{1, 0.4f, 0}, {1, 0, 0}}, hit));
    EXPECT_EQ(hit.collider->Object().Name(), "east");
}

TEST_F(BoxRoom, CollidersFollowTheirObjectsAndFlags) {
    RaycastHit hit;
    Ray ray{{-1.9f, 0.4f, 0}, {1, 0, 0}};
    shelf->GetTransform().SetPosition({-1, 0.4f, 1.5f});  // out of the ray
    ASSERT_TRUE(Physics::Raycast(ray, hit));
    EXPECT_EQ(hit.collider->Object().Name(), "cabinet");
    cabinet->GetComponent<BoxCollider>()->SetEnabled(false);
    ASSERT_TRUE(Physics::Raycast(ray, hit));
    EXPECT_EQ(hit.collider->Object().Name(), "east");
    cabinet->GetComponent<BoxCollider>()->SetEnabled(true);
    cabinet->GetComponent<BoxCollider>()->SetTrigger(true);
    ASSERT_TRUE(Physics::Raycast(ray, hit, Physics::kInfinity, Physics::kDefaultRaycastLayers, QueryTriggers::Ignore));
    EXPECT_EQ(hit.collider->Object().Name(), "east");
    ASSERT_TRUE(Physics::Raycast(ray, hit));
    EXPECT_EQ(hit.collider->Object().Name(), "cabinet");
    // Layer changes are seen at once, as while a product is dragged.
    cabinet->SetLayer(Layers::IgnoreRaycast);
    ASSERT_TRUE(Physics::Raycast(ray, hit));
    EXPECT_EQ(hit.collider->Object().Name(), "east");
}

TEST_F(BoxRoom, ScaledAndRotatedParentsShapeTheBox) {
    SceneObject& parent = engine.CreateObject("rack");
    parent.GetTransform().SetPosition({0, 1.5f, -1});
    parent.GetTransform().SetRotation(EulerDegrees(0, 90, 0));
    parent.GetTransform().SetLocalScale({2, 1, 1});
    SceneObject& child = engine.CreateObject("board", &parent.GetTransform());
    auto& box = child.AddComponent<BoxCollider>();
    box.SetSize({0.5f, 0.1f, 0.1f});
    box.SetCenter({0.25f, 0, 0});  // local x is world -z after the turn, scaled by 2
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Ray{{0, 1.5f, 0}, {0, 0, -1}}, hit));
    EXPECT_EQ(hit.collider->Object().Name(), "board");
    EXPECT_NEAR(hit.point.z, -1.0f, 1e-4f);
    // World x extent 0.1, centred on x = 0; a ray past it misses.
    EXPECT_FALSE(Physics::Raycast(Ray{{0.06f, 1.5f, 0}, {0, 0, -1}}, hit, 1.9f));
}

TEST_F(BoxRoom, MovingOrScalingAParentIsSeenByItsChildrensColliders) {
    SceneObject& parent = engine.CreateObject("cart");
    SceneObject& child = engine.CreateObject("basket", &parent.GetTransform());
    child.GetTransform().SetLocalPosition({0, 1.5f, 0});
    child.AddComponent<BoxCollider>().SetSize({0.2f, 0.2f, 0.2f});
    Ray ray{{-1.9f, 1.5f, 1.0f}, {1, 0, 0}};
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(ray, hit));
    EXPECT_EQ(hit.collider->Object().Name(), "east");
    parent.GetTransform().SetPosition({0.5f, 0, 1.0f});
    ASSERT_TRUE(Physics::Raycast(ray, hit));
    EXPECT_EQ(hit.collider->Object().Name(), "basket");
    EXPECT_NEAR(hit.point.x, 0.4f, 1e-4f);
    parent.GetTransform().SetLocalScale({3, 1, 1});
    ASSERT_TRUE(Physics::Raycast(ray, hit));
    EXPECT_NEAR(hit.point.x, 0.2f, 1e-4f);
    child.GetTransform().SetParent(nullptr, false);  // back to its local pose, now in the world
    ASSERT_TRUE(Physics::Raycast(Ray{{-1.9f, 1.5f, 0}, {1, 0, 0}}, hit));
    EXPECT_EQ(hit.collider->Object().Name(), "basket");
    EXPECT_NEAR(hit.point.x, -0.1f, 1e-4f);
}

TEST_F(BoxRoom, LinecastStopsAtItsEnd) {
    RaycastHit hit;
    EXPECT_FALSE(Physics::Linecast({-1.9f, 0.4f, 0}, {-1.35f, 0.4f, 0}, hit));
    EXPECT_FALSE(hit);
    ASSERT_TRUE(Physics::Linecast({-1.9f, 0.4f, 0}, {-1.25f, 0.4f, 0}, hit));
    EXPECT_EQ(hit.collider->Object().Name(), "shelf");
}

TEST_F(BoxRoom, OverlapsFindBoxesAndMeshes) {
    auto names = [](const std::vector<Collider*>& cs) {
        std::vector<std::string> out;
        for (auto* c : cs) out.push_back(c->Object().Name());
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(names(Physics::OverlapSphere({1, 0.4f, 0.5f}, 0.3f)), (std::vector<std::string>{"cabinet"}));
    EXPECT_EQ(names(Physics::OverlapSphere({1, 0.4f, 0.7f}, 0.3f)), (std::vector<std::string>{}));
    EXPECT_EQ(names(Physics::OverlapSphere({1.8f, 0.4f, 0}, 0.3f)), (std::vector<std::string>{"east"}));
    EXPECT_EQ(names(Physics::OverlapBox({0, 0.4f, 0}, {1.2f, 0.1f, 0.1f})),
              (std::vector<std::string>{"cabinet", "shelf"}));
    EXPECT_EQ(names(Physics::OverlapBox({0, 0.4f, 0}, {1.2f, 0.1f, 0.1f}, IdentityRotation(), LayerBit(TestLayers::Product))),
              (std::vector<std::string>{"cabinet"}));
    // Standing exactly beside the cabinet is not overlapping it.
    EXPECT_EQ(names(Physics::OverlapBox({1.5f, 0.4f, 0}, {0.2f, 0.2f, 0.2f}, IdentityRotation(),
                                        LayerBit(TestLayers::Product))),
              (std::vector<std::string>{}));
    // A box turned by 45 degrees reaches the cabinet's corner region.
    EXPECT_EQ(names(Physics::OverlapBox({0.35f, 0.4f, 0.35f}, {0.2f, 0.2f, 0.2f}, EulerDegrees(0, 45, 0),
                                        LayerBit(TestLayers::Product))),
              (std::vector<std::string>{}));
    EXPECT_EQ(names(Physics::OverlapBox({0.55f, 0.4f, 0.1f}, {0.2f, 0.2f, 0.2f}, EulerDegrees(0, 45, 0),
                                        LayerBit(TestLayers::Product))),
              (std::vector<std::string>{"cabinet"}));
}

TEST_F(BoxRoom, DegenerateRaysFindNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        Ray ray;
        float maxDistance;
    } cases[] = {
        {"zero direction", Ray{{0, 1, 0}, {0, 0, 0}}, Physics::kInfinity},
        {"NaN direction", Ray{{0, 1, 0}, {nan, 0, 1}}, Physics::kInfinity},
        {"NaN origin", Ray{{nan, 1, 0}, {0, 0, 1}}, Physics::kInfinity},
        {"negative distance", Ray{{0, 1, 0}, {0, 0, 1}}, -1.0f},
        {"NaN distance", Ray{{0, 1, 0}, {0, 0, 1}}, nan},
    };
    for (const Case& c : cases) {
        RaycastHit hit;
        EXPECT_FALSE(Physics::Raycast(c.ray, hit, c.maxDistance)) << c.name;
        EXPECT_TRUE(Physics::RaycastAll(c.ray, c.maxDistance).empty()) << c.name;
    }
}

TEST_F(BoxRoom, AMeshColliderFollowsItsMesh) {
    SceneObject& screen = engine.CreateObject("screen");
    screen.GetTransform().SetPosition({0, 1, 1});
    auto& mc = screen.AddComponent<MeshCollider>();
    auto mesh = std::make_shared<Mesh>("screen");
    mc.SetMesh(mesh);  // no triangles yet: not part of the world
    Ray ray{{0, 1, -1.5f}, {0, 0, 1}};
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(ray, hit));
    EXPECT_EQ(hit.collider->Object().Name(), "north");
    *mesh = *QuadFacingMinusZ(0.5f, 0.5f);
    ASSERT_TRUE(Physics::Raycast(ray, hit));
    EXPECT_EQ(hit.collider->Object().Name(), "screen");
    EXPECT_NEAR(hit.point.z, 1.0f, 1e-5f);
    // Changing the vertices moves what the ray meets.
    auto v = mesh->GetVertices();
    for (auto& p : v) p.z = -0.5f;
    mesh->SetVertices(v);
    ASSERT_TRUE(Physics::Raycast(ray, hit));
    EXPECT_NEAR(hit.point.z, 0.5f, 1e-5f);
    // A mirroring scale keeps the triangles' fronts where they were seen from.
    screen.GetTransform().SetLocalScale({-1, 1, 1});
    ASSERT_TRUE(Physics::Raycast(ray, hit));
    EXPECT_EQ(hit.collider->Object().Name(), "screen");
}

// --- Triggers ---

class Triggers : public ::testing::Test {
protected:
    std::vector<std::string> lines;
    ManualClock clock;
    Engine engine{clock};

    SceneObject& Box(const std::string& name, Vector3 pos, bool trigger) {
        SceneObject& o = engine.CreateObject(name);
        o.GetTransform().SetPosition(pos);
        auto& box = o.AddComponent<BoxCollider>();
        box.SetSize({1, 1, 1});
        box.SetTrigger(trigger);
        o.AddComponent<TriggerLog>().lines = &lines;
        return o;
    }
    void Step() {
        clock.Advance(Engine::kFixedDeltaTime);
        engine.RunFrame();
    }
};

TEST_F(Triggers, BeginAndEndAsABoxMovesThroughAnother) {
    engine.RunFrame();
    SceneObject& mover = Box("mover", {-3, 0, 0}, true);
    Box("still", {0, 0, 0}, false);
    std::vector<std::vector<std::string>> perStep;
    for (int i = 0; i < 25; ++i) {
        mover.GetTransform().SetPosition({-3.0f + 0.25f * i, 0, 0});
        lines.clear();
        Step();
        if (!lines.empty()) perStep.push_back(lines);
        if (!lines.empty()) perStep.back().insert(perStep.back().begin(), "x=" + std::to_string(0.25f * i - 3.0f).substr(0, 5));
    }
    // Overlap while |x| < 1: begins at x = -0.75, ends at x = 1.0 (exactly touching is apart).
    EXPECT_EQ(perStep, (std::vector<std::vector<std::string>>{
                           {"x=-0.75", "mover enter still", "still enter mover"},
                           {"x=1.000", "mover exit still", "still exit mover"},
                       }));
}

TEST_F(Triggers, DisablingOrDestroyingEndsTheContactAtOnce) {
    engine.RunFrame();
    SceneObject& a = Box("a", {0, 0, 0}, true);
    SceneObject& b = Box("b", {0.5f, 0, 0}, false);
    // Its handler comes before its collider, so it is still enabled when the collider leaves.
    SceneObject& c = engine.CreateObject("c");
    c.GetTransform().SetPosition({-0.5f, 0, 0});
    c.AddComponent<TriggerLog>().lines = &lines;
    c.AddComponent<BoxCollider>();
    Step();
    EXPECT_EQ(lines, (std::vector<std::string>{"a enter b", "b enter a", "a enter c", "c enter a"}));
    lines.clear();
    b.GetComponent<BoxCollider>()->SetEnabled(false);
    EXPECT_EQ(lines, (std::vector<std::string>{"a exit b", "b exit a"}));
    lines.clear();
    engine.Destroy(c);
    engine.RunFrame();  // destruction is deferred to the end of the frame
    EXPECT_EQ(lines, (std::vector<std::string>{"a exit c"}));  // the destroyed side hears nothing
    lines.clear();
    b.GetComponent<BoxCollider>()->SetEnabled(true);
    Step();
    EXPECT_EQ(lines, (std::vector<std::string>{"a enter b", "b enter a"}));
    lines.clear();
    a.GetComponent<BoxCollider>()->SetTrigger(false);  // two solid boxes do not report
    Step();
    EXPECT_EQ(lines, (std::vector<std::string>{"a exit b", "b exit a"}));
}

TEST_F(Triggers, AnObjectsOwnCollidersAndChildrenDoNotTouch) {
    engine.RunFrame();
    SceneObject& product = Box("product", {0, 0, 0}, true);
    product.AddComponent<BoxCollider>().SetSize({2, 2, 2});
    SceneObject& model = engine.CreateObject("model", &product.GetTransform());
    model.AddComponent<BoxCollider>().SetTrigger(true);
    Step();
    EXPECT_TRUE(lines.empty());
    Box("other", {0.9f, 0, 0}, false);
    Step();
    // The model has no handler of its own; the other box hears both of the product's colliders.
    EXPECT_EQ(lines, (std::vector<std::string>{"product enter other", "other enter product", "other enter model"}));
}

// Destroys the other object as soon as it is touched.
class Destroyer : public Component, public ITriggerHandler {
public:
    std::vector<std::string>* lines = nullptr;
    void OnTriggerEnter(Collider& other) override {
        lines->push_back("destroy " + other.Object().Name());
        Object().GetEngine().Destroy(other.Object());
    }
    void OnTriggerExit(Collider& other) override { lines->push_back("exit " + other.Object().Name()); }
};

TEST_F(Triggers, AHandlerMayDestroyWhatItTouches) {
    engine.RunFrame();
    SceneObject& mine = Box("mine", {0, 0, 0}, true);
    mine.GetComponent<TriggerLog>()->SetEnabled(false);  // disabled handlers hear contacts too
    mine.AddComponent<Destroyer>().lines = &lines;
    Box("b", {0.5f, 0, 0}, false);
    Box("c", {-0.5f, 0, 0}, false);
    Step();
    Step();
    // Both are gone after the frame; their colliders ended the contacts on the way out.
    EXPECT_EQ(lines, (std::vector<std::string>{"mine enter b", "destroy b", "mine enter c", "destroy c", "mine exit b",
                                               "exit b", "mine exit c", "exit c"}));
    EXPECT_EQ(PhysicsWorld::Of(engine, false)->TriggerPairCount(), 0u);
}

TEST_F(Triggers, BoxTriggerAgainstAWallMesh) {
    engine.RunFrame();
    SceneObject& wall = engine.CreateObject("wall");
    wall.GetTransform().SetPosition({0, 0, 2});
    wall.AddComponent<MeshCollider>().SetMesh(QuadFacingMinusZ(2, 2));
    wall.AddComponent<TriggerLog>().lines = &lines;
    SceneObject& box = Box("box", {0, 0, 1.2f}, true);
    Step();
    EXPECT_TRUE(lines.empty());
    box.GetTransform().SetPosition({0, 0, 1.8f});
    Step();
    EXPECT_EQ(lines, (std::vector<std::string>{"wall enter box", "box enter wall"}));
}

}  // namespace
