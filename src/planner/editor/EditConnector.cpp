/*
 * Builds the cube handles that stand for connection points, and the smaller ones joined to them by
 * a line, and carries out changes to them. SetPosition, SetRotation, PoseAlteredByGizmo and Align
 * bring the pose up to date, redraw the lines and then raise Changed with the sender. A
 * SubConnector reports its own moves through its parent's signal as well. The Euler angles are
 * kept in rotation_ beside the transform's quaternion, and uniqueID is made from them, so both
 * must agree before Changed is raised.
 */
#include "planner/editor/EditConnector.h"

#include <algorithm>
#include <cmath>

#include "data/PosRot.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/gizmo/TransformGizmo.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "ui/Messenger.h"

using Platform::Quaternion;
using Platform::Vector3;

namespace {

const Platform::Color kSubConnectorColor{1.0f, 0.55f, 0.10f, 1.0f};

Platform::SceneObject& Visual(Platform::SceneObject& parent, int layer, float size,
                              std::shared_ptr<Platform::Material> material) {
    Platform::SceneObject& v = Platform::Primitives::CreateCube(parent.GetEngine(), "Visual");
    v.GetTransform().SetParent(&parent.GetTransform(), false);
    v.GetTransform().SetLocalScale(Vector3(size));
    v.SetLayer(layer);
    v.GetComponent<Platform::MeshRenderer>()->SetMaterial(std::move(material));
    return v;
}

std::shared_ptr<Platform::Material> HandleMaterial(Platform::Color c) {
    auto m = Platform::Material::Create();
    m->name = "Handle";
    m->setColor(c);
    return m;
}

}  // namespace

// The quaternion (1 + dot, cross), once normalised, is the rotation over the angle between the two
// directions. From (0,0,1) to (1,0,0) the dot is 0 and the cross is (0,1,0), which gives (1,0,1,0)
// / √2: 90 degrees about y.
Quaternion FromToRotation(const Vector3& from, const Vector3& to) {
    // A vector without length has no direction, and normalising it would divide by zero.
    if (glm::length(from) < 1e-9f || glm::length(to) < 1e-9f) return Platform::IdentityRotation();
    Vector3 a = glm::normalize(from), b = glm::normalize(to);
    float d = glm::dot(a, b);
    if (d > 0.999999f) return Platform::IdentityRotation();
    // For opposite directions 1 + d and the cross product both go to zero, so the formula below
    // has nothing to normalise. Any perpendicular axis serves for the half turn; when the first
    // direction lies along x, the cross with x vanishes and y is used instead.
    if (d < -0.999999f) {
        Vector3 axis = glm::cross(a, Vector3(1, 0, 0));
        if (glm::length(axis) < 1e-3f) axis = glm::cross(a, Vector3(0, 1, 0));
        return glm::angleAxis(glm::pi<float>(), glm::normalize(axis));
    }
    Vector3 c = glm::cross(a, b);
    return glm::normalize(Quaternion(1 + d, c.x, c.y, c.z));
}

// --- Connector ---

Connector& Connector::Create(Platform::SceneObject& parent, const std::string& name, ConnectorType type) {
    Platform::SceneObject& o = parent.GetEngine().CreateObject(name, &parent.GetTransform());
    o.SetLayer(ProductEditorLayers::Connector);
    auto& box = o.AddComponent<Platform::BoxCollider>();
    box.SetSize(Vector3(kHandleSize));
    Connector& c = o.AddComponent<Connector>();
    c.Type = type;
    // Kept so that SetColor can recolour the handle later through the same material.
    c.material_ = HandleMaterial(c.color_);
    Visual(o, ProductEditorLayers::Connector, kHandleSize, c.material_);
    return c;
}

const std::string& Connector::Name() const { return Object().Name(); }

Vector3 Connector::Position() const { return GetTransform().LocalPosition(); }

void Connector::SetColor(Platform::Color c) {
    color_ = c;
    if (material_) material_->setColor(c);
}

// Worked out anew on each call, so an id stored before a move may no longer find the handle.
// EditController::Watch carries stored ids along.
std::string Connector::uniqueID() const { return PosRot::MakeID(Position(), Rotation()); }

void Connector::SetPosition(const void* sender, const Vector3& p) {
    // The transform is written before Changed is raised, because listeners read Position() and
    // uniqueID() back from the handle.
    GetTransform().SetLocalPosition(p);
    UpdateLines();
    Changed(sender);
}

void Connector::SetRotation(const void* sender, const Vector3& r) {
    // The angles are kept as given: reading them back from the quaternion could return other
    // numbers for the same rotation.
    rotation_ = r;
    GetTransform().SetLocalRotation(Platform::EulerDegrees(r.x, r.y, r.z));
    UpdateLines();
    Changed(sender);
}

void Connector::PoseAlteredByGizmo(const void* sender) {
    Quaternion q = GetTransform().LocalRotation();
    Quaternion was = Platform::EulerDegrees(rotation_.x, rotation_.y, rotation_.z);
    // q and -q are the same rotation, hence the absolute value. If the gizmo only moved the handle
    // the dot is about 1 and the typed angles stay; a turn of more than about 0.05 degrees
    // replaces them.
    if (std::abs(glm::dot(q, was)) < 0.9999999f) rotation_ = Platform::Gizmo::EulerDegreesOf(q);
    UpdateLines();
    Changed(sender);
}

// The rays follow the handle's own axes in both senses and see the EditTarget layer alone, so
// handles cannot be hit. With no hit the pose stays untouched and no change is raised.
bool Connector::Align() {
    Platform::Transform& t = GetTransform();
    const Vector3 origin = t.Position();
    const Vector3 dirs[6] = {t.Up(), -t.Up(), t.Right(), -t.Right(), t.Forward(), -t.Forward()};
    Platform::RaycastHit found;
    bool any = false;
    for (const Vector3& d : dirs) {
        Platform::RaycastHit hit;
        if (Platform::Physics::Raycast(origin, d, hit, Platform::Physics::kInfinity,
                                       Platform::LayerBit(ProductEditorLayers::EditTarget))) {
            found = hit;  // the last that hits wins
            any = true;
        }
    }
    if (!any) {
        if (Messenger* m = Messenger::Instance()) m->AddNotification("Align failed, couldn't find suitable surface.");
        Platform::Log::Info("[Connector.Align] no surface around " + Name());
        return false;
    }
    // The multiplication on the left applies the turn in world space, the space of the ray and the
    // hit.
    t.SetRotation(FromToRotation(t.Up(), found.normal) * t.Rotation());
    t.SetPosition(found.point);
    // The world rotation was written directly, so the local angles have to be read back or
    // uniqueID would still describe the old pose.
    rotation_ = Platform::Gizmo::EulerDegreesOf(t.LocalRotation());
    UpdateLines();
    Changed(this);
    return true;
}

// Does not raise ConnectorChanged, so loading stays quiet; AddNewSubConnector raises it for a
// point the user adds. The engine holds the object, and the list keeps a plain pointer.
SubConnector* Connector::AddExistingSubConnector(const Vector3& localPosition) {
    Platform::SceneObject& o = Object().GetEngine().CreateObject("SubConnector", &GetTransform());
    o.SetLayer(ProductEditorLayers::SubConnector);
    // Makes the handle 0.7 × 0.04 = 0.028 m wide, smaller than its parent's cube.
    o.GetTransform().SetLocalScale(Vector3(0.7f));
    o.GetTransform().SetLocalPosition(localPosition);
    auto& box = o.AddComponent<Platform::BoxCollider>();
    box.SetSize(Vector3(kHandleSize));
    SubConnector& sc = o.AddComponent<SubConnector>();
    sc.Parent = this;
    Visual(o, ProductEditorLayers::SubConnector, kHandleSize, HandleMaterial(kSubConnectorColor));
    // The line from the parent: a thin bar, no collider, on a layer rays skip.
    Platform::SceneObject& line = Platform::Primitives::CreateCube(Object().GetEngine(), "SubConnector Line");
    // A child of the Connector and not of the SubConnector, so the 0.7 scale does not reach it and
    // UpdateLine can place it in the parent's space.
    line.GetTransform().SetParent(&GetTransform(), false);
    line.SetLayer(Platform::Layers::IgnoreRaycast);
    line.GetComponent<Platform::MeshRenderer>()->SetMaterial(HandleMaterial(kSubConnectorColor));
    sc.line_ = &line;
    SubConnectors.push_back(&sc);
    sc.UpdateLine();
    return &sc;
}

SubConnector* Connector::AddNewSubConnector() {
    SubConnector* sc = AddExistingSubConnector({0.1f, 0, 0});
    if (auto* g = Platform::Gizmo::TransformGizmo::Current()) g->Select(&sc->Object());
    Changed(this);
    return sc;
}

// An unknown or null pointer ends at the search, before it is used. The point leaves the list
// before anything is destroyed, so UpdateLines and listeners no longer meet it.
void Connector::RemoveSubConnector(SubConnector* sc) {
    auto it = std::find(SubConnectors.begin(), SubConnectors.end(), sc);
    if (it == SubConnectors.end()) return;
    SubConnectors.erase(it);
    // Moves the selection to the parent before the selected object is destroyed.
    if (auto* g = Platform::Gizmo::TransformGizmo::Current()) g->Select(&Object());
    if (sc->line_ && !sc->line_->IsDestroyed()) Object().GetEngine().Destroy(*sc->line_);
    Object().GetEngine().Destroy(sc->Object());
    Changed(this);
}

void Connector::ShowSubConnectors() {
    for (SubConnector* sc : SubConnectors) {
        // Handle and line are siblings, so hiding or showing one does not affect the other.
        sc->Object().SetActive(true);
        if (sc->line_) sc->line_->SetActive(true);
    }
}

void Connector::HideSubConnectors() {
    for (SubConnector* sc : SubConnectors) {
        sc->Object().SetActive(false);
        if (sc->line_) sc->line_->SetActive(false);
    }
}

void Connector::UpdateLines() {
    for (SubConnector* sc : SubConnectors) sc->UpdateLine();
}

// --- SubConnector ---

Vector3 SubConnector::Position() const { return GetTransform().LocalPosition(); }

void SubConnector::SetPosition(const void* sender, const Vector3& p) {
    GetTransform().SetLocalPosition(p);
    UpdateLine();
    // Listeners of this point hear first, then those of the whole connector.
    PositionChanged.Invoke(sender, this, p);
    if (Parent) Parent->Changed(sender);
}

// The bar lies along its own z axis with its centre halfway. For a point at (0.3, 0, 0.4) the
// length is 0.5, the centre (0.15, 0, 0.2) and the z scale 0.5.
void SubConnector::UpdateLine() {
    if (!line_ || line_->IsDestroyed()) return;
    Vector3 p = Position();
    float length = glm::length(p);
    Platform::Transform& t = line_->GetTransform();
    t.SetLocalPosition(p * 0.5f);
    // A point on the parent's origin gives no direction, so the bar keeps to z; the minimum length
    // below keeps its scale above zero.
    t.SetLocalRotation(FromToRotation({0, 0, 1}, length > 1e-6f ? p : Vector3(0, 0, 1)));
    t.SetLocalScale({0.006f, 0.006f, std::max(length, 1e-4f)});
}
