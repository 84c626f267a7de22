/*
 * Fills the template registry with the recipes from which the room's scene objects are made by
 * name, and builds the mesh and materials of the boxed rooms. Each recipe is a lambda, so meshes,
 * materials and textures are made when it runs, not at registration. The boxed recipes share one
 * path: BoxedRoom takes a fresh BoxedRoomMesh, whose sub-mesh order must match the material list
 * set beside it.
 */
#include "room/RoomTemplates.h"

#include <array>

#include "core/Layers.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/Templates.h"
#include "platform/physics/Physics.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "room/RoomTextures.h"
#include "room/SubAreaBuilder.h"
#include "room/VresDemo.h"

using Platform::Vector3;

namespace Velto {

void PlaceholderRoomObject::LoadConfiguration(std::shared_ptr<Data::ConfigurationData> p_config) {
    // Both the room's Data and the configuration may be null here, so each has a text that stands
    // in for its ID.
    Platform::Log::Info("[SubArea.LoadConfiguration] room " + (Data ? Data->ID : std::string("?")) +
                        ": configuration " + (p_config ? p_config->ID : std::string("none")) +
                        " handed over; no products are loaded in this build");
}

std::shared_ptr<Platform::Mesh> BoxedRoomMesh() {
    auto mesh = std::make_shared<Platform::Mesh>("BoxedRoom");
    std::vector<Vector3> vertices;
    std::vector<uint32_t> floor, walls, ceiling;
    // One quad per face, its corners wound so that the face is seen from outside.
    auto face = [&](std::vector<uint32_t>& into, Vector3 a, Vector3 b, Vector3 c, Vector3 d, Vector3 outward) {
        // Each face gets four vertices of its own, and base is the index of its first: the second
        // face starts at 4. Unshared corners let RecalculateNormals give flat normals, which BoxUV
        // in the builder reads to tell the faces apart.
        auto base = static_cast<uint32_t>(vertices.size());
        vertices.insert(vertices.end(), {a, b, c, d});
        std::array<uint32_t, 6> tri = {0, 1, 2, 0, 2, 3};
        // Turns the winding round when the corners give a normal against outward. Floor and
        // ceiling list their corners in the same order, whose cross product is (0, -1, 0): the
        // floor keeps it, the ceiling takes the swapped triangles.
        if (glm::dot(glm::cross(b - a, c - a), outward) < 0) tri = {0, 2, 1, 0, 3, 2};
        for (uint32_t i : tri) into.push_back(base + i);
    };
    const float l = -0.5f, r = 0.5f, lo = 0.0f, hi = 1.0f;
    face(floor, {l, lo, l}, {r, lo, l}, {r, lo, r}, {l, lo, r}, {0, -1, 0});
    face(ceiling, {l, hi, l}, {r, hi, l}, {r, hi, r}, {l, hi, r}, {0, 1, 0});
    face(walls, {l, lo, l}, {r, lo, l}, {r, hi, l}, {l, hi, l}, {0, 0, -1});
    face(walls, {l, lo, r}, {r, lo, r}, {r, hi, r}, {l, hi, r}, {0, 0, 1});
    face(walls, {l, lo, l}, {l, lo, r}, {l, hi, r}, {l, hi, l}, {-1, 0, 0});
    face(walls, {r, lo, l}, {r, lo, r}, {r, hi, r}, {r, hi, l}, {1, 0, 0});
    mesh->SetVertices(std::move(vertices));
    // Sub-mesh 0 is the floor, 1 the walls, 2 the ceiling; BoxedRoom lists its materials in that
    // order.
    mesh->SetTriangles(std::move(floor), 0);
    mesh->SetTriangles(std::move(walls), 1);
    mesh->SetTriangles(std::move(ceiling), 2);
    mesh->RecalculateNormals();
    mesh->RecalculateBounds();
    return mesh;
}

namespace {

std::shared_ptr<Platform::Material> Finish(const TextureSet& set) {
    auto m = Platform::Material::Create("echoLogin/KVLIT");
    m->EnableKeyword("ECHO_MC_SPEC_ON");
    m->SetFloat("_MyCullMode", 2.0f);
    m->SetFloat("_Glossiness", 1.0f);
    m->SetFloat("_Metallic", 0.624f);
    m->SetFloat("_SpecularHighlights", 1.0f);
    m->SetFloat("_GlossyReflections", 0.0f);
    m->SetColor("_EchoColor", Platform::Color(0.713f, 0.713f, 0.713f, 1.0f));
    m->SetTexture("_MainTex", set.albedo);
    m->SetTexture("_SpecTex", set.reflection);
    m->SetTexture("_GlossTex", set.gloss);
    return m;
}

void BoxedRoom(Platform::SceneObject& o, const char* floorSet, const char* wallSet) {
    o.SetLayer(Velto::Layers::Surface);
    o.AddComponent<Platform::MeshFilter>().mesh = BoxedRoomMesh();
    auto& renderer = o.AddComponent<Platform::MeshRenderer>();
    const TextureSet walls = RoomTextures::LoadSet(wallSet);
    // Walls and ceiling use the same textures but get a material each, so one can be changed
    // without the other.
    renderer.sharedMaterials = {Finish(RoomTextures::LoadSet(floorSet)), Finish(walls), Finish(walls)};
    renderer.castShadows = false;
}

}  // namespace

void RegisterRoomTemplates() {
    auto& t = Platform::Templates::Instance();
    t.Register("SubAreaBuilder", [](Platform::SceneObject& o) { o.AddComponent<SubAreaBuilder>(); });
    t.Register("KitchenTemplate", [](Platform::SceneObject& o) { BoxedRoom(o, "kitchen_floor", "kitchen_wall"); });
    t.Register("ToiletTemplate", [](Platform::SceneObject& o) { BoxedRoom(o, "bathroom_floor", "bathroom_wall"); });
    t.Register("BathroomTemplate", [](Platform::SceneObject& o) { BoxedRoom(o, "bathroom_floor", "bathroom_wall"); });
    t.Register("VresDemo", [](Platform::SceneObject& o) { o.AddComponent<VresDemo>(); });
    if (!t.Find("SubArea"))
        t.Register("SubArea", [](Platform::SceneObject& o) { o.AddComponent<PlaceholderRoomObject>(); });
}

}  // namespace Velto
