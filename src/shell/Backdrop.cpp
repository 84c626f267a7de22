/*
 * Builds a small static bathroom from one generated floor mesh and a set of scaled cubes, parented
 * under the object given to the template. RegisterBackdropTemplate registers Build as the
 * template's builder; Build makes the floor, then calls Box for walls and fittings, and Box hands
 * its cube to Tint for colour and gloss. Positions are in metres relative to the root, with y up
 * and the floor at zero, so the room moves as a whole with its root.
 */
#include "shell/Backdrop.h"

#include <array>
#include <string>

#include "platform/Engine.h"
#include "platform/Templates.h"
#include "platform/render/MeshRenderer.h"
#include "room/MeshObjects.h"

namespace Velto {
namespace {
using Platform::Color;
using Platform::Vector3;

void Tint(Platform::SceneObject& o, Color c, float gloss) {
    auto* r = o.GetComponent<Platform::MeshRenderer>();
    if (!r) return;
    if (!r->GetMaterial()) r->SetMaterial(Platform::Material::Create());  // room surfaces come bare
    r->GetMaterial()->SetColor("_EchoColor", c);
    r->GetMaterial()->SetFloat("_Glossiness", gloss);
}

// A box of the given size whose bottom centre stands at `foot`.
Platform::SceneObject& Box(Platform::SceneObject& parent, const std::string& name, Vector3 foot, Vector3 size,
                           Color c, float gloss = 0.2f) {
    Platform::SceneObject& o = Platform::Primitives::CreateCube(parent.GetEngine(), name);
    o.GetTransform().SetParent(&parent.GetTransform(), false);
    o.GetTransform().SetLocalScale(size);
    // A cube has its origin in its middle, so it is lifted by half its height: the bath, 0.55 high
    // with its foot at 0, gets its centre at y 0.275.
    o.GetTransform().SetLocalPosition(foot + Vector3(0, size.y / 2, 0));
    o.SetLayer(10);
    Tint(o, c, gloss);
    return o;
}

void Build(Platform::SceneObject& root) {
    Platform::Engine& engine = root.GetEngine();
    // An L-shaped bathroom, 3.0 x 2.4 m with a 1.0 x 0.8 m corner cut away, clockwise seen from above.
    const std::array<Vector3, 6> outline = {Vector3(-1.5f, 0, -1.2f), Vector3(-1.5f, 0, 1.2f),
                                            Vector3(0.5f, 0, 1.2f),   Vector3(0.5f, 0, 0.4f),
                                            Vector3(1.5f, 0, 0.4f),   Vector3(1.5f, 0, -1.2f)};
    RoomMeshHelper helper;
    Platform::SceneObject& floor = helper.GenerateMeshFromCoordinates(engine, outline, false);
    floor.SetName("Floor");
    floor.GetTransform().SetParent(&root.GetTransform(), false);
    Tint(floor, {0.78f, 0.68f, 0.54f, 1}, 0.3f);

    const Color wall{0.93f, 0.92f, 0.89f, 1};
    // Wall centres lie half a thickness outside the outline, so the inner faces fall on the
    // floor's edge, the back wall's at z 1.2. The walls made one thickness longer extend half of
    // it past either end, so that neighbours meet at the corners.
    const float height = 2.6f, thick = MeshHelper::wallThickness;
    // The far walls and the right one; the near and left sides stay open to the view.
    Box(root, "WallBack", {-0.5f, 0, 1.2f + thick / 2}, {2.0f + thick, height, thick}, wall);
    Box(root, "WallBackStep", {1.0f, 0, 0.4f + thick / 2}, {1.0f + thick, height, thick}, wall);
    Box(root, "WallStepSide", {0.5f + thick / 2, 0, 0.8f}, {thick, height, 0.8f}, wall);
    Box(root, "WallRight", {1.5f + thick / 2, 0, -0.4f}, {thick, height, 1.6f + thick}, wall);

    const Color white{0.97f, 0.97f, 0.98f, 1};
    Box(root, "Bath", {-0.65f, 0, 0.82f}, {1.7f, 0.55f, 0.75f}, white, 0.8f);
    Box(root, "Cabinet", {1.0f, 0, 0.14f}, {0.8f, 0.55f, 0.48f}, {0.22f, 0.29f, 0.38f, 1}, 0.5f);
    // Stands on the cabinet: its foot is the cabinet's height, 0.55, so the two must change
    // together. The cistern depends on the toilet's 0.42 in the same way.
    Box(root, "Basin", {1.0f, 0.55f, 0.14f}, {0.82f, 0.12f, 0.5f}, white, 0.8f);
    Box(root, "Mirror", {1.0f, 1.1f, 0.38f}, {0.7f, 0.8f, 0.02f}, {0.75f, 0.82f, 0.88f, 1}, 0.9f);
    Box(root, "Toilet", {1.2f, 0, -0.75f}, {0.6f, 0.42f, 0.38f}, white, 0.8f);
    Box(root, "Cistern", {1.42f, 0.42f, -0.75f}, {0.16f, 0.4f, 0.45f}, white, 0.8f);

    Platform::SceneObject& light = engine.CreateObject("Light", &root.GetTransform());
    light.GetTransform().SetLocalPosition({0.3f, 2.3f, -0.8f});
    auto& l = light.AddComponent<Platform::PointLight>();
    l.intensity = 1.4f;
    l.range = 9.0f;
}
}  // namespace

void RegisterBackdropTemplate() {
    Platform::Templates::Instance().Register("LoginBackdrop", [](Platform::SceneObject& o) { Build(o); });
}

}  // namespace Velto
