/*
 * Logs a resident in, opens one room of the first dwelling and places a camera in it, without
 * anyone using the menus. Start, OnLocations and Build follow one another through the callbacks of
 * the central manager. Update then polls the builder until the room is ready, calls Picture and
 * reports on stdout a few frames later. step_ records how far the run has come, and subArea_
 * carries the room from one stage to the next. A failure prints its reason to stderr and asks the
 * engine to quit with code 1.
 */
#include "shell/OpenRoomRun.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "core/Layers.h"
#include "core/Events.h"
#include "core/GlobalEventsManager.h"
#include "geometry/GeometryHelper.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/Templates.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "room/SubAreaBuilder.h"
#include "session/CentralManager.h"

using Platform::Vector2;
using Platform::Vector3;

namespace Velto {

namespace {

std::string Lower(std::string s) {
    // tolower is only defined for values of unsigned char, so bytes above 127 must not arrive as
    // negative numbers.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

// Looks for a room by Dutch name or type first, ignoring case, and by exact ID only when no room
// matched that way. Of two rooms of one type the first is found; the other can be asked for by its
// ID. The result points into `subAreas` and lives no longer than that list; null means no match.
const Data::SubAreaData* OpenRoomRun::FindRoom(const std::vector<Data::SubAreaData>& subAreas, const std::string& room) {
    const std::string wanted = Lower(room);
    for (const Data::SubAreaData& s : subAreas) {
        const bool dutch = Lower(std::string(Data::DutchName(s.Type))) == wanted;
        // Without the check for Unknown, a word that parses to no known type would match a room
        // whose type is unknown.
        const bool english = s.Type != Data::SubAreaType::Unknown && Data::SubAreaData::ParseType(wanted) == s.Type;
        if (dutch || english) return &s;
    }
    for (const Data::SubAreaData& s : subAreas)
        if (s.ID == room) return &s;
    return nullptr;
}

// Returns a view from each usable corner towards the middle of the room, the farthest corner
// first. The outline is in millimetres, the views are in metres. The list is empty for fewer than
// three points, for an outline without area, or when no spot lies inside.
std::vector<OpenRoomRun::View> OpenRoomRun::ViewsFromCorners(std::span<const Vector2> outlineMm, float heightMm) {
    const std::vector<Vector2> pts = SubAreaBuilder::UsableOutline(outlineMm);
    if (pts.size() < 3) return {};
    // Area centroid of the (clockwise) outline.
    double a = 0, cx = 0, cy = 0;
    for (size_t i = 0, n = pts.size(); i < n; ++i) {
        const Vector2& p = pts[i];
        const Vector2& q = pts[(i + 1) % n];
        // Doubles, because products of millimetre coordinates run into the millions and the sums
        // below multiply them by a coordinate once more.
        const double c = static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
        a += c;
        cx += (p.x + q.x) * c;
        cy += (p.y + q.y) * c;
    }
    if (std::abs(a) < 1e-6) return {};
    // `a` is twice the signed area, so the usual division by six areas becomes 3 * a, and the sign
    // cancels out. A room of 4000 by 3000 with a corner at the origin gives 24,000,000 in size and
    // its centre at (2000, 1500).
    Vector2 centre(static_cast<float>(cx / (3 * a)), static_cast<float>(cy / (3 * a)));
    // In an L-shaped room the centroid can lie outside. The midpoint between the first corner and
    // the one halfway round the list then takes its place.
    if (!GeometryHelper::IsInsideArea(pts, centre)) centre = (pts[0] + pts[pts.size() / 2]) * 0.5f;
    // The room lies right of each wall's direction when the outline runs clockwise from above.
    auto inward = [](Vector2 d) { return Vector2(d.y, -d.x); };
    std::vector<std::pair<float, Vector2>> spots;
    for (size_t i = 0, n = pts.size(); i < n; ++i) {
        const Vector2 prev = pts[(i + n - 1) % n], corner = pts[i], next = pts[(i + 1) % n];
        // Neighbouring points must differ here, since a wall of length zero has no direction.
        const Vector2 e1 = glm::normalize(corner - prev), e2 = glm::normalize(next - corner);
        // Moves 350 mm away from both walls. Coming up along (0, 1) to the corner (0, 3000) and
        // going on along (1, 0), the spot is (350, 2650).
        const Vector2 spot = corner + 350.0f * (inward(e1) + inward(e2));
        // In a narrow nook the shifted spot can land beyond the opposite wall; such a corner is
        // left out.
        if (!GeometryHelper::IsInsideArea(pts, spot)) continue;
        spots.emplace_back(glm::length(spot - centre), spot);
    }
    // Stable, so corners at equal distance keep the order of the outline and the same room gives
    // the same view each time.
    std::stable_sort(spots.begin(), spots.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
    // Keeps the eye at least 0.3 m below the ceiling: a height of 1500 mm allows 1.2 m at most.
    const float eye = std::min(kEyeHeight, heightMm / 1000.0f - 0.3f);
    std::vector<View> views;
    // The outline's y becomes the scene's z. The target lies at 0.55 of the eye height, so the
    // camera looks slightly down.
    for (const auto& [distance, spot] : spots)
        views.push_back(View{Vector3(spot.x / 1000.0f, eye, spot.y / 1000.0f),
                             Vector3(centre.x / 1000.0f, eye * 0.55f, centre.y / 1000.0f)});
    return views;
}

// The farthest corner only, whether or not a product stands in the way.
std::optional<OpenRoomRun::View> OpenRoomRun::ViewFromCorner(std::span<const Vector2> outlineMm, float heightMm) {
    std::vector<View> views = ViewsFromCorners(outlineMm, heightMm);
    if (views.empty()) return std::nullopt;
    return views.front();
}

bool OpenRoomRun::ClearOfProducts(const View& view) {
    // Anything with a collider that is not the room itself stands in the way: a column 0.5 m
    // across from 0.2 m above the floor (over floor tiles and mats) to the eye, and the line of
    // sight.
    const auto things = ~Platform::LayerBit(Velto::Layers::Surface);
    // Half the column's height, as the box test takes half sizes. An eye at 1.6 m gives 0.7 and a
    // centre at 0.9, so the column runs from 0.2 to 1.6. The minimum of 0.05 keeps a very low eye
    // from giving a flat or negative box.
    const float low = 0.2f, half = std::max(0.05f, (view.position.y - low) * 0.5f);
    const Vector3 column(view.position.x, low + half, view.position.z);
    if (!Platform::Physics::OverlapBox(column, Vector3(0.25f, half, 0.25f), Platform::IdentityRotation(), things).empty())
        return false;
    Platform::RaycastHit hit;
    return !Platform::Physics::Linecast(view.position, view.target, hit, things);
}

void OpenRoomRun::Start() {
    startedAt_ = Object().GetEngine().Time();
    CentralManager* manager = CentralManager::Instance();
    if (!manager) {
        Fail("the scene has no central manager");
        return;
    }
    // The answers may come when this object is already gone, so the callbacks hold a reference
    // they check instead of `this`.
    Platform::Ref<OpenRoomRun> self = MakeRef<OpenRoomRun>();
    manager->LogIn(houseNumber, houseNumberAddition, zipCode, pin,
                   [self](bool ok, CentralManager::UserPtr, const std::string& error) {
                       OpenRoomRun* run = self.Get();
                       if (!run) return;
                       if (!ok) {
                           run->Fail("login failed: " + error);
                           return;
                       }
                       run->step_ = Step::FindingRoom;
                       CentralManager::Instance()->GetLocations([self](const std::vector<Data::Location>& locations) {
                           if (OpenRoomRun* r = self.Get()) r->OnLocations(locations);
                       });
                   });
    // clear() alone would only reset the length and could leave the characters in the string's
    // memory, so they are overwritten first. The member is empty from here on.
    pin.assign(pin.size(), '\0');
    pin.clear();
}

void OpenRoomRun::OnLocations(const std::vector<Data::Location>& locations) {
    if (locations.empty()) {
        Fail("the resident has no dwelling");
        return;
    }
    const Data::Location& home = locations.front();
    const Data::SubAreaData* found = FindRoom(home.SubAreas, room);
    if (!found) {
        // Names and IDs go into the message, since FindRoom accepts either of them.
        std::string rooms;
        for (const Data::SubAreaData& s : home.SubAreas)
            rooms += (rooms.empty() ? "" : ", ") + s.DisplayName() + " (" + s.ID + ")";
        Fail("the dwelling has no such room; it has: " + (rooms.empty() ? std::string("no rooms") : rooms));
        return;
    }
    CentralManager* manager = CentralManager::Instance();
    // `home` and `found` refer into the caller's list, so location and room are copied to outlast
    // this call. The configuration set later goes into subArea_ and not into the location's own
    // copy of the room.
    manager->SetSelectedLocation(std::make_shared<Data::Location>(home));
    subArea_ = std::make_shared<Data::SubAreaData>(*found);
    Platform::Ref<OpenRoomRun> self = MakeRef<OpenRoomRun>();
    manager->GetLatestConfiguration(subArea_->ID, false, [self](std::shared_ptr<Data::ConfigurationData> config) {
        OpenRoomRun* run = self.Get();
        if (!run) return;
        // A missing configuration does not end the run: the room is built with a null one.
        if (!config) Platform::Log::Warning("[OpenRoomRun] no configuration for " + run->subArea_->ID + "; empty room");
        run->subArea_->ConfigurationData = std::move(config);
        run->Build();
    });
}

void OpenRoomRun::Build() {
    Platform::Engine& engine = Object().GetEngine();
    SubAreaBuilder* builder = SubAreaBuilder::Instance();
    // A builder already in the scene is used again; otherwise one is created here.
    if (!builder) builder = &engine.CreateObject("SubAreaBuilder").AddComponent<SubAreaBuilder>();
    // The room's products come with the products floor's controller, when the app has one.
    if (!engine.Find("ProductController")) Platform::Templates::Instance().Instantiate(engine, "ProductController");
    CentralManager::Instance()->SetSelectedSubArea(subArea_);
    step_ = Step::Building;
    Platform::Ref<OpenRoomRun> self = MakeRef<OpenRoomRun>();
    builder->BuildSubArea(subArea_, [self] {
        // Only sets a flag. Update goes on from there, because the builder may still have work to
        // finish.
        if (OpenRoomRun* run = self.Get()) run->built_ = true;
    });
}

void OpenRoomRun::Update() {
    if (step_ == Step::Done) return;
    // The limit covers the whole run since Start, with login and loading included.
    if (Object().GetEngine().Time() - startedAt_ > kTimeoutSeconds) {
        Fail("the room was not ready within " + std::to_string(static_cast<int>(kTimeoutSeconds)) + " s");
        return;
    }
    SubAreaBuilder* builder = SubAreaBuilder::Instance();
    if (step_ == Step::Building && built_ && builder && !builder->IsBuilding()) {
        Platform::Transform* geometry = builder->Geometry();
        RoomObject* roomObject = builder->CurrentSubArea();
        // The geometry must have come to rest at height 0, to within 0.0001, or the camera would
        // look at a room that is out of place.
        const bool settled = geometry && std::abs(geometry->LocalPosition().y) < 1e-4f;
        // If one of these conditions is not met yet, the next frame tries again until the time
        // limit.
        if (settled && roomObject && roomObject->IsConfigurationLoaded()) Picture();
        return;
    }
    // Picture sets the count to 0 and the frame that called it returns, so the report comes in the
    // third update after it, when the new camera has had frames to draw.
    if (step_ == Step::Picturing && ++framesInStep_ >= 3) {
        step_ = Step::Done;
        std::printf("open-room: %s (%s) built and pictured\n", subArea_->DisplayName().c_str(), subArea_->ID.c_str());
        std::fflush(stdout);
        if (quitWhenPictured) Object().GetEngine().RequestQuit(0);
    }
}

void OpenRoomRun::Picture() {
    Platform::Engine& engine = Object().GetEngine();
    View view;
    if (subArea_->HasAreaPoints) {
        float height = subArea_->AreaHeight > 0 ? subArea_->AreaHeight : subArea_->Dimensions.y;
        const std::vector<View> views = ViewsFromCorners(subArea_->AreaPoints, height);
        // The farthest corner is the fallback; the first corner with a free view replaces it. If
        // products block them all, the farthest one stays.
        if (!views.empty()) view = views.front();
        for (const View& v : views)
            if (ClearOfProducts(v)) {
                view = v;
                break;
            }
    }
    // Position and target in one place give no direction to look in. This is how a room that got
    // no corner view is recognised.
    if (glm::length(view.position - view.target) < 1e-3f) {
        // A boxed room stands around the origin.
        SubAreaBuilder* builder = SubAreaBuilder::Instance();
        const Vector3 size = builder && builder->Geometry() ? builder->Geometry()->LocalScale() : Vector3(2, 2.6f, 2);
        // Stands 0.35 m from two walls in one corner: a width of 2 gives x = -0.65. The height is
        // limited below the ceiling as for the corner views.
        view.position = Vector3(-size.x * 0.5f + 0.35f, std::min(kEyeHeight, size.y - 0.3f), -size.z * 0.5f + 0.35f);
        view.target = Vector3(0, 0.9f, 0);
    }
    // This camera takes over: the others stop drawing, and the walls now ask it what is seen.
    for (Platform::Camera* other : engine.FindObjectsOfType<Platform::Camera>()) other->SetEnabled(false);
    Platform::SceneObject& object = engine.CreateObject("Room Camera");
    object.SetTag("MainCamera");
    auto& camera = object.AddComponent<Platform::Camera>();
    camera.fieldOfView = 70.0f;
    camera.depth = 100;
    object.GetTransform().SetPosition(view.position);
    object.GetTransform().LookAt(view.target);
    // Raised only after the camera has its place and direction, so that listeners work with the
    // final view; the reflection update follows for the same reason.
    ArvoTools::GlobalEvents::GlobalEventsManager::Raise(CameraMovedEvent{});
    if (SubAreaBuilder* builder = SubAreaBuilder::Instance()) builder->UpdateReflectionCube();
    step_ = Step::Picturing;
    framesInStep_ = 0;
}

void OpenRoomRun::Fail(const std::string& message) {
    // Only the first failure is reported; a later one finds the run done and leaves message and
    // exit code alone.
    if (step_ == Step::Done) return;
    step_ = Step::Done;
    std::fprintf(stderr, "tralvo: --open-room %s: %s\n", room.c_str(), message.c_str());
    std::fflush(stderr);
    Object().GetEngine().RequestQuit(1);
}

}  // namespace Velto
