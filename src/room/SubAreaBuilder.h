#pragma once
// The room in 3D: builds the current sub-area's walls (with thickness), floor and ceiling from
// its floor plan, or a box from the room type's template when it has none; gives them the room
// type's materials; adds a point light and a reflection probe; drops the room into place with a
// short animation; then finds a spawn position and hands the configuration to the room object.
//
//   SubAreaBuilder::Instance()->BuildSubArea(centralManager->SelectedSubArea(), [] { ... });
//
// Units: floor-plan points, the room height and the sub-area's dimensions are millimetres; the
// scene is metres. Every conversion divides by 1000 where the value enters the scene.
//
// Ownership: one room at a time. The builder's object owns the room object (the "SubArea"
// template's RoomObject, room/RoomObject.h), which owns the geometry root, the light and the
// probe. A new build destroys the previous room first and stops its animation (whose callback
// then never runs).
//
// Outlines are outside input: non-finite and repeated points are dropped, the outline is put in
// clockwise order (seen from above) so that every wall faces into the room, and an outline that
// still cannot make a room (fewer than three points, no area, self-crossing, more than kMaxRoomCorners
// corners, points beyond kMaxOutlineMm) falls back to the boxed template of its type with a log line naming the
// sub-area. A height that is not a positive finite number up to kMaxHeightMm falls back to the
// sub-area's dimensions, else kDefaultHeightMm.
//
// Lifecycle: Awake loads the texture sets from assets (a missing file gives an untextured
// surface and a log line). Main thread only.
#include <array>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/Events.h"
#include "core/GlobalEventsManager.h"
#include "core/SceneSingleton.h"
#include "data/Location.h"
#include "geometry/MeshHelper.h"
#include "room/MeshObjects.h"
#include "platform/Engine.h"
#include "platform/Math.h"
#include "platform/Texture.h"
#include "platform/render/Tween.h"
#include "room/RoomHooks.h"
#include "room/RoomObject.h"

namespace Platform {
class Camera;
class Material;
class MeshFilter;
class MeshRenderer;
class ReflectionProbe;
}  // namespace Platform

namespace Velto {

// Albedo, gloss and reflection (specular mask) textures of one room surface finish.
struct TextureSet {
    std::shared_ptr<Platform::Texture> albedo;
    std::shared_ptr<Platform::Texture> gloss;
    std::shared_ptr<Platform::Texture> reflection;
};

// One wall of a room built from an outline: its quad, its neighbours along the outline, and
// its thickness pieces, whose visibility follows the camera (CameraMovedEvent): the ceiling
// strip shows while the wall is seen from inside the room, the start cap where exactly one of
// the two walls meeting at its corner is seen.
class VresWall : public Platform::Component {
public:
    // [0] the previous wall along the outline, [1] the next.
    std::array<Platform::Ref<VresWall>, 2> connectionWalls;
    Platform::Ref<Platform::MeshFilter> meshFilter;
    RoomMeshHelper meshHelper;
    Platform::Ref<Platform::Camera> cam;

    void Init(Platform::MeshFilter& p_meshFilter, std::array<VresWall*, 2> p_connections);
    // Floor strip, ceiling strip, start cap (in that order: the cap reads wallPoint, which the
    // floor strip writes), with the thickness material; then their visibility.
    void CreateThickWalls();
    void UpdateWalls(CameraMovedEvent& e);
    void RenderInnerwall();
    void RenderWallAndCeiling();

    Platform::Vector3 GetForward() const;  // normalise(right x up): the outer side
    Platform::Vector3 GetRight() const { return _right; }
    void SetRight(const Platform::Vector3& right) { _right = right; }
    // Mean of the quad's vertices, world space.
    Platform::Vector3 GetCenter() const;
    // The quad's four vertices (local to the wall's object, which the builder keeps at the
    // geometry root's pose).
    std::array<Platform::Vector3, 4> GetCoordinates() const;
    VresWall* RightConnection() const { return connectionWalls[0].Get(); }
    VresWall* LeftConnection() const { return connectionWalls[1].Get(); }
    Platform::Vector3 WallPoint() const { return geometry_.wallPoint; }
    Platform::SceneObject* Ceiling() const { return _ceiling.Get(); }
    Platform::SceneObject* Innerwall() const { return _innerwall.Get(); }
    Platform::SceneObject* FloorPiece() const { return _floorPiece.Get(); }

    // How many hits of a ray from the camera to the wall's centre (length |d| + 0.2, Surface
    // layer) are on that wall itself. 0 without a camera.
    int CountHitsFromCamera(const VresWall& wall) const;

    void OnDestroy() override;
    ~VresWall() override;

private:
    WallGeometry& Geometry();

    Platform::Vector3 _right{1, 0, 0};
    WallGeometry geometry_;
    Platform::Ref<Platform::SceneObject> _ceiling;
    Platform::Ref<Platform::SceneObject> _innerwall;
    Platform::Ref<Platform::SceneObject> _floorPiece;
    bool listening_ = false;
};

class SubAreaBuilder : public ArvoTools::Util::SceneSingleton<SubAreaBuilder> {
public:
    using BuildCallback = std::function<void()>;

    static constexpr float kMaxOutlineMm = 100000.0f;  // 100 m: no dwelling's room is larger
    static constexpr float kMaxHeightMm = 20000.0f;
    // Corners a room may have once cleaned: each wall is four objects and casts rays at every
    // camera move, so a plan of thousands of corners would stall the app; no dwelling's room
    // comes near this.
    static constexpr size_t kMaxRoomCorners = 256;
    static constexpr float kDefaultHeightMm = 2600.0f;
    static constexpr float kDropHeight = 10.0f;  // metres above its place the room starts

    RoomMeshHelper meshHelper;
    // Template names of the boxed rooms (room/RoomTemplates.cpp).
    std::string kitchenTemplate = "KitchenTemplate";
    std::string toiletTemplate = "ToiletTemplate";
    std::string bathroomTemplate = "BathroomTemplate";
    TextureSet kitchenFloorTexture;
    TextureSet kitchenWallCeilingSet;
    TextureSet bathroomToiletFloorTexture;
    TextureSet bathroomToiletWallCeilingSet;
    std::shared_ptr<Platform::Texture> contrecteTexture;
    int lightMask = ~0;

    // Fills the four sets and the thickness texture from assets/textures/room/ (RoomTextures.h).
    void Awake() override;

    RoomObject* CurrentSubArea() const { return currentSubArea_.Get(); }
    Platform::ReflectionProbe* reflectionProbe() const { return reflectionProbe_.Get(); }
    Platform::SceneObject* floor() const { return floor_.Get(); }
    // The geometry root of the current room (walls, floor, ceiling or the boxed template).
    Platform::Transform* Geometry() const;
    bool IsBuilding() const { return buildRoutine_.active; }
    // The reflection probe's box, metres (the platform's probe renders a cube map from its
    // position; the box is kept for the room's reflections to come).
    Platform::Vector3 reflectionProbeSize() const { return probeSize_; }

    // Builds the room of the sub-area; the callback (may be empty) runs when the build
    // animation has finished. The pointer form keeps the record shared (the room object's Data
    // is the same object), the value form keeps a copy.
    void BuildSubArea(std::shared_ptr<Data::SubAreaData> p_data, BuildCallback p_callback = {});
    void BuildSubArea(const Data::SubAreaData& p_data, BuildCallback p_callback = {});

    // Walls, floor and ceiling of an outline (mm), under a new root parented to the builder.
    // The outline must be usable (see UsableOutline); the builder checks before it calls this.
    Platform::Transform& CreateVresWithCoordinates(float p_heightMm, std::span<const Platform::Vector2> p_pointsMm);
    // Point k gives (x, 0, y) at 2k and (x, height, y) at 2k + 1; units unchanged.
    static std::vector<Platform::Vector3> AddHeightCoordinates(std::span<const Platform::Vector2> p_points,
                                                               float p_height);
    // The current sub-area type's template, scaled to size (metres), seen from inside.
    Platform::Transform& BuildBoxedArea(const Platform::Vector3& p_size);

    // The outline cleaned for building: finite points, repeated and collinear points dropped,
    // clockwise from above. Empty, with the reason in *p_reason, when no room can be made of it.
    static std::vector<Platform::Vector2> UsableOutline(std::span<const Platform::Vector2> p_pointsMm,
                                                        std::string* p_reason = nullptr);

    // (0, 0, 0) when a 1 x 0.9 x 1 box at (0, 0.5, 0) touches no surface; else the first free of
    // four candidates around it, lowered to the floor.
    Platform::Vector3 FindSpawnPos();

    void ApplyVresMaterial(bool p_isWallOrCeiling, Platform::SceneObject& p_object, bool p_renderBothSides);
    void ApplyVresMaterialsForThickPieces(bool p_isWallOrFloor, Platform::SceneObject& p_object, bool p_renderBothSides);
    void SetSubAreaMaterial(Platform::Material& p_material, bool p_isWallOrCeiling);
    void SetThickMaterial(Platform::Material& p_material);
    void SetDefaultSubareaMat(Platform::Material& p_material, bool p_isWallOrCeiling);

    void SwapFloorTexture(const TextureSet& p_set);
    void LoadSelectedFloorTexture();

    // Hands the looks a room of this type will have (walls and ceiling, either floor, the
    // thickness pieces) to the shader warm-up, ahead of building it.
    void WarmUpSurfaces(Data::SubAreaType p_type);

    Platform::SceneObject& CreatePointLight(const Platform::Vector3& p_position, Platform::Transform* p_parent);
    Platform::SceneObject& CreateReflectionProbe(Platform::Transform& p_parent, const Platform::Vector3& p_sizeMm);
    void UpdateReflectionCube();

    // The walls, floor and ceiling of the current room, world space (see RoomHooks.h); for a
    // boxed room the six faces of its box.
    std::vector<RoomSurface> Surfaces() const;

    void OnDestroy() override;

private:
    struct BuildRoutine {
        bool active = false;
        std::shared_ptr<Platform::LifeToken> token;  // dies when the routine is stopped
        Platform::TweenHandle tween;
    };

    // The sub-area whose type picks templates and textures: the room being built or shown,
    // else the central manager's selected one; none without either.
    const Data::SubAreaData* CurrentSubAreaData() const;
    void StopBuildRoutine();
    // The six faces of a boxed room, for Surfaces().
    void BoxedSurfaces(std::vector<RoomSurface>& out) const;
    void StartBuildRoutine(Platform::Transform& geometry, BuildCallback callback);
    void FinishBuild(BuildCallback callback);

    Platform::Ref<RoomObject> currentSubArea_;
    Platform::Ref<Platform::ReflectionProbe> reflectionProbe_;
    Platform::Ref<Platform::SceneObject> floor_;
    Platform::Ref<Platform::SceneObject> ceiling_;
    Platform::Ref<Platform::Transform> geometry_;
    std::vector<Platform::Ref<VresWall>> walls_;
    BuildRoutine buildRoutine_;
    Platform::Vector3 probeSize_{0.0f};
};

}  // namespace Velto
