/*
 * Turns a sub-area record into a standing room, drops it into place and hands over its
 * configuration. BuildSubArea makes the room object with its Data first, since the materials and
 * the box template ask CurrentSubAreaData for the room type. The geometry comes from a cleaned
 * outline, or from a scaled box when the outline cannot be used. The drop runs as waits and tweens
 * under one token in buildRoutine_ and ends in FinishBuild; a new build kills the old token.
 * Surfaces reads the room back through the stored refs.
 */
#include "room/SubAreaBuilder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/Layers.h"
#include "geometry/GeometryHelper.h"
#include "geometry/OutlineSettings.h"
#include "geometry/Triangulator.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/Templates.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ShaderWarmUp.h"
#include "room/RoomTemplates.h"
#include "room/RoomTextures.h"
#include "session/CentralManager.h"

using ArvoTools::GlobalEvents::GlobalEventsManager;
using Platform::SceneObject;
using Platform::Vector2;
using Platform::Vector3;

namespace Velto {

namespace {

constexpr const char* kShader = "echoLogin/KVLIT";
constexpr float kMinRoomSideMm = 300.0f;   // a side shorter than this is no room
constexpr float kMinAreaMm2 = 100000.0f;   // 0.1 m²

// Easing of the drop's settle: overshoots and rings out (an elastic ease-out).
float ElasticOut(float t) {
    // The two ends are pinned because the formula leaves a small rest at 1 (about 1.0005). In
    // between it passes the target early: at t = 0.1 it is 0.5 * sin(30 degrees) + 1 = 1.25, and
    // the swing halves with every further 0.1.
    if (t <= 0.0f) return 0.0f;
    if (t >= 1.0f) return 1.0f;
    constexpr float c4 = 2.0f * std::numbers::pi_v<float> / 3.0f;
    return std::pow(2.0f, -10.0f * t) * std::sin((t * 10.0f - 0.75f) * c4) + 1.0f;
}

double Cross(const Vector2& o, const Vector2& a, const Vector2& b) {
    // Twice the signed area of the triangle o, a, b; zero when the three lie in one line. Computed
    // in double because products of millimetre coordinates outgrow the digits of a float.
    return (static_cast<double>(a.x) - o.x) * (static_cast<double>(b.y) - o.y) -
           (static_cast<double>(a.y) - o.y) * (static_cast<double>(b.x) - o.x);
}

// Shoelace sum over the closed outline, the last point joined to the first. Positive when the
// points run counter-clockwise in x and y: (0,0), (1000,0), (1000,1000), (0,1000) gives +1000000
// mm². UsableOutline uses the sign for the direction and the size for the area limit.
double SignedArea(const std::vector<Vector2>& p) {
    double a = 0;
    for (size_t i = 0, n = p.size(); i < n; ++i) {
        const Vector2& q = p[i];
        const Vector2& r = p[(i + 1) % n];
        a += static_cast<double>(q.x) * r.y - static_cast<double>(r.x) * q.y;
    }
    return a * 0.5;
}

// Both limits are inclusive; NaN and infinity fail, so a bad record value takes the caller's
// fallback.
bool ValidSize(float v, float min, float max) { return std::isfinite(v) && v >= min && v <= max; }

// Sizes (mm) of a room of this type when its record gives none that can be built.
Vector3 DefaultSizeMm(Data::SubAreaType type) {
    // Width, height and depth as x, y, z. The default case serves bathrooms and unknown types
    // alike.
    switch (type) {
        case Data::SubAreaType::Kitchen: return {3000, 2600, 2400};
        case Data::SubAreaType::Toilet: return {900, 2600, 1300};
        default: return {2400, 2600, 2100};
    }
}

// Texture coordinates in metres along the surface, so that a texture covers one square metre
// wherever it is: walls continue their pattern round the room's corners.
void WallUV(Platform::Mesh& mesh, float startU) {
    const auto& v = mesh.GetVertices();
    // Relies on the corner order start-floor, start-ceiling, end-floor, end-ceiling. The length is
    // measured in x and z only, and v is the height: a 3 m wall with startU 0 runs from u 0 to 3,
    // and the next wall starts at 3.
    if (v.size() != 4) return;
    const float length = glm::length(Vector2(v[2].x - v[0].x, v[2].z - v[0].z));
    mesh.SetUV({{startU, v[0].y}, {startU, v[1].y}, {startU + length, v[2].y}, {startU + length, v[3].y}});
}

void PlanarUV(Platform::Mesh& mesh) {
    std::vector<Vector2> uv;
    uv.reserve(mesh.GetVertexCount());
    // Floor and ceiling corners above one another get the same coordinates, since the height is
    // left out.
    for (const Vector3& p : mesh.GetVertices()) uv.emplace_back(p.x, p.z);
    mesh.SetUV(std::move(uv));
}

// Per face of an axis-aligned box: the two axes along it, in metres of the scaled box.
void BoxUV(Platform::Mesh& mesh, const Vector3& size) {
    const auto& v = mesh.GetVertices();
    const auto& n = mesh.GetNormals();
    // The normals choose the axes below, one for each vertex, so a mesh without matching normals
    // keeps the coordinates it has.
    if (n.size() != v.size()) return;
    std::vector<Vector2> uv(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        const Vector3 a = glm::abs(n[i]);
        // The vertices are those of the unit box and the scale sits on the transform, so the size
        // is multiplied in here. A room 3 m wide has floor u from -1.5 to 1.5. Only the absolute
        // normal counts, so it does not matter that the box was turned inside out before.
        const Vector3 p = v[i] * size;
        if (a.y >= a.x && a.y >= a.z) uv[i] = {p.x, p.z};
        else if (a.x >= a.z) uv[i] = {p.z, p.y};
        else uv[i] = {p.x, p.y};
    }
    mesh.SetUV(std::move(uv));
}

void SetSurfaceFloats(Platform::Material& m) {
    m.SetFloat("_Glossiness", 1.0f);
    m.SetFloat("_Metallic", 0.624f);
    m.SetFloat("_SpecularHighlights", 1.0f);
    m.SetFloat("_GlossyReflections", 0.0f);
    m.SetColor("_EchoColor", Platform::Color(0.713f, 0.713f, 0.713f, 1.0f));
}

void SetTextures(Platform::Material& m, const TextureSet& set) {
    m.SetTexture("_MainTex", set.albedo);
    m.SetTexture("_SpecTex", set.reflection);
    m.SetTexture("_GlossTex", set.gloss);
}

// A wall, ceiling or floor: the room's surface settings with one texture set.
void SetSurfaceLook(Platform::Material& m, const TextureSet& set) {
    SetSurfaceFloats(m);
    SetTextures(m, set);
}

// The thickness pieces of walls and floor: the surface settings with the one "contrecte" texture.
void SetThickLook(Platform::Material& m, const std::shared_ptr<Platform::Texture>& contrecte) {
    SetSurfaceFloats(m);
    // Only the main texture is set; the specular and gloss slots stay as the new material has
    // them.
    m.SetTexture("_MainTex", contrecte);
}

std::shared_ptr<Platform::Material> NewRoomMaterial() {
    auto m = Platform::Material::Create(kShader);
    m->DisableKeyword("ECHO_MC_CULLER_ON");
    m->EnableKeyword("ECHO_MC_SPEC_ON");
    m->DisableKeyword("ECHO_MC_REFLECT_ON");
    return m;
}

void AddMeshColliderOnce(SceneObject& object) {
    // Floor and ceiling already come with a collider from the mesh helper while wall quads do not,
    // and both kinds pass through here. Without the check the former would get a second one.
    if (object.GetComponent<Platform::MeshCollider>()) return;
    auto* filter = object.GetComponent<Platform::MeshFilter>();
    object.AddComponent<Platform::MeshCollider>().SetMesh(filter ? filter->mesh : nullptr);
}

std::string Describe(const Vector2& p) { return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")"; }

}  // namespace

// --- Lifecycle --------------------------------------------------------------------------------

void SubAreaBuilder::Awake() {
    // Sets that were assigned beforehand are kept. Only the albedo is looked at, so a set with an
    // albedo but without its other maps counts as given and is not completed.
    if (!kitchenFloorTexture.albedo) kitchenFloorTexture = RoomTextures::LoadSet("kitchen_floor");
    if (!kitchenWallCeilingSet.albedo) kitchenWallCeilingSet = RoomTextures::LoadSet("kitchen_wall");
    if (!bathroomToiletFloorTexture.albedo) bathroomToiletFloorTexture = RoomTextures::LoadSet("bathroom_floor");
    if (!bathroomToiletWallCeilingSet.albedo) bathroomToiletWallCeilingSet = RoomTextures::LoadSet("bathroom_wall");
    if (!contrecteTexture) contrecteTexture = RoomTextures::Load("contrecte");
}

// The waiting callbacks hold a plain pointer to this builder and check the token before using it,
// so the token must be dead before the builder goes.
void SubAreaBuilder::OnDestroy() { StopBuildRoutine(); }

Platform::Transform* SubAreaBuilder::Geometry() const { return geometry_.Get(); }

// The record of the room being built wins over the manager's selection, so a build from a copy is
// finished by its own type. The pointer is borrowed from the room object or the manager; do not
// keep it across a build. Null when there is neither.
const Data::SubAreaData* SubAreaBuilder::CurrentSubAreaData() const {
    if (RoomObject* room = currentSubArea_.Get(); room && room->Data) return room->Data.get();
    if (CentralManager* manager = CentralManager::Instance(); manager && manager->HasSubArea())
        return manager->SelectedSubArea().get();
    return nullptr;
}

// --- Building ---------------------------------------------------------------------------------

void SubAreaBuilder::BuildSubArea(const Data::SubAreaData& p_data, BuildCallback p_callback) {
    // The copy is a new object, so it is not the manager's selected sub-area even when the values
    // are equal; FinishBuild then writes the spawn position to both.
    BuildSubArea(std::make_shared<Data::SubAreaData>(p_data), std::move(p_callback));
}

void SubAreaBuilder::BuildSubArea(std::shared_ptr<Data::SubAreaData> p_data, BuildCallback p_callback) {
    // With no record the standing room is left alone and the callback is not called.
    if (!p_data) {
        Platform::Log::Warning("[SubAreaBuilder.BuildSubArea] no sub-area given; nothing built");
        return;
    }
    Platform::Engine& engine = Object().GetEngine();
    const Data::SubAreaData& data = *p_data;

    // 1. One room at a time.
    if (RoomObject* previous = currentSubArea_.Get()) {
        // The old room is only marked here and goes at the end of the frame. Its products are
        // removed by the hook, and only when there was a room before.
        engine.Destroy(previous->Object());
        if (RoomHooks::removeAllProducts) RoomHooks::removeAllProducts();
        else Platform::Log::Debug("[SubAreaBuilder.BuildSubArea] no product controller: no products to remove");
    }
    // The old objects still exist during this frame, so the refs have to be dropped by hand.
    // BuildBoxedArea sets neither walls_ nor floor_ nor ceiling_; left over from an outline room,
    // they would make Surfaces list the old room instead of the box.
    currentSubArea_.Reset();
    floor_.Reset();
    ceiling_.Reset();
    geometry_.Reset();
    reflectionProbe_.Reset();
    walls_.clear();

    // 2.
    GlobalEventsManager::Raise(TotalPriceChangedEvent{});

    // 3. The room object.
    SceneObject* roomObject = Platform::Templates::Instance().Instantiate(engine, "SubArea", &GetTransform());
    // A missing template, or one without a RoomObject on it, still gives a usable room: the checks
    // here and below make sure that room is not null from then on.
    if (!roomObject) {
        Platform::Log::Error("[SubAreaBuilder.BuildSubArea] no template \"SubArea\" registered; using a stand-in");
        roomObject = &engine.CreateObject("SubArea", &GetTransform());
    }
    RoomObject* room = roomObject->GetComponent<RoomObject>();
    if (!room) room = &roomObject->AddComponent<PlaceholderRoomObject>();
    const std::string name = data.DisplayName();
    roomObject->SetName(name + " - " + name);
    // Set before any geometry is made: from here CurrentSubAreaData answers with this record, and
    // the wall materials and the box template depend on it.
    room->Data = p_data;
    currentSubArea_ = room->MakeRef<RoomObject>();
    Platform::Transform& roomTransform = roomObject->GetTransform();

    // 4. Geometry from the outline, or the boxed template. Outside data: what cannot be built
    // as given falls back, with a line naming the sub-area.
    Vector3 sizeMm = data.Dimensions;
    const Vector3 fallback = DefaultSizeMm(data.Type);
    Platform::Transform* geometry = nullptr;
    float lightHeight = 0;
    if (data.HasAreaPoints) {
        std::string reason;
        std::vector<Vector2> outline = UsableOutline(data.AreaPoints, &reason);
        float height = data.AreaHeight;
        // The outline's own height is accepted from 1 mm up, but a replacement from Dimensions
        // must reach the 300 mm of a real room. For a kitchen with an AreaHeight of 0 and a
        // Dimensions.y of 0 the result is the type's 2600 mm.
        if (!ValidSize(height, 1.0f, kMaxHeightMm)) {
            float alternative = ValidSize(data.Dimensions.y, kMinRoomSideMm, kMaxHeightMm) ? data.Dimensions.y
                                                                                           : fallback.y;
            Platform::Log::Warning("[SubAreaBuilder.BuildSubArea] sub-area " + data.ID + ": room height " +
                                   std::to_string(height) + " mm cannot be built; using " +
                                   std::to_string(alternative) + " mm");
            height = alternative;
        }
        if (!outline.empty()) {
            geometry = &CreateVresWithCoordinates(height, outline);
            // Half a metre below the ceiling: a height of 2600 mm puts the light at 2.1 m.
            lightHeight = height / 1000.0f - 0.5f;
            Vector3 extent = GeometryHelper::GetBoundingBox(outline, height);
            // The outline alone shapes the room here. Dimensions that are given stay as they are,
            // even where they differ from the plan, and only unusable axes take the extent of its
            // bounding box.
            for (int i = 0; i < 3; ++i)
                if (!ValidSize(sizeMm[i], 1.0f, kMaxOutlineMm)) sizeMm[i] = extent[i];
        } else {
            Platform::Log::Warning("[SubAreaBuilder.BuildSubArea] sub-area " + data.ID + " (" + name +
                                   "): floor plan unusable (" + reason + "); building the boxed template instead");
        }
    }
    if (!geometry) {
        // Each axis is judged on its own, the height (i == 1) against its own maximum. A toilet
        // with a width of 200 mm becomes 900 mm wide and keeps its other sides if those are valid.
        for (int i = 0; i < 3; ++i)
            if (!ValidSize(sizeMm[i], kMinRoomSideMm, i == 1 ? kMaxHeightMm : kMaxOutlineMm)) sizeMm[i] = fallback[i];
        const Vector3 size = sizeMm / 1000.0f;
        geometry = &BuildBoxedArea(size);
        lightHeight = size.y - 0.5f;
    }

    // 5.-7.
    CreatePointLight(Vector3(0, lightHeight, 0), &roomTransform);
    // The geometry was made below the builder; moved below the room object, it goes when that is
    // destroyed.
    geometry->SetParent(&roomTransform, true);
    geometry_ = Platform::Ref<Platform::Transform>(geometry, geometry->Object().Token());
    CreateReflectionProbe(roomTransform, sizeMm);

    // 8.
    GlobalEventsManager::Raise(SubAreaBuildEvent(sizeMm / 1000.0f));

    // 9.
    StopBuildRoutine();
    // Has to follow the geometry, because it reaches the floor through floor_. A boxed room has no
    // floor_ and keeps the finish of its template.
    LoadSelectedFloorTexture();
    // The room hangs out of sight before it drops: its looks are prepared for the driver then.
    Platform::ShaderWarmUp::Of(engine).AddObjects(*roomObject);
    // Comes last, as it takes the geometry's present local position as the resting place and then
    // lifts it.
    StartBuildRoutine(*geometry, std::move(p_callback));
}

// Gives two points for each corner: floor points at even indices, ceiling points at odd ones. The
// outline's y becomes z, so (1000, 2000) with height 2600 gives (1000, 0, 2000) and (1000, 2600,
// 2000). CreateVresWithCoordinates counts on this order.
std::vector<Vector3> SubAreaBuilder::AddHeightCoordinates(std::span<const Vector2> p_points, float p_height) {
    std::vector<Vector3> out;
    out.reserve(p_points.size() * 2);
    for (const Vector2& p : p_points) {
        out.emplace_back(p.x, 0.0f, p.y);
        out.emplace_back(p.x, p_height, p.y);
    }
    return out;
}

// Returns the cleaned outline in millimetres, clockwise and with a real turn at every corner, or
// an empty list with the cause in p_reason, which may be null. The later wall code depends on
// these properties, so the order is: clean, count, triangulate, then orient.
std::vector<Vector2> SubAreaBuilder::UsableOutline(std::span<const Vector2> p_pointsMm, std::string* p_reason) {
    auto fail = [&](std::string why) {
        if (p_reason) *p_reason = std::move(why);
        return std::vector<Vector2>{};
    };
    const size_t maxPoints = OutlineSettings::Active().maxOutlinePoints;
    // This limit is for the raw points and keeps the passes below bounded; the limit on corners is
    // checked after the cleaning, so a plan with many points along straight walls can still pass.
    if (p_pointsMm.size() > maxPoints)
        return fail(std::to_string(p_pointsMm.size()) + " points, more than the " + std::to_string(maxPoints) +
                    " an outline may have");
    std::vector<Vector2> pts;
    pts.reserve(p_pointsMm.size());
    for (const Vector2& p : p_pointsMm) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return fail("a point is not a number");
        if (std::abs(p.x) > kMaxOutlineMm || std::abs(p.y) > kMaxOutlineMm)
            return fail("point " + Describe(p) + " lies beyond " + std::to_string(kMaxOutlineMm / 1000) + " m");
        // Repeated points (within 1 mm) make zero-length walls.
        if (!pts.empty() && glm::length(p - pts.back()) < 1.0f) continue;
        pts.push_back(p);
    }
    while (pts.size() > 1 && glm::length(pts.front() - pts.back()) < 1.0f) pts.pop_back();
    // Straight runs and spikes: a corner without a turn gives two walls in one line, whose
    // mitre cannot be computed; drop such corners until every corner turns.
    for (bool changed = true; changed && pts.size() >= 3;) {
        changed = false;
        for (size_t i = 0; i < pts.size() && pts.size() >= 3; ++i) {
            const Vector2& a = pts[(i + pts.size() - 1) % pts.size()];
            const Vector2& b = pts[i];
            const Vector2& c = pts[(i + 1) % pts.size()];
            double lab = glm::length(b - a), lbc = glm::length(c - b);
            // The cross product over both lengths is the sine of the turn, so corners within about
            // 0.006 degrees of straight are dropped: between two 1 m walls that is 0.1 mm off the
            // line. A spike that folds back has sine 0 too. When its tip goes, two equal points
            // may remain; their length is 0, and the <= lets the next pass drop one.
            if (std::abs(Cross(a, b, c)) <= 1e-4 * lab * lbc) {
                pts.erase(pts.begin() + static_cast<std::ptrdiff_t>(i));
                changed = true;
                // The erase ends the life of a, b and c and changes the neighbours' angles, so the
                // search starts again from the first corner. It ends because each round removes a
                // point.
                break;
            }
        }
    }
    if (pts.size() < 3) return fail("fewer than three corners");
    if (pts.size() > kMaxRoomCorners)
        return fail(std::to_string(pts.size()) + " corners, more than the " + std::to_string(kMaxRoomCorners) +
                    " a room may have");
    // Crossing, touching or folded walls: the floor's own triangulation tells (a sweep, so a
    // long outline costs n log n).
    Triangulator triangulator;
    triangulator.SetMaxPoints(maxPoints);
    // An empty result is taken as an outline that cannot be filled; the triangulator's own message
    // is preferred when it has one.
    if (triangulator.Triangulate(pts).empty())
        return fail(triangulator.LastError().empty() ? std::string("the walls cross") : triangulator.LastError());
    // The size is tested without its sign, and only then does the sign decide whether the points
    // are reversed. A square given as (0,0), (1000,0), (1000,1000), (0,1000) has a positive area
    // and is turned round.
    const double area = SignedArea(pts);
    if (std::abs(area) < kMinAreaMm2) return fail("no floor area");
    // Walls face -forward, which is into the room when the outline runs clockwise from above.
    if (area > 0) std::reverse(pts.begin(), pts.end());
    return pts;
}

// Expects an outline as UsableOutline returns it, in millimetres, and builds in metres. All walls
// are made first, then floor and ceiling, then the walls learn their neighbours, and only then are
// the thickness pieces made. Returns the root that holds it all.
Platform::Transform& SubAreaBuilder::CreateVresWithCoordinates(float p_heightMm, std::span<const Vector2> p_pointsMm) {
    Platform::Engine& engine = Object().GetEngine();
    SceneObject& root = engine.CreateObject("", &GetTransform());
    Platform::Transform& rootTransform = root.GetTransform();
    const std::vector<Vector3> points = AddHeightCoordinates(p_pointsMm, p_heightMm);
    const size_t count = points.size();
    // Wall queries while the room is built: the colliders do not move in between.
    const bool autoSync = Platform::Physics::autoSyncTransforms;
    // The old setting is kept in autoSync and put back after the last thick wall; an early return
    // added in between would leave the syncing off for everyone.
    Platform::Physics::autoSyncTransforms = false;

    std::vector<VresWall*> walls;
    walls.reserve(count / 2);
    float u = 0;
    // i is the ceiling point of the wall's start corner, so each step of 2 is one wall. With four
    // corners count is 8: i = 5 ends at points 6 and 7, while i = 7 has no points after it and
    // closes the ring with points 0 and 1.
    for (size_t i = 1; i < count; i += 2) {
        std::array<Vector3, 4> quad;
        quad[0] = points[i - 1] / 1000.0f;
        quad[1] = points[i] / 1000.0f;
        if (i + 2 < count) {
            quad[2] = points[i + 1] / 1000.0f;
            quad[3] = points[i + 2] / 1000.0f;
        } else {
            quad[2] = points[0] / 1000.0f;
            quad[3] = points[1] / 1000.0f;
        }
        SceneObject& object = meshHelper.GenerateMeshWith4Coordinates(engine, quad);
        auto* filter = object.GetComponent<Platform::MeshFilter>();
        // u is the length of the walls so far; it is raised only after this wall has taken it as
        // its start.
        WallUV(*filter->mesh, u);
        u += glm::length(quad[2] - quad[0]);
        VresWall& wall = object.AddComponent<VresWall>();
        Vector3 right = quad[2] - quad[0];
        float len = glm::length(right);
        // The direction runs along the floor edge from start to end. The +x fallback avoids a
        // division by zero for a wall without length.
        wall.SetRight(len > 0 ? right / len : Vector3(1, 0, 0));
        ApplyVresMaterial(true, object, false);
        // Numbered by point index, not by wall: four walls are Walls0, Walls2, Walls4 and Walls6.
        object.SetName("Walls" + std::to_string(i - 1));
        object.GetTransform().SetParent(&rootTransform, true);
        walls.push_back(&wall);
    }

    std::vector<Vector3> floorPoints, ceilingPoints;
    floorPoints.reserve(p_pointsMm.size());
    ceilingPoints.reserve(p_pointsMm.size());
    for (const Vector2& p : p_pointsMm) {
        floorPoints.emplace_back(p.x / 1000.0f, 0.0f, p.y / 1000.0f);
        ceilingPoints.emplace_back(p.x / 1000.0f, p_heightMm / 1000.0f, p.y / 1000.0f);
    }
    SceneObject& floorObject = meshHelper.GenerateMeshFromCoordinates(engine, floorPoints, false);
    PlanarUV(*floorObject.GetComponent<Platform::MeshFilter>()->mesh);
    floor_ = floorObject.MakeRef();
    floorObject.SetName("Floor");
    ApplyVresMaterial(false, floorObject, false);
    floorObject.GetTransform().SetParent(&rootTransform, true);

    SceneObject& ceilingObject = meshHelper.GenerateMeshFromCoordinates(engine, ceilingPoints, true);
    PlanarUV(*ceilingObject.GetComponent<Platform::MeshFilter>()->mesh);
    ceiling_ = ceilingObject.MakeRef();
    ApplyVresMaterial(true, ceilingObject, false);
    ceilingObject.SetName("ceiling");
    ceilingObject.GetTransform().SetParent(&rootTransform, true);

    const size_t n = walls.size();
    // Each wall gets the previous and the next one, wrapping at the ends: of four walls, the first
    // gets the fourth and the second. This needs a loop of its own because the next wall does not
    // exist yet while the quads are made.
    for (size_t i = 0; i < n; ++i)
        walls[i]->Init(*walls[i]->Object().GetComponent<Platform::MeshFilter>(),
                       {walls[(i + n - 1) % n], walls[(i + 1) % n]});
    // With automatic syncing off, the colliders would not yet be where the walls were placed; one
    // sync before the thickness pieces is enough for all their queries.
    Platform::Physics::SyncTransforms();
    for (VresWall* wall : walls) wall->CreateThickWalls();
    Platform::Physics::autoSyncTransforms = autoSync;

    // Kept in outline order, which Surfaces passes on to the products.
    walls_.clear();
    for (VresWall* wall : walls) walls_.push_back(wall->MakeRef<VresWall>());
    geometry_ = Platform::Ref<Platform::Transform>(&rootTransform, root.Token());
    return rootTransform;
}

// Takes the size in metres. The template is a unit box standing on the floor, so the size is
// simply its scale and the origin becomes the middle of the floor.
Platform::Transform& SubAreaBuilder::BuildBoxedArea(const Vector3& p_size) {
    Platform::Engine& engine = Object().GetEngine();
    const Data::SubAreaData* current = CurrentSubAreaData();
    const Data::SubAreaType type = current ? current->Type : Data::SubAreaType::Unknown;
    // No record, an unknown type and a bathroom all lead to the bathroom template.
    const std::string& templateName = type == Data::SubAreaType::Kitchen  ? kitchenTemplate
                                      : type == Data::SubAreaType::Toilet ? toiletTemplate
                                                                          : bathroomTemplate;
    SceneObject* box = Platform::Templates::Instance().Instantiate(engine, templateName, &GetTransform());
    if (!box) {
        Platform::Log::Error("[SubAreaBuilder.BuildBoxedArea] no template \"" + templateName +
                             "\" registered; an empty room object stands in");
        box = &engine.CreateObject("Subarea", &GetTransform());
    }
    box->SetName("Subarea");
    Platform::Transform& t = box->GetTransform();
    t.SetLocalScale(p_size);
    t.SetPosition(Vector3(0.0f));
    // Disabled, so it takes no part in collisions, but its presence matters: BoxedSurfaces
    // recognises a boxed room by it. The root of an outline room is made without one.
    box->AddComponent<Platform::BoxCollider>().SetEnabled(false);
    auto* filter = box->GetComponent<Platform::MeshFilter>();
    if (filter && filter->mesh) {
        // The template's box faces outwards; turned inside out it is seen from inside, and so
        // is what the collider offers to rays.
        GeometryHelper::InvertNormals(*filter->mesh);
        BoxUV(*filter->mesh, p_size);
        box->AddComponent<Platform::MeshCollider>().SetMesh(filter->mesh);
    }
    box->SetLayer(Velto::Layers::Surface);
    geometry_ = Platform::Ref<Platform::Transform>(&t, box->Token());
    return t;
}

// --- Build animation --------------------------------------------------------------------------

void SubAreaBuilder::StopBuildRoutine() {
    // The callbacks already queued share this token and return when they find it dead. The running
    // tween is cancelled as well, and the fresh BuildRoutine clears the active mark. Harmless to
    // call when nothing runs.
    if (buildRoutine_.token) buildRoutine_.token->alive = false;
    Platform::Tween::Cancel(buildRoutine_.tween);
    buildRoutine_ = BuildRoutine{};
}

// Lifts the geometry at once and lets it fall by a chain of callbacks: 0.5 s hanging, 0.3 s
// falling, 0.5 s settling. FinishBuild is due 0.6 s after the fall begins, so about 1.1 s after
// this call, while the settle is still ringing out. If the geometry is gone when the wait ends,
// the chain stops and the callback is not called.
void SubAreaBuilder::StartBuildRoutine(Platform::Transform& geometry, BuildCallback callback) {
    buildRoutine_.active = true;
    auto token = std::make_shared<Platform::LifeToken>();
    buildRoutine_.token = token;
    Platform::Engine& engine = Object().GetEngine();
    Platform::Ref<Platform::Transform> target(&geometry, geometry.Object().Token());
    const Vector3 place = geometry.LocalPosition();
    geometry.SetLocalPosition(place + Vector3(0, kDropHeight, 0));

    engine.WaitSeconds(token, 0.5, [this, token, target, place, callback = std::move(callback)]() mutable {
        if (!token->alive) return;
        Platform::Transform* t = target.Get();
        if (!t) return;
        const Vector3 from = t->LocalPosition();
        // The fall aims at a point a fifth of place.y above the resting height. For place.y = 1
        // that is 1.2, and the settle then mixes from 1.2 to 1; at an ElasticOut of 1.25 the mix
        // goes past its end, to 0.95.
        const Vector3 over = place + Vector3(0, 0.2f * place.y, 0);
        // The handle is stored so that StopBuildRoutine can cancel the fall; the settle replaces
        // it with its own when it starts.
        buildRoutine_.tween = Platform::Tween::Run(
            token, 0.3f, Platform::Ease::Linear,
            [target, from, over](float k) {
                if (Platform::Transform* tt = target.Get()) tt->SetLocalPosition(glm::mix(from, over, k));
            },
            [this, token, target, over, place] {
                if (!token->alive) return;
                buildRoutine_.tween = Platform::Tween::Run(token, 0.5f, Platform::Ease::Linear, [target, over, place](float k) {
                    if (Platform::Transform* tt = target.Get())
                        tt->SetLocalPosition(glm::mix(over, place, ElasticOut(k)));
                });
            });
        // Timed from the start of the fall, not from the end of a tween. The callback is moved on
        // from lambda to lambda, which is why these are mutable.
        Object().GetEngine().WaitSeconds(token, 0.6, [this, token, callback = std::move(callback)]() mutable {
            if (!token->alive) return;
            FinishBuild(std::move(callback));
        });
    });
}

void SubAreaBuilder::FinishBuild(BuildCallback callback) {
    // Taken before anything else, because the calls below may start another build and replace
    // buildRoutine_; the copy tells this build from that one at the end.
    auto token = buildRoutine_.token;
    if (CentralManager* manager = CentralManager::Instance(); manager && manager->HasSubArea())
        manager->SelectedSubArea()->SpawnPos = FindSpawnPos();
    if (RoomObject* room = currentSubArea_.Get()) {
        // A room built from a copy has a record of its own that needs the position too; when it is
        // the selected sub-area itself, the write above has already done it. Both come before
        // LoadConfiguration, so the position is there when the products load.
        if (room->Data && (!CentralManager::Instance() || CentralManager::Instance()->SelectedSubArea() != room->Data))
            room->Data->SpawnPos = FindSpawnPos();
        room->LoadConfiguration(room->Data ? room->Data->ConfigurationData : nullptr);
    }
    if (RoomHooks::floorSelection) RoomHooks::floorSelection(bathroomToiletFloorTexture, kitchenFloorTexture);
    if (callback) callback();
    GlobalEventsManager::Raise(CameraMovedEvent{});
    // A callback may have started another build: that one owns the routine now.
    if (!token || !token->alive || buildRoutine_.token != token) return;
    // The routine counts as active until the end of this frame. The token is compared again there,
    // since a build started later in the frame must not have its mark cleared by this one.
    Object().GetEngine().WaitEndOfFrame(token, [this, token] {
        if (!token->alive || buildRoutine_.token != token) return;
        buildRoutine_.active = false;
    });
}

// --- Spawn position ---------------------------------------------------------------------------

Vector3 SubAreaBuilder::FindSpawnPos() {
    // Half extents: the probe box is 1 x 0.9 x 1 m. Centred at a height of 0.5 it reaches from
    // 0.05 to 0.95 m, so a floor at height 0 does not count as an obstacle.
    const Vector3 half(0.5f, 0.45f, 0.5f);
    const auto mask = Platform::LayerBit(Velto::Layers::Surface);
    auto free = [&](const Vector3& c) {
        return Platform::Physics::OverlapBox(c, half, Platform::IdentityRotation(), mask).empty();
    };
    Vector3 chosen(0, 0.5f, 0);
    if (!free(chosen)) {
        const Vector3 candidates[] = {{-1, 0.5f, -1}, {-1, 0.5f, 0}, {0, 0.5f, -1}, {0, 0.5f, 0}};
        // The middle is the answer when no place is free. It stands last in the list although it
        // has failed already, so the loop keeps it unless an earlier candidate fits.
        chosen = candidates[3];
        for (const Vector3& c : candidates)
            if (free(c)) {
                chosen = c;
                break;
            }
    }
    // Back from the centre of the probe box to the floor: (-1, 0.5, 0) becomes (-1, 0, 0).
    return chosen - Vector3(0, 0.5f, 0);
}

// --- Materials --------------------------------------------------------------------------------

void SubAreaBuilder::ApplyVresMaterial(bool p_isWallOrCeiling, SceneObject& p_object, bool p_renderBothSides) {
    p_object.SetLayer(Velto::Layers::Surface);
    AddMeshColliderOnce(p_object);
    // Every object gets a material of its own, so that SwapFloorTexture can change the floor
    // without touching walls or ceiling.
    auto material = NewRoomMaterial();
    material->SetFloat("_MyCullMode", p_renderBothSides ? 0.0f : 2.0f);
    SetSubAreaMaterial(*material, p_isWallOrCeiling);
    if (auto* renderer = p_object.GetComponent<Platform::MeshRenderer>()) {
        renderer->SetMaterial(material);
        renderer->castShadows = false;
    }
}

void SubAreaBuilder::ApplyVresMaterialsForThickPieces(bool /*p_isWallOrFloor*/, SceneObject& p_object,
                                                      bool p_renderBothSides) {
    // Unlike ApplyVresMaterial, this leaves the layer alone. The cull value for one-sided drawing
    // differs as well, 1 here and 2 there.
    AddMeshColliderOnce(p_object);
    auto material = NewRoomMaterial();
    material->SetFloat("_MyCullMode", p_renderBothSides ? 0.0f : 1.0f);
    SetThickMaterial(*material);
    material->SetTextureScale("_MainTex", Vector2(0.5f, 5.0f));
    if (auto* renderer = p_object.GetComponent<Platform::MeshRenderer>()) {
        renderer->SetMaterial(material);
        renderer->castShadows = false;
        renderer->receiveShadows = false;
        renderer->useReflectionProbes = false;
    }
}

void SubAreaBuilder::SetSubAreaMaterial(Platform::Material& p_material, bool p_isWallOrCeiling) {
    const Data::SubAreaData* current = CurrentSubAreaData();
    if (!current) {
        SetDefaultSubareaMat(p_material, p_isWallOrCeiling);
        return;
    }
    // Every type other than the kitchen takes the bathroom and toilet sets.
    const bool kitchen = current->Type == Data::SubAreaType::Kitchen;
    const TextureSet& set = kitchen ? (p_isWallOrCeiling ? kitchenWallCeilingSet : kitchenFloorTexture)
                                    : (p_isWallOrCeiling ? bathroomToiletWallCeilingSet : bathroomToiletFloorTexture);
    SetSurfaceLook(p_material, set);
}

void SubAreaBuilder::SetThickMaterial(Platform::Material& p_material) {
    // Without a current record the material keeps the plain state that NewRoomMaterial gave it.
    if (!CurrentSubAreaData()) return;
    SetThickLook(p_material, contrecteTexture);
}

void SubAreaBuilder::SetDefaultSubareaMat(Platform::Material& p_material, bool p_isWallOrCeiling) {
    SetSurfaceLook(p_material, p_isWallOrCeiling ? kitchenWallCeilingSet : kitchenFloorTexture);
}

void SubAreaBuilder::WarmUpSurfaces(Data::SubAreaType p_type) {
    const bool kitchen = p_type == Data::SubAreaType::Kitchen;
    std::vector<std::shared_ptr<Platform::Material>> surfaces;
    // Both floor sets are prepared whatever the type, because LoadSelectedFloorTexture may put
    // either on any room; walls and ceiling keep the set of their type.
    for (const TextureSet* set : {kitchen ? &kitchenWallCeilingSet : &bathroomToiletWallCeilingSet,
                                  &kitchenFloorTexture, &bathroomToiletFloorTexture}) {
        auto material = NewRoomMaterial();
        SetSurfaceLook(*material, *set);
        surfaces.push_back(std::move(material));
    }
    // SetThickMaterial's look, which it gives only once a room is chosen.
    auto thick = NewRoomMaterial();
    SetThickLook(*thick, contrecteTexture);
    Platform::ShaderWarmUp& warmUp = Platform::ShaderWarmUp::Of(Object().GetEngine());
    warmUp.AddMaterials(surfaces);
    // As ApplyVresMaterialsForThickPieces sets their renderers.
    warmUp.AddMaterials({thick}, false);
}

void SubAreaBuilder::SwapFloorTexture(const TextureSet& p_set) {
    // Changes the textures of the material in place and leaves its other settings. Without an
    // outline room there is no floor object and nothing happens.
    SceneObject* floorObject = floor_.Get();
    if (!floorObject) return;
    auto* renderer = floorObject->GetComponent<Platform::MeshRenderer>();
    if (!renderer || !renderer->GetMaterial()) return;
    SetTextures(*renderer->GetMaterial(), p_set);
}

void SubAreaBuilder::LoadSelectedFloorTexture() {
    const Data::SubAreaData* current = CurrentSubAreaData();
    // A room without a configuration gets the kitchen floor, whatever its type.
    if (!current || !current->ConfigurationData) {
        SwapFloorTexture(kitchenFloorTexture);
        return;
    }
    const std::optional<std::string>& choice = current->ConfigurationData->SelectedFloorTexture;
    // No choice, or a name not listed below, leaves the floor that ApplyVresMaterial chose by
    // type.
    if (!choice) return;
    if (*choice == "wood") SwapFloorTexture(kitchenFloorTexture);
    else if (*choice == "gray-medium") SwapFloorTexture(bathroomToiletFloorTexture);
}

// --- Light and reflection probe -----------------------------------------------------------------

SceneObject& SubAreaBuilder::CreatePointLight(const Vector3& p_position, Platform::Transform* p_parent) {
    SceneObject& light = Object().GetEngine().CreateObject("Light");
    // The position is set while the light has no parent, so it is meant in world space; a null
    // parent leaves it at the root.
    light.GetTransform().SetPosition(p_position);
    if (p_parent) light.GetTransform().SetParent(p_parent, true);
    auto& point = light.AddComponent<Platform::PointLight>();
    point.intensity = 1.0f;
    point.range = 10.0f;
    return light;
}

SceneObject& SubAreaBuilder::CreateReflectionProbe(Platform::Transform& p_parent, const Vector3& p_sizeMm) {
    SceneObject& object = Object().GetEngine().CreateObject("reflection probe", &p_parent);
    // The size arrives in millimetres and is kept in metres. The probe sits at half the room's
    // height: 1.3 m for 2600 mm.
    probeSize_ = p_sizeMm / 1000.0f;
    object.GetTransform().SetPosition(Vector3(0, p_sizeMm.y / 1000.0f * 0.5f, 0));
    auto& probe = object.AddComponent<Platform::ReflectionProbe>();
    probe.resolution = 512;
    reflectionProbe_ = probe.MakeRef<Platform::ReflectionProbe>();
    return object;
}

void SubAreaBuilder::UpdateReflectionCube() {
    if (Platform::ReflectionProbe* probe = reflectionProbe_.Get()) probe->RenderProbe();
}

// --- Surfaces for the products ----------------------------------------------------------------

std::vector<RoomSurface> SubAreaBuilder::Surfaces() const {
    // A snapshot taken through the present transforms: asked during the drop, it gives points at
    // the lifted height. Walls that have been destroyed are skipped.
    std::vector<RoomSurface> out;
    for (const auto& ref : walls_) {
        VresWall* wall = ref.Get();
        if (!wall) continue;
        RoomSurface s;
        s.kind = RoomSurface::Kind::Wall;
        s.object = wall->Object().MakeRef();
        for (const Vector3& p : wall->GetCoordinates()) s.points.push_back(wall->GetTransform().TransformPoint(p));
        s.center = wall->GetCenter();
        s.right = glm::normalize(wall->GetTransform().TransformDirection(wall->GetRight()));
        // Forward points out of the room for a clockwise outline, so the sign is turned; a
        // counter-clockwise outline would give normals facing outwards.
        s.normal = -glm::normalize(wall->GetTransform().TransformDirection(wall->GetForward()));
        out.push_back(std::move(s));
    }
    auto flat = [&out](SceneObject* object, RoomSurface::Kind kind, const Vector3& normal) {
        if (!object) return;
        auto* filter = object->GetComponent<Platform::MeshFilter>();
        if (!filter || !filter->mesh) return;
        RoomSurface s;
        s.kind = kind;
        s.object = object->MakeRef();
        Vector3 sum(0.0f);
        for (const Vector3& p : filter->mesh->GetVertices()) {
            s.points.push_back(object->GetTransform().TransformPoint(p));
            sum += s.points.back();
        }
        // The mean of the corners, not the centre of the area. For an L with corners (0,0), (0,3),
        // (1,3), (1,1), (3,1), (3,0) it is about (1.33, 1.33), which lies in the notch outside the
        // floor.
        if (!s.points.empty()) s.center = sum / static_cast<float>(s.points.size());
        s.normal = normal;
        out.push_back(std::move(s));
    };
    flat(floor_.Get(), RoomSurface::Kind::Floor, Vector3(0, 1, 0));
    flat(ceiling_.Get(), RoomSurface::Kind::Ceiling, Vector3(0, -1, 0));
    // An outline room has filled the list by now; only when nothing was found is the geometry
    // tried as a box.
    if (out.empty()) BoxedSurfaces(out);
    return out;
}

void SubAreaBuilder::BoxedSurfaces(std::vector<RoomSurface>& out) const {
    Platform::Transform* box = geometry_.Get();
    // The BoxCollider that BuildBoxedArea adds is the mark of a boxed room. Without it the unit
    // corners below would not describe the geometry.
    if (!box || !box->Object().GetComponent<Platform::BoxCollider>()) return;
    // The template's box: x and z from -0.5 to 0.5, y from 0 to 1, scaled to the room. Walls
    // clockwise from above like an outline's, starting at the -x wall.
    const Vector3 c[4] = {{-0.5f, 0, -0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}};
    auto add = [&](RoomSurface::Kind kind, std::vector<Vector3> local, Vector3 right, Vector3 normal) {
        RoomSurface s;
        s.kind = kind;
        s.object = box->Object().MakeRef();
        Vector3 sum(0.0f);
        for (const Vector3& p : local) {
            s.points.push_back(box->TransformPoint(p));
            sum += s.points.back();
        }
        s.center = sum / static_cast<float>(s.points.size());
        s.right = glm::normalize(box->TransformDirection(right));
        s.normal = glm::normalize(box->TransformDirection(normal));
        out.push_back(std::move(s));
    };
    const Vector3 up(0, 1, 0);
    for (int i = 0; i < 4; ++i) {
        const Vector3 a = c[i], b = c[(i + 1) % 4];
        const Vector3 right = b - a;
        // The first wall runs from c[0] to c[1], so right is +z; right cross up is -x, and the
        // minus makes it +x, into the room from the -x wall. The points follow the same order as
        // an outline wall's.
        add(RoomSurface::Kind::Wall, {a, a + up, b, b + up}, right, -glm::cross(right, up));
    }
    add(RoomSurface::Kind::Floor, {c[0], c[1], c[2], c[3]}, {1, 0, 0}, up);
    add(RoomSurface::Kind::Ceiling, {c[0] + up, c[1] + up, c[2] + up, c[3] + up}, {1, 0, 0}, -up);
}

std::vector<RoomSurface> CurrentRoomSurfaces() {
    // Without a builder in the scene the list is empty, the same answer as for no room.
    SubAreaBuilder* builder = SubAreaBuilder::Instance();
    return builder ? builder->Surfaces() : std::vector<RoomSurface>{};
}

}  // namespace Velto
