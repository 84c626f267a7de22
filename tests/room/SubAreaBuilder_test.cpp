/*
 * Drives the room builder from plan data to finished scene: walls, floor and ceiling from an
 * outline, or a scaled template when there is no usable one. BuildSubArea creates the geometry and
 * sends its first events at once, then lets the room drop into place over the following frames;
 * the configuration and the callback follow when the drop ends. Tests of structure and materials
 * therefore read right after the call, while tests of world positions or of the callback first let
 * time pass. The parameterised suites cover room types, floor choices and unusable outlines.
 */
#include "room/SubAreaBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <set>

#include "core/Layers.h"
#include "core/Events.h"
#include "data/Configuration.h"
#include "platform/Log.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ShaderWarmUp.h"
#include "RoomFixture.h"

using ArvoTools::GlobalEvents::Subscription;
using Platform::SceneObject;
using Platform::Vector2;
using Platform::Vector3;
using Velto::Data::SubAreaType;
using namespace RoomTest;

namespace {

// Passes a missing object or a missing renderer on as null, so callers can chain lookups and
// assert once on the result.
std::shared_ptr<Platform::Material> MaterialOf(SceneObject* o) {
    if (!o) return nullptr;
    auto* r = o->GetComponent<Platform::MeshRenderer>();
    return r ? r->GetMaterial() : nullptr;
}

// Accepts a null root as well, so it can be called on the geometry before anyone checked that
// there is some.
SceneObject* Child(Platform::Transform* root, const std::string& name) {
    Platform::Transform* t = root ? root->Find(name) : nullptr;
    return t ? &t->Object() : nullptr;
}

// The default tolerance is a tenth of a millimetre in scene units.
void ExpectNear(const Vector3& a, const Vector3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// --- Geometry from an outline ------------------------------------------------------------------

TEST_F(RoomScene, RectangleGivesFourNamedWallsThenFloorAndCeiling) {
    builder->CreateVresWithCoordinates(2600, Rectangle2x3());
    // The numbers rise by two, in step with the list from AddHeightCoordinates, which holds a
    // floor and a ceiling point for each corner.
    EXPECT_EQ(GeometryNames(), (std::vector<std::string>{"Walls0", "Walls2", "Walls4", "Walls6", "Floor", "ceiling"}));
    // The fourth wall closes the outline: from the last point back to the first.
    auto* last = Child(builder->Geometry(), "Walls6")->GetComponent<Velto::VresWall>();
    ASSERT_NE(last, nullptr);
    auto quad = last->GetCoordinates();
    // Corner (2000, 0) of the plan becomes (2, 0, 0): millimetres are divided by 1000 and the
    // plan's y turns into z. Points 0 and 1 are bottom and top of the wall's start, 2 and 3 those
    // of its end.
    ExpectNear(quad[0], {2, 0, 0});
    ExpectNear(quad[1], {2, 2.6f, 0});
    ExpectNear(quad[2], {0, 0, 0});
    ExpectNear(quad[3], {0, 2.6f, 0});
}

TEST_F(RoomScene, MillimetresBecomeMetresForFloorCeilingWallsAndLight) {
    auto data = Outline("r1", SubAreaType::Bathroom, Rectangle2x3(), 2600);
    builder->BuildSubArea(data);
    // Two seconds outlast the drop. Before that the geometry hangs above its place and the world
    // heights below would be off.
    RunFor(2.0);
    Platform::Transform* root = builder->Geometry();
    ASSERT_NE(root, nullptr);
    for (const Vector3& v : Child(root, "Floor")->GetComponent<Platform::MeshFilter>()->mesh->GetVertices())
        EXPECT_FLOAT_EQ(Child(root, "Floor")->GetTransform().TransformPoint(v).y, 0.0f);
    for (const Vector3& v : Child(root, "ceiling")->GetComponent<Platform::MeshFilter>()->mesh->GetVertices())
        EXPECT_NEAR(Child(root, "ceiling")->GetTransform().TransformPoint(v).y, 2.6f, 1e-5f);
    std::vector<float> lengths;
    for (const char* name : {"Walls0", "Walls2", "Walls4", "Walls6"}) {
        auto q = Child(root, name)->GetComponent<Velto::VresWall>()->GetCoordinates();
        // Points 0 and 2 are the two bottom corners, so this is the wall's length along the floor.
        lengths.push_back(glm::length(q[2] - q[0]));
    }
    EXPECT_NEAR(lengths[0], 3.0f, 1e-5f);
    EXPECT_NEAR(lengths[1], 2.0f, 1e-5f);
    EXPECT_NEAR(lengths[2], 3.0f, 1e-5f);
    EXPECT_NEAR(lengths[3], 2.0f, 1e-5f);

    SceneObject& room = builder->CurrentSubArea()->Object();
    Platform::Transform* light = room.GetTransform().Find("Light");
    ASSERT_NE(light, nullptr);
    // The light hangs half a metre below the ceiling, 2.6 - 0.5 = 2.1, and the probe sits at half
    // height, 2.6 / 2 = 1.3. Both stand above the room object's origin, which for this outline is
    // a corner and not the middle.
    ExpectNear(light->Position(), {0, 2.1f, 0});
    ASSERT_NE(light->Object().GetComponent<Platform::PointLight>(), nullptr);
    EXPECT_FLOAT_EQ(light->Object().GetComponent<Platform::PointLight>()->range, 10.0f);
    Platform::Transform* probe = room.GetTransform().Find("reflection probe");
    ASSERT_NE(probe, nullptr);
    ExpectNear(probe->Position(), {0, 1.3f, 0});
    EXPECT_EQ(builder->reflectionProbe(), probe->Object().GetComponent<Platform::ReflectionProbe>());
    EXPECT_EQ(builder->reflectionProbe()->resolution, 512);
    ExpectNear(builder->reflectionProbeSize(), {2, 2.6f, 3});
}

TEST_F(RoomScene, RoomObjectIsNamedTwiceAfterTheRoomAndSharesTheRecord) {
    auto data = Outline("r1", SubAreaType::Kitchen, Rectangle2x3(), 2600);
    builder->BuildSubArea(data);
    Velto::RoomObject* room = builder->CurrentSubArea();
    ASSERT_NE(room, nullptr);
    EXPECT_NE(dynamic_cast<RecordingRoom*>(room), nullptr) << "made from the \"SubArea\" template";
    // Compares pointers: the room keeps the caller's record itself, so what the build writes into
    // it, such as the spawn position, is visible to the caller.
    EXPECT_EQ(room->Data, data);
    EXPECT_EQ(room->Object().Name(), data->DisplayName() + " - " + data->DisplayName());
    EXPECT_EQ(room->GetTransform().Parent(), &builderObject->GetTransform());
    EXPECT_EQ(builder->Geometry()->Parent(), &room->GetTransform());
}

TEST_F(RoomScene, EveryWallFacesIntoTheRoomWhicheverWayTheOutlineRuns) {
    std::vector<Vector2> ccw = Square4Centred();
    // Reversing the clockwise square gives the same room with its corners running the other way.
    std::reverse(ccw.begin(), ccw.end());
    for (const auto& outline : {Square4Centred(), ccw}) {
        builder->BuildSubArea(Outline("sq", SubAreaType::Bathroom, outline, 2600));
        // Lets the new room settle and the one from the previous round disappear, so that the rays
        // meet only the current walls.
        RunFor(2.0);
        int walls = 0;
        for (const Velto::RoomSurface& s : builder->Surfaces()) {
            if (s.kind != Velto::RoomSurface::Kind::Wall) continue;
            ++walls;
            // A ray from the middle of the room towards the wall meets the wall's front.
            Platform::RaycastHit hit;
            Vector3 from(0, 1.3f, 0);
            // Fatal, because the collider is read from the hit next. The walls are 2 m away, well
            // within the range of 10 m.
            ASSERT_TRUE(Platform::Physics::Raycast(from, s.center - from, hit, 10.0f,
                                                   Platform::LayerBit(Velto::Layers::Surface)));
            // The first thing met must be the very wall the surface names, so nothing stands in
            // between and the surface refers to the right object.
            EXPECT_EQ(&hit.collider->Object(), s.object.Get());
            EXPECT_GT(glm::dot(s.normal, from - s.center), 0.0f) << "normal points into the room";
        }
        // Without this count an empty surface list would pass.
        EXPECT_EQ(walls, 4);
    }
}

TEST_F(RoomScene, SurfacesListWallsFloorAndCeilingInWorldSpace) {
    builder->BuildSubArea(Outline("r1", SubAreaType::Bathroom, Rectangle2x3(), 2600));
    RunFor(2.0);
    auto surfaces = Velto::CurrentRoomSurfaces();
    ASSERT_EQ(surfaces.size(), 6u);
    // The walls take places 0 to 3 in the order of the outline, followed by floor and ceiling.
    EXPECT_EQ(surfaces[4].kind, Velto::RoomSurface::Kind::Floor);
    EXPECT_EQ(surfaces[5].kind, Velto::RoomSurface::Kind::Ceiling);
    EXPECT_EQ(surfaces[4].normal, Vector3(0, 1, 0));
    // The middle of the 2 m by 3 m plan at ceiling height. The first wall runs from (0, 0) to (0,
    // 3), hence its right along +z and its normal along +x into the room.
    ExpectNear(surfaces[5].center, {1, 2.6f, 1.5f});
    ExpectNear(surfaces[0].right, {0, 0, 1});
    ExpectNear(surfaces[0].normal, {1, 0, 0});
}

// --- Boxed rooms ---------------------------------------------------------------------------------

TEST_F(RoomScene, BoxedRoomOffersItsSixFacesAsSurfaces) {
    // Takes metres, unlike BuildSubArea, whose data is in millimetres. The faces can be read
    // without running a frame.
    builder->BuildBoxedArea({2, 2.5f, 3});
    auto surfaces = builder->Surfaces();
    ASSERT_EQ(surfaces.size(), 6u);
    const Vector3 middle(0, 1.25f, 0);
    for (const auto& s : surfaces) {
        // The box is a single mesh, so its six surfaces all refer to the one geometry object.
        EXPECT_EQ(s.object.Get(), &builder->Geometry()->Object());
        EXPECT_GT(glm::dot(s.normal, middle - s.center), 0.0f) << "normal into the room";
        EXPECT_NEAR(glm::dot(s.normal, s.right), 0.0f, 1e-5f);
    }
    // The box is centred on the origin in x and z and stands on the floor: a width of 2 puts the
    // first wall at x = -1, and half of 2.5 gives its middle height of 1.25.
    ExpectNear(surfaces[0].center, {-1, 1.25f, 0});
    ExpectNear(surfaces[0].right, {0, 0, 1});
    EXPECT_EQ(surfaces[4].kind, Velto::RoomSurface::Kind::Floor);
    ExpectNear(surfaces[5].center, {0, 2.5f, 0});
}

// A room type and the template expected for it, which the test recognises by the tag it gave the
// instance.
struct BoxedCase {
    SubAreaType type;
    const char* templateName;
};

class BoxedRoom : public RoomScene, public ::testing::WithParamInterface<BoxedCase> {};

TEST_P(BoxedRoom, TypePicksItsTemplateScaledToTheRoomAndSeenFromInside) {
    const BoxedCase c = GetParam();
    // Mark each template so that the instance tells which one it came from.
    for (const char* name : {"KitchenTemplate", "ToiletTemplate", "BathroomTemplate"})
        Platform::Templates::Instance().Register(name, [name](SceneObject& o) {
            // Replaces the templates that SetUp registered. The mesh must be the real
            // inward-facing one, since the ray checks below depend on it.
            o.SetTag(name);
            o.AddComponent<Platform::MeshFilter>().mesh = Velto::BoxedRoomMesh();
            o.AddComponent<Platform::MeshRenderer>().SetMaterial(Platform::Material::Create());
        });
    builder->BuildSubArea(Boxed("b", c.type, {900, 2600, 1500}));
    RunFor(2.0);
    Platform::Transform* box = builder->Geometry();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Object().Name(), "Subarea");
    EXPECT_EQ(box->Object().Tag(), c.templateName);
    // The scale is the size in metres: 900 mm becomes 0.9.
    ExpectNear(box->LocalScale(), {0.9f, 2.6f, 1.5f});
    ExpectNear(box->Position(), {0, 0, 0});
    EXPECT_EQ(box->Object().Layer(), Velto::Layers::Surface);
    auto* boxCollider = box->Object().GetComponent<Platform::BoxCollider>();
    ASSERT_NE(boxCollider, nullptr);
    // Has to be off, because a solid box would also stop the ray that comes from outside. Hits are
    // left to the mesh collider, which follows the mesh's facing.
    EXPECT_FALSE(boxCollider->Enabled());
    auto* meshCollider = box->Object().GetComponent<Platform::MeshCollider>();
    ASSERT_NE(meshCollider, nullptr);
    EXPECT_EQ(meshCollider->GetMesh(), box->Object().GetComponent<Platform::MeshFilter>()->mesh);
    // Turned inside out: a ray from inside meets the wall, one from outside does not.
    Platform::RaycastHit hit;
    EXPECT_TRUE(Platform::Physics::Raycast(Vector3(0, 1, 0), Vector3(1, 0, 0), hit, 5.0f));
    // Half the width of 0.9, measured from the middle.
    EXPECT_NEAR(hit.distance, 0.45f, 1e-4f);
    // From x = -3 the near wall lies 2.55 away and must let the ray through. The far wall, 3.45
    // away, does face the ray, so the range of 2.9 ends before it.
    EXPECT_FALSE(Platform::Physics::Raycast(Vector3(-3, 1, 0), Vector3(1, 0, 0), hit, 2.9f));
    // The light hangs half a metre under the ceiling.
    ExpectNear(builder->CurrentSubArea()->GetTransform().Find("Light")->Position(), {0, 2.1f, 0});
}

// A type without a template of its own is built as a bathroom.
INSTANTIATE_TEST_SUITE_P(Types, BoxedRoom,
                         ::testing::Values(BoxedCase{SubAreaType::Kitchen, "KitchenTemplate"},
                                           BoxedCase{SubAreaType::Toilet, "ToiletTemplate"},
                                           BoxedCase{SubAreaType::Bathroom, "BathroomTemplate"},
                                           BoxedCase{SubAreaType::Unknown, "BathroomTemplate"}));

TEST_F(RoomScene, RegisteredBoxedTemplatesCarryTheRoomTypesFinishes) {
    builder->BuildSubArea(Boxed("k", SubAreaType::Kitchen, {3000, 2600, 2400}));
    auto* renderer = builder->Geometry()->Object().GetComponent<Platform::MeshRenderer>();
    // One material for each part of the mesh; entry 0 is the floor and entry 1 the walls.
    ASSERT_EQ(renderer->sharedMaterials.size(), 3u);
    EXPECT_EQ(renderer->sharedMaterials[0]->GetTexture("_MainTex"), builder->kitchenFloorTexture.albedo);
    EXPECT_EQ(renderer->sharedMaterials[1]->GetTexture("_MainTex"), builder->kitchenWallCeilingSet.albedo);
    // Rules out that the comparisons above matched only because both textures were null.
    ASSERT_NE(builder->kitchenFloorTexture.albedo, nullptr);
}

// --- Spawn position ------------------------------------------------------------------------------

TEST_F(RoomScene, SpawnPositionIsTheFirstFreeCandidateOnTheFloor) {
    EXPECT_EQ(builder->FindSpawnPos(), Vector3(0, 0, 0)) << "empty space";
    // Places an obstacle at a height of 0.5. Its layer must be Surface, as the search ignores
    // other layers.
    auto block = [&](Vector3 at, Vector3 size) {
        SceneObject& o = engine.CreateObject("block");
        o.SetLayer(Velto::Layers::Surface);
        o.GetTransform().SetPosition(at);
        o.AddComponent<Platform::BoxCollider>().SetSize(size);
    };
    SceneObject& other = engine.CreateObject("not a surface");
    other.AddComponent<Platform::BoxCollider>().SetSize({0.2f, 0.2f, 0.2f});
    other.GetTransform().SetPosition({0, 0.5f, 0});
    EXPECT_EQ(builder->FindSpawnPos(), Vector3(0, 0, 0)) << "only the Surface layer blocks";
    // Each small block takes away the spot found last, which reveals the order of the search: the
    // origin, then (-1, -1), then (-1, 0).
    block({0, 0.5f, 0}, {0.2f, 0.2f, 0.2f});
    EXPECT_EQ(builder->FindSpawnPos(), Vector3(-1, 0, -1));
    block({-1, 0.5f, -1}, {0.2f, 0.2f, 0.2f});
    EXPECT_EQ(builder->FindSpawnPos(), Vector3(-1, 0, 0));
    // Spans -2.5 to 1.5 in x and z and so covers the remaining spots at once. The search then
    // gives the origin although it is blocked, and never fails.
    block({-0.5f, 0.5f, -0.5f}, {4, 0.2f, 4});
    EXPECT_EQ(builder->FindSpawnPos(), Vector3(0, 0, 0)) << "nothing free: the last candidate";
}

TEST_F(RoomScene, BuildSetsTheSpawnPositionOfTheRoom) {
    auto data = Outline("r1", SubAreaType::Bathroom, Square4Centred(), 2600);
    // A value the search cannot return, so a build that leaves the field alone is noticed.
    data->SpawnPos = Vector3(7, 7, 7);
    builder->BuildSubArea(data);
    RunFor(2.0);
    EXPECT_EQ(data->SpawnPos, Vector3(0, 0, 0));
}

// --- The build and its animation -----------------------------------------------------------------

TEST_F(RoomScene, BuildRaisesItsEventsAndHandsTheConfigurationOverWhenTheDropEnds) {
    // Declared ahead of the subscriptions, whose lambdas write into it and must not outlive it.
    std::vector<std::string> events;
    auto price = Subscription::To<Velto::TotalPriceChangedEvent>(
        [&](Velto::TotalPriceChangedEvent& e) { events.push_back("TotalPrice " + std::to_string(int(e.TotalPrice))); });
    auto built = Subscription::To<::SubAreaBuildEvent>([&](::SubAreaBuildEvent& e) {
        events.push_back("SubAreaBuild " + std::to_string(e.SizeInSceneUnits.x) + " " +
                         std::to_string(e.SizeInSceneUnits.z));
    });
    auto moved = Subscription::To<::CameraMovedEvent>([&](::CameraMovedEvent&) {
        events.push_back("CameraMoved");
    });
    auto data = Outline("r1", SubAreaType::Bathroom, Rectangle2x3(), 2600);
    data->ConfigurationData = std::make_shared<Velto::Data::ConfigurationData>();
    data->ConfigurationData->ID = "cfg1";
    builder->BuildSubArea(data, [&] { events.push_back("callback"); });
    // These two are sent during the call itself, before any frame. The sizes are in metres, and
    // to_string prints six decimals.
    EXPECT_EQ(events, (std::vector<std::string>{"TotalPrice 0", "SubAreaBuild 2.000000 3.000000"}));
    EXPECT_TRUE(builder->IsBuilding());
    Platform::Transform* geometry = builder->Geometry();
    EXPECT_NEAR(geometry->LocalPosition().y, 10.0f, 1e-5f) << "starts 10 m up";

    // The drop starts after a wait of 0.5 s and takes 0.6 s. One second stays short of the end at
    // 1.1 s, and the next 0.2 s pass it.
    RunFor(1.0);
    EXPECT_TRUE(Calls().empty()) << "not before 0.5 s + 0.6 s";
    RunFor(0.2);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"LoadConfiguration r1 cfg1"}));
    // Removes the two events already checked, leaving those of the landing: the callback runs
    // before the camera event is sent.
    events.erase(events.begin(), events.begin() + 2);
    EXPECT_EQ(events, (std::vector<std::string>{"callback", "CameraMoved"}));
    // The build still counts as running for a while after the callback, so idle is expected only
    // 1.7 s after the start.
    RunFor(0.5);
    EXPECT_FALSE(builder->IsBuilding());
    EXPECT_NEAR(geometry->LocalPosition().y, 0.0f, 1e-5f) << "settled in its place";
}

TEST_F(RoomScene, SecondBuildStopsTheFirstAnimationAndItsCallbackNeverRuns) {
    int first = 0, second = 0;
    builder->BuildSubArea(Outline("a", SubAreaType::Bathroom, Rectangle2x3(), 2600), [&] { ++first; });
    // Falls between the end of the wait at 0.5 s and the landing at 1.1 s, so the second build
    // interrupts a room in motion.
    RunFor(0.7);  // mid-drop
    Velto::RoomObject* firstRoom = builder->CurrentSubArea();
    // A Ref turns empty when its object is destroyed, whereas the plain pointer above would dangle
    // after the second build.
    Platform::Ref<SceneObject> firstObject = firstRoom->Object().MakeRef();
    builder->BuildSubArea(Outline("b", SubAreaType::Kitchen, Square4Centred(), 2500), [&] { ++second; });
    RunFor(3.0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_FALSE(firstObject) << "the first room is gone";
    // Products are removed once, by the second build, as the first had no room to clear. No entry
    // for room a means that its configuration was never handed over. The "none" stands for data
    // without a configuration.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"RemoveAllProducts", "LoadConfiguration b none"}));
    EXPECT_NEAR(builder->Geometry()->LocalPosition().y, 0.0f, 1e-5f);
    int rooms = 0;
    // Passes over children that are marked as destroyed but still hang in the tree.
    for (Platform::Transform* child : builderObject->GetTransform().Children())
        if (!child->Object().IsDestroyed()) ++rooms;
    EXPECT_EQ(rooms, 1);
}

TEST_F(RoomScene, CallbackMayStartTheNextBuild) {
    int second = 0;
    // The inner call replaces the room and the animation out of which this callback is being run.
    // The builder must therefore not go on with the first build's state once the callback returns.
    builder->BuildSubArea(Outline("a", SubAreaType::Bathroom, Rectangle2x3(), 2600), [&] {
        builder->BuildSubArea(Outline("b", SubAreaType::Toilet, Rectangle2x3(), 2600), [&] { ++second; });
    });
    // The first callback comes after about 1.1 s and the second build needs as long again, plus
    // the time to settle.
    RunFor(4.0);
    EXPECT_EQ(second, 1);
    EXPECT_FALSE(builder->IsBuilding());
    EXPECT_EQ(builder->CurrentSubArea()->Data->ID, "b");
}

// --- Materials and floor textures ----------------------------------------------------------------

TEST_F(RoomScene, SurfacesGetTheRoomShaderAndTheirTypesTextures) {
    builder->BuildSubArea(Outline("k", SubAreaType::Kitchen, Rectangle2x3(), 2600));
    Platform::Transform* root = builder->Geometry();
    auto wall = MaterialOf(Child(root, "Walls0"));
    auto floor = MaterialOf(Child(root, "Floor"));
    ASSERT_TRUE(wall && floor);
    EXPECT_EQ(wall->ShaderName(), "echoLogin/KVLIT");
    EXPECT_TRUE(wall->IsKeywordEnabled("ECHO_MC_SPEC_ON"));
    // The keyword is off in a fresh room; the cut-through tests switch it on themselves for the
    // renderers that get a box.
    EXPECT_FALSE(wall->IsKeywordEnabled("ECHO_MC_CULLER_ON"));
    EXPECT_FALSE(wall->IsKeywordEnabled("ECHO_MC_REFLECT_ON"));
    EXPECT_FLOAT_EQ(wall->GetFloat("_MyCullMode"), 2.0f);
    EXPECT_FLOAT_EQ(wall->GetFloat("_Metallic"), 0.624f);
    EXPECT_EQ(wall->GetTexture("_MainTex"), builder->kitchenWallCeilingSet.albedo);
    EXPECT_EQ(wall->GetTexture("_GlossTex"), builder->kitchenWallCeilingSet.gloss);
    EXPECT_EQ(wall->GetTexture("_SpecTex"), builder->kitchenWallCeilingSet.reflection);
    EXPECT_EQ(floor->GetTexture("_MainTex"), builder->kitchenFloorTexture.albedo);
    EXPECT_FALSE(Child(root, "Walls0")->GetComponent<Platform::MeshRenderer>()->castShadows);

    // Looks for the piece twice because Find may return null, which MaterialOf then turns into a
    // null material for the assertion below.
    auto piece = MaterialOf(Child(root, "Walls0")->GetTransform().Find("floorCeilingPart") ?
                                &Child(root, "Walls0")->GetTransform().Find("floorCeilingPart")->Object() : nullptr);
    ASSERT_TRUE(piece);
    EXPECT_FLOAT_EQ(piece->GetFloat("_MyCullMode"), 0.0f) << "thickness pieces show both sides";
    EXPECT_EQ(piece->GetTexture("_MainTex"), builder->contrecteTexture);
    EXPECT_EQ(piece->GetTextureScale("_MainTex"), Vector2(0.5f, 5.0f));
}

TEST_F(RoomScene, WallsCarryTextureCoordinatesInMetresAroundTheRoom) {
    // Called directly, without room data or animation, so the meshes are complete on return.
    builder->CreateVresWithCoordinates(2600, Rectangle2x3());
    auto uvOf = [&](const char* name) {
        return Child(builder->Geometry(), name)->GetComponent<Platform::MeshFilter>()->mesh->GetUV();
    };
    auto first = uvOf("Walls0"), second = uvOf("Walls2");
    ASSERT_EQ(first.size(), 4u);
    // u runs along the wall and v up it, both in metres. The first wall is 3 m long and ends at u
    // = 3, and the second starts at the same value instead of 0, so a tiled texture has no jump at
    // the corner.
    EXPECT_EQ(first[0], Vector2(0, 0));
    EXPECT_NEAR(first[3].x, 3.0f, 1e-5f);
    EXPECT_NEAR(first[3].y, 2.6f, 1e-5f);
    EXPECT_NEAR(second[0].x, 3.0f, 1e-5f) << "the pattern runs on round the corner";
}

// One choice of floor. When withConfiguration is false the data has no configuration at all and
// choice is not used.
struct FloorCase {
    SubAreaType type;
    std::optional<std::string> choice;
    bool withConfiguration;
    const char* expected;  // "kitchen" or "bathroom" floor set
};

class FloorChoice : public RoomScene, public ::testing::WithParamInterface<FloorCase> {};

// Compares all three textures, since a floor that mixed the two sets could still have the right
// albedo.
TEST_P(FloorChoice, SelectedFloorTexturePicksTheFloorSet) {
    const FloorCase c = GetParam();
    auto data = Outline("f", c.type, Rectangle2x3(), 2600);
    if (c.withConfiguration) {
        data->ConfigurationData = std::make_shared<Velto::Data::ConfigurationData>();
        data->ConfigurationData->SelectedFloorTexture = c.choice;
    }
    builder->BuildSubArea(data);
    auto floor = MaterialOf(builder->floor());
    ASSERT_TRUE(floor);
    const Velto::TextureSet& set =
        std::string(c.expected) == "kitchen" ? builder->kitchenFloorTexture : builder->bathroomToiletFloorTexture;
    EXPECT_EQ(floor->GetTexture("_MainTex"), set.albedo);
    EXPECT_EQ(floor->GetTexture("_SpecTex"), set.reflection);
    EXPECT_EQ(floor->GetTexture("_GlossTex"), set.gloss);
}

// A known choice wins over the room type: "wood" gives the kitchen set even in a bathroom,
// "gray-medium" the bathroom set even in a kitchen. An unknown or empty choice keeps the set of
// the type. Data without a configuration gets the kitchen set, even for a bathroom.
INSTANTIATE_TEST_SUITE_P(
    Choices, FloorChoice,
    ::testing::Values(FloorCase{SubAreaType::Kitchen, "gray-medium", true, "bathroom"},
                      FloorCase{SubAreaType::Bathroom, "wood", true, "kitchen"},
                      FloorCase{SubAreaType::Bathroom, "gray-medium", true, "bathroom"},
                      FloorCase{SubAreaType::Bathroom, "marble", true, "bathroom"},     // as built
                      FloorCase{SubAreaType::Kitchen, std::nullopt, true, "kitchen"},    // as built
                      FloorCase{SubAreaType::Bathroom, std::nullopt, false, "kitchen"}));  // no configuration

TEST_F(RoomScene, SwapFloorTextureNeedsAFloorFromAnOutline) {
    builder->BuildSubArea(Boxed("b", SubAreaType::Bathroom, {2000, 2600, 2000}));
    // A boxed room is one mesh and has no separate floor object, so swapping has to accept a null
    // floor.
    EXPECT_EQ(builder->floor(), nullptr);
    builder->SwapFloorTexture(builder->kitchenFloorTexture);  // nothing to change, nothing breaks
    builder->BuildSubArea(Outline("o", SubAreaType::Bathroom, Rectangle2x3(), 2600));
    builder->SwapFloorTexture(builder->kitchenFloorTexture);
    EXPECT_EQ(MaterialOf(builder->floor())->GetTexture("_MainTex"), builder->kitchenFloorTexture.albedo);
}

TEST_F(RoomScene, MissingTextureAssetsGiveUntexturedSurfacesAndALogLine) {
    const auto empty = std::filesystem::temp_directory_path() / "tralvo-room-no-assets";
    std::filesystem::create_directories(empty);
    // Only the builder made below is affected: the fixture's builder has its textures already, and
    // SetUp sets the directory again for the next test.
    Platform::Storage::SetAssetsDirectory(empty.string());
    Velto::RoomTextures::ClearCache();
    // Must start before the second builder is added, because the missing files are logged at that
    // moment.
    Platform::ScopedLogCapture log;
    SceneObject& o = engine.CreateObject("second builder scene");
    auto& second = o.AddComponent<Velto::SubAreaBuilder>();
    EXPECT_TRUE(log.Contains("missing texture asset textures/room/kitchen_floor_albedo.png"));
    EXPECT_EQ(second.kitchenFloorTexture.albedo, nullptr);
    second.BuildSubArea(Outline("o", SubAreaType::Kitchen, Rectangle2x3(), 2600));
    RunFor(2.0);
    // The build goes through with null textures; the floor and its material exist and merely have
    // no picture.
    ASSERT_NE(second.floor(), nullptr);
    EXPECT_EQ(MaterialOf(second.floor())->GetTexture("_MainTex"), nullptr);
}

// --- Bad outlines ------------------------------------------------------------------------------

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// n corners on a circle of radius r (mm), clockwise from above.
std::vector<Vector2> Circle(int n, float r) {
    // The angle is negative so that it decreases from corner to corner, which gives the clockwise
    // order.
    std::vector<Vector2> pts;
    for (int i = 0; i < n; ++i) {
        const float a = -6.2831853f * static_cast<float>(i) / static_cast<float>(n);
        pts.emplace_back(r * std::cos(a), r * std::sin(a));
    }
    return pts;
}

// An outline with the result expected from it. The ceiling height is in metres and is checked only
// when walls is not 0.
struct OutlineCase {
    const char* name;
    std::vector<Vector2> points;
    float height;
    int walls;  // 0: the boxed template
    float ceiling;
};

class BadOutline : public RoomScene, public ::testing::WithParamInterface<OutlineCase> {};

TEST_P(BadOutline, BuildsWhatCanBeBuiltAndNeverFails) {
    const OutlineCase& c = GetParam();
    auto data = Outline("sub-" + std::string(c.name), SubAreaType::Bathroom, c.points, c.height);
    Platform::ScopedLogCapture log;
    int called = 0;
    builder->BuildSubArea(data, [&] { ++called; });
    RunFor(2.0);
    // The callback has to come exactly once even for an outline that cannot be used, as a caller
    // may be waiting for it.
    EXPECT_EQ(called, 1);
    ASSERT_NE(builder->Geometry(), nullptr);
    int walls = 0;
    // Counts by component, so floor and ceiling, children of the same root, are left out.
    for (Platform::Transform* child : builder->Geometry()->Children())
        if (child->Object().GetComponent<Velto::VresWall>()) ++walls;
    EXPECT_EQ(walls, c.walls);
    if (c.walls == 0) {
        EXPECT_EQ(builder->Geometry()->Object().Name(), "Subarea");
        EXPECT_TRUE(log.Contains("sub-area sub-" + std::string(c.name))) << "the fallback names the sub-area";
    } else {
        auto* ceiling = Child(builder->Geometry(), "ceiling");
        ASSERT_NE(ceiling, nullptr);
        EXPECT_NEAR(ceiling->GetComponent<Platform::MeshFilter>()->mesh->GetVertices()[0].y, c.ceiling, 1e-4f);
        EXPECT_GT(Child(builder->Geometry(), "Floor")->GetComponent<Platform::MeshFilter>()->mesh->GetTriangleCount(),
                  0u);
    }
    // A NaN taken over from the plan or the height would show up here in the corner points.
    for (const auto& s : builder->Surfaces())
        for (const Vector3& p : s.points) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
}

// Repeated points, points on a straight run and a spike out and back are dropped, which leaves the
// four real corners. Crossing, collinear, tiny, huge or NaN outlines end in the boxed template. A
// bad height costs only the height: Outline copies it into the dimensions too, so both sources
// fail and the default of 2.6 m applies. The cap on corners lies somewhere from 200 up to below
// 5000.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadOutline,
    ::testing::Values(
        OutlineCase{"two_points", {{0, 0}, {3000, 0}}, 2600, 0, 0},
        OutlineCase{"no_points", {}, 2600, 0, 0},
        OutlineCase{"repeated", {{0, 0}, {0, 0}, {0, 3000}, {2000, 3000}, {2000, 3000}, {2000, 0}, {0, 0}}, 2600, 4, 2.6f},
        OutlineCase{"collinear_run", {{0, 0}, {0, 1500}, {0, 3000}, {2000, 3000}, {2000, 0}, {1000, 0}}, 2600, 4, 2.6f},
        OutlineCase{"spike", {{0, 0}, {0, 3000}, {0, 4000}, {0, 3000}, {2000, 3000}, {2000, 0}}, 2600, 4, 2.6f},
        OutlineCase{"all_collinear", {{0, 0}, {1000, 0}, {2000, 0}}, 2600, 0, 0},
        OutlineCase{"self_crossing", {{0, 0}, {2000, 2000}, {2000, 0}, {0, 2000}}, 2600, 0, 0},
        OutlineCase{"counter_clockwise", {{0, 0}, {2000, 0}, {2000, 3000}, {0, 3000}}, 2600, 4, 2.6f},
        OutlineCase{"zero_height", {{0, 0}, {0, 3000}, {2000, 3000}, {2000, 0}}, 0, 4, 2.6f},
        OutlineCase{"negative_height", {{0, 0}, {0, 3000}, {2000, 3000}, {2000, 0}}, -2400, 4, 2.6f},
        OutlineCase{"nan_height", {{0, 0}, {0, 3000}, {2000, 3000}, {2000, 0}}, kNaN, 4, 2.6f},
        OutlineCase{"nan_point", {{0, 0}, {kNaN, 3000}, {2000, 3000}, {2000, 0}}, 2600, 0, 0},
        OutlineCase{"ten_km_wall", {{0, 0}, {0, 3000}, {10000000, 3000}, {10000000, 0}}, 2600, 0, 0},
        OutlineCase{"tiny", {{0, 0}, {0, 10}, {10, 10}, {10, 0}}, 2600, 0, 0},
        OutlineCase{"thousands_of_corners", Circle(5000, 3000), 2600, 0, 0},
        OutlineCase{"many_corners_within_the_cap", Circle(200, 3000), 2600, 200, 2.6f}),
    [](const ::testing::TestParamInfo<OutlineCase>& info) { return std::string(info.param.name); });

TEST_F(RoomScene, HeightFallsBackToTheDimensionsBeforeTheDefault) {
    auto data = Outline("h", SubAreaType::Bathroom, Rectangle2x3(), 0);
    // Set after Outline, which had copied the height of 0 into the dimensions. The order is area
    // height, then dimensions, then default, so 2450 mm gives a ceiling at 2.45 m.
    data->Dimensions.y = 2450;
    builder->BuildSubArea(data);
    auto* ceiling = Child(builder->Geometry(), "ceiling");
    EXPECT_NEAR(ceiling->GetComponent<Platform::MeshFilter>()->mesh->GetVertices()[0].y, 2.45f, 1e-5f);
}

TEST_F(RoomScene, AbsurdBoxedDimensionsFallBackToTheTypesSize) {
    // Each component is bad in its own way: not a number, negative, and 1e9 mm, which is 1000 km.
    // The result is the toilet's own size in metres.
    builder->BuildSubArea(Boxed("b", SubAreaType::Toilet, {kNaN, -5, 1e9f}));
    ExpectNear(builder->Geometry()->LocalScale(), {0.9f, 2.6f, 1.3f});
}

TEST(UsableOutline, CleansAndOrdersClockwise) {
    std::string reason;
    // The input runs counter-clockwise, repeats (2000, 0) and has (1000, 3000) in the middle of a
    // straight edge. Dropping those two leaves four corners, which are then reversed. The points
    // stay in millimetres.
    auto out = Velto::SubAreaBuilder::UsableOutline(
        std::vector<Vector2>{{0, 0}, {2000, 0}, {2000, 0}, {2000, 3000}, {1000, 3000}, {0, 3000}}, &reason);
    EXPECT_EQ(out, (std::vector<Vector2>{{0, 3000}, {2000, 3000}, {2000, 0}, {0, 0}}));
    // The first edge and the third, which runs from (2000, 0) to (0, 2000), meet at (1000, 1000).
    // The result is empty and the reason says why.
    EXPECT_TRUE(Velto::SubAreaBuilder::UsableOutline(std::vector<Vector2>{{0, 0}, {2000, 2000}, {2000, 0}, {0, 2000}},
                                                     &reason)
                    .empty());
    EXPECT_NE(reason.find("cross"), std::string::npos) << reason;
}

TEST(RoomTemplates, StandInRoomObjectOnlyWhereNoneIsRegistered) {
    Platform::ManualClock clock;
    Platform::Engine engine(clock);
    auto& templates = Platform::Templates::Instance();
    // Registered before RegisterRoomTemplates, the reverse of the fixture's order, to show that
    // the call leaves an existing "SubArea" template alone.
    templates.Register("SubArea", [](SceneObject& o) { o.AddComponent<RecordingRoom>(); });
    Velto::RegisterRoomTemplates();
    SceneObject* kept = templates.Instantiate(engine, "SubArea");
    EXPECT_NE(kept->GetComponent<RecordingRoom>(), nullptr) << "the products floor's room object stays";

    // The stand-in loads nothing and says so.
    SceneObject& o = engine.CreateObject("room");
    auto& standIn = o.AddComponent<Velto::PlaceholderRoomObject>();
    // The log line takes the room's name from this record, so it has to be set before the call.
    standIn.Data = Outline("s1", SubAreaType::Toilet, Rectangle2x3(), 2600);
    Platform::ScopedLogCapture log;
    standIn.LoadConfiguration(nullptr);
    EXPECT_TRUE(log.Contains("[SubArea.LoadConfiguration] room s1: configuration none handed over"));
    // Counts as loaded even though a null configuration was passed, so code that waits for this
    // flag can go on.
    EXPECT_TRUE(standIn.IsConfigurationLoaded());
}

TEST(AddHeightCoordinates, InterleavesFloorAndCeilingPoints) {
    // Only rearranges: the plan's y becomes z and the height is entered as given, still in
    // millimetres.
    auto pts = Velto::SubAreaBuilder::AddHeightCoordinates(std::vector<Vector2>{{1, 2}, {3, 4}}, 2600);
    EXPECT_EQ(pts, (std::vector<Vector3>{{1, 0, 2}, {1, 2600, 2}, {3, 0, 4}, {3, 2600, 4}}));
}

}  // namespace

// --- Shader warm-up ---------------------------------------------------------------------------

// The looks handed to the warm-up ahead of a room (while the overview shows) are the looks the
// room gets when it is built: a change to the room's materials that the warm-up missed shows here.
TEST_F(RoomScene, TheLooksPreparedAheadCoverTheLooksOfTheBuiltRoom) {
    Platform::ShaderWarmUp& warmUp = Platform::ShaderWarmUp::Of(engine);
    builder->BuildSubArea(Outline("k", SubAreaType::Kitchen, Rectangle2x3(), 2600));
    // Read straight after the build, with no frame in between, so the looks it asked for are still
    // pending.
    const std::set<std::string> built = warmUp.PendingKeys();
    EXPECT_GE(built.size(), 2u) << "the walls' and the thickness pieces' looks at least";
    // Empties the queue, so that the second set holds only what WarmUpSurfaces asks for and not
    // leftovers of the build.
    warmUp.Cancel();
    builder->WarmUpSurfaces(SubAreaType::Kitchen);
    const std::set<std::string> ahead = warmUp.PendingKeys();
    // Checks one direction only: preparing more looks than the room uses is allowed, missing one
    // is not.
    for (const std::string& key : built) EXPECT_TRUE(ahead.count(key)) << key;
}
