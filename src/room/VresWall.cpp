// A wall of a room built from an outline, and the visibility of its thickness pieces.
#include "room/SubAreaBuilder.h"

#include <cmath>

#include "core/Layers.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"

using Platform::Vector3;

namespace Velto {

namespace {
// A ray reaches the wall's centre and a little beyond, so that the hit is found even when the
// centre lies exactly on the surface.
constexpr float kRayOvershoot = 0.2f;
}  // namespace

WallGeometry& VresWall::Geometry() {
    geometry_.transform = &GetTransform();
    return geometry_;
}

void VresWall::Init(Platform::MeshFilter& p_meshFilter, std::array<VresWall*, 2> p_connections) {
    if (Platform::Camera* main = Platform::Camera::Main()) cam = main->MakeRef<Platform::Camera>();
    meshHelper = RoomMeshHelper();
    meshFilter = p_meshFilter.MakeRef<Platform::MeshFilter>();
    for (size_t i = 0; i < 2; ++i)
        connectionWalls[i] = p_connections[i] ? p_connections[i]->MakeRef<VresWall>() : Platform::Ref<VresWall>();

    std::array<Vector3, 4> quad = GetCoordinates();
    geometry_ = WallGeometry::FromQuad(quad);
    geometry_.right = _right;
    geometry_.forward = GetForward();
    geometry_.previous = p_connections[0] ? &p_connections[0]->geometry_ : nullptr;
    geometry_.next = p_connections[1] ? &p_connections[1]->geometry_ : nullptr;
    Geometry();

    if (!listening_) {
        ArvoTools::GlobalEvents::GlobalEventsManager::AddListener<CameraMovedEvent>(this, &VresWall::UpdateWalls);
        listening_ = true;
    }
}

void VresWall::CreateThickWalls() {
    SubAreaBuilder* builder = SubAreaBuilder::Instance();
    Platform::Engine& engine = Object().GetEngine();
    std::array<Vector3, 4> quad = GetCoordinates();
    WallGeometry& wall = Geometry();
    // The neighbours may have been re-initialised since; their quads are final by now.
    Platform::SceneObject& floorPiece = meshHelper.CreateFloorThickPart(engine, quad, wall);
    Platform::SceneObject& ceiling = meshHelper.CreateCeilingThickPart(engine, quad, wall);
    Platform::SceneObject& cap = meshHelper.CreateWallThickPart(engine, quad, wall);
    _floorPiece = floorPiece.MakeRef();
    _ceiling = ceiling.MakeRef();
    _innerwall = cap.MakeRef();
    if (builder) {
        builder->ApplyVresMaterialsForThickPieces(false, cap, true);
        builder->ApplyVresMaterialsForThickPieces(true, ceiling, true);
        builder->ApplyVresMaterialsForThickPieces(true, floorPiece, true);
    }
    RenderInnerwall();
    RenderWallAndCeiling();
}

void VresWall::UpdateWalls(CameraMovedEvent& /*e*/) {
    RenderInnerwall();
    RenderWallAndCeiling();
}

int VresWall::CountHitsFromCamera(const VresWall& wall) const {
    // The camera remembered at Init while it still draws; else whichever is main now (a
    // screenshot or preview camera may have taken over).
    Platform::Camera* camera = cam.Get();
    if (!camera || !camera->IsActiveAndEnabled()) camera = Platform::Camera::Main();
    if (!camera) return 0;
    const Vector3 origin = camera->GetTransform().Position();
    const Vector3 d = wall.GetCenter() - origin;
    const float length = glm::length(d);
    if (!(length > 1e-6f) || !std::isfinite(length)) return 0;
    const auto hits = Platform::Physics::RaycastAll(Platform::Ray{origin, d / length}, length + kRayOvershoot,
                                                    Platform::LayerBit(Velto::Layers::Surface));
    int count = 0;
    for (const Platform::RaycastHit& hit : hits)
        if (hit.collider && &hit.collider->Object() == &wall.Object()) ++count;
    return count;
}

void VresWall::RenderInnerwall() {
    Platform::SceneObject* cap = _innerwall.Get();
    if (!cap) return;
    int total = CountHitsFromCamera(*this);
    if (VresWall* previous = RightConnection()) total += CountHitsFromCamera(*previous);
    cap->SetActive(total == 1);
}

void VresWall::RenderWallAndCeiling() {
    Platform::SceneObject* ceiling = _ceiling.Get();
    if (!ceiling) return;
    ceiling->SetActive(CountHitsFromCamera(*this) > 0);
}

Vector3 VresWall::GetForward() const {
    Vector3 f = glm::cross(_right, Vector3(0, 1, 0));
    float len = glm::length(f);
    return len > 1e-12f ? f / len : Vector3(0.0f);
}

std::array<Vector3, 4> VresWall::GetCoordinates() const {
    std::array<Vector3, 4> quad{};
    Platform::MeshFilter* filter = meshFilter.Get();
    if (!filter) filter = Object().GetComponent<Platform::MeshFilter>();
    if (!filter || !filter->mesh) return quad;
    const auto& v = filter->mesh->GetVertices();
    for (size_t i = 0; i < 4 && i < v.size(); ++i) quad[i] = v[i];
    return quad;
}

Vector3 VresWall::GetCenter() const {
    std::array<Vector3, 4> quad = GetCoordinates();
    Vector3 sum(0.0f);
    for (const Vector3& p : quad) sum += GetTransform().TransformPoint(p);
    return sum * 0.25f;
}

void VresWall::OnDestroy() {
    if (listening_) {
        ArvoTools::GlobalEvents::GlobalEventsManager::RemoveListener<CameraMovedEvent>(this, &VresWall::UpdateWalls);
        listening_ = false;
    }
}

// A wall destroyed before it ever woke gets no OnDestroy; the listener must still go.
VresWall::~VresWall() { OnDestroy(); }

}  // namespace Velto
